#pragma once
// The program's entry: sets up the terminal, takes the task number and runs
// the edition's steps in their fixed order.

#include "system/edition.h"

/// Runs the whole program in the given edition; does not return.
[[noreturn]] void RunProgram(const Edition& edition, int argc, const char* const* argv);
