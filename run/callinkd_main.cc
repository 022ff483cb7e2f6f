/*
 * Starts the shared run sequence with the German edition's profile.
 */
#include "run/editions.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) { RunProgram(kGermanEdition, argc, argv); }
