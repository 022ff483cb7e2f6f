#include "host/standard_handles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/handle_swap.h"
#include "tests/support/pseudo_terminal.h"

namespace host {
namespace {

TEST(StandardHandlesTest, WriteStdoutSendsEveryByte) {
  test_support::PseudoTerminal pty_;
  ASSERT_TRUE(pty_.ok()) << pty_.error();
  std::string big(100000, 'x');
  std::string shown;
  {
    test_support::HandleSwap out(STDOUT_FILENO, pty_.slave());
    std::thread reader([&] {
      shown = pty_.ReadUntil([&](std::string_view so_far) { return so_far.size() >= big.size(); });
    });
    WriteStdout(big);
    reader.join();
  }
  shown += pty_.WrittenSoFar();
  EXPECT_EQ(shown.size(), big.size());
}

}  // namespace
}  // namespace host
