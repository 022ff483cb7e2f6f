#pragma once
// Runs one test again, alone, in a fresh copy of the test binary. State that
// lives for the whole process (what a signal handler reads, what is given
// back only once) then starts as it does in a program, whatever tests ran
// before in the same binary.

namespace test_support {

/// True in the copy that RunThisTestInAFreshProcess started.
bool InFreshProcess();

/// Starts a fresh copy of the test binary that runs only the current test,
/// waits for it (killing it past `deadline_ms`) and gives its wait status:
/// exit 0 when the test passed there.
int RunThisTestInAFreshProcess(int deadline_ms = 10000);

}  // namespace test_support
