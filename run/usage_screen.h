#pragma once
// The usage screen shown when no task number is given, and its key wait.

#include "system/console.h"
#include "system/edition.h"

/// Writes the edition's 16 rows and waits for one key.
Status ShowUsageScreen(const Edition& edition, Console& console);
