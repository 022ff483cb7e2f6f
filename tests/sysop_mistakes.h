#pragma once
// The mistakes a sysop makes setting up a board, each with the environment
// and the task that show it and what a run says of it: the cases both of
// the run's lines on standard error and of --check.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/board.h"

namespace e2e {

struct Mistake {
  const char* what;
  std::vector<std::string> env;  // {root} stands for the board's folder
  std::string task;
  std::string output;  // standard output, the report's segment left out
  std::string errors;  // standard error, {root} for the board's folder
  int fail_status;     // the status with CALLINK_FAIL_STATUS=1
  bool unprivileged = false;
};

/// Every mistake of the table (tests/diagnostic_test.cc).
extern const std::span<const Mistake> kSysopMistakes;

/// A board whose task 01 took a call; RO is a folder no one may write to.
std::unique_ptr<Board> SysopMistakeBoard();

/// `text` with the board's folder for {root}, and for {ROOT} the folder as a
/// DOS path names it.
std::string ForSysopBoard(const std::string& text, const Board& board);

}  // namespace e2e
