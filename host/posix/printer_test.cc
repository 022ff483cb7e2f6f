#include "host/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"

namespace host {
namespace {

// The printer is opened once per process, so each case runs in a child.
std::string FileContent(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir_), nullptr);
    path_ = std::string(dir_) + "/lpt1";
  }
  void TearDown() override {
    (void)std::remove(path_.c_str());
    rmdir(dir_);
  }

  char dir_[32] = "/tmp/callink_printer_XXXXXX";
  std::string path_;
};

TEST_F(PrinterTest, AppendsToTheConfiguredFile) {
  {
    std::ofstream existing(path_, std::ios::binary);
    existing << "old ";
  }
  const int status = test_support::RunInChild([this] {
    Printer printer{path_};
    AppendToPrinter(printer, "one ");
    printer.path.clear();  // opened once and kept
    AppendToPrinter(printer, "two\r\n");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(FileContent(path_), "old one two\r\n");
}

TEST_F(PrinterTest, CreatesAMissingFile) {
  const int status = test_support::RunInChild([this] {
    Printer printer{path_};
    AppendToPrinter(printer, "x");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(FileContent(path_), "x");
}

TEST_F(PrinterTest, UnavailablePrinterIsDroppedAndNotTriedAgain) {
  const int status = test_support::RunInChild([this] {
    const std::string missing_dir = path_ + ".d/lpt1";
    Printer printer{missing_dir};
    AppendToPrinter(printer, "lost");
    printer.path = path_;
    AppendToPrinter(printer, "lost too");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace host
