#pragma once
// The two edition profiles; each program's main picks one.

#include "system/edition.h"

extern const Edition kBaseEdition;
extern const Edition kGermanEdition;
