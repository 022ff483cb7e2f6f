#pragma once
// The two programs the end-to-end tests run: the test build's own, or the
// pair in the folder CALLINK_E2E_PROGRAMS names (the static release, say),
// so that the programs that ship pass the same tests.

namespace e2e {

/// The base edition's program.
const char* CallinkPath();

/// The German edition's program.
const char* CallinkdPath();

/// Whether the programs under test let the environment shorten the info
/// file's lock wait and a stream's deadline: the test build's own do, a
/// build without tests has no code that reads those variables.
bool TakesTestWaits();

}  // namespace e2e
