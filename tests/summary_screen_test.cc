// The caller summary as a real terminal shows it: both editions' layouts and
// colours, and caller bytes drawn only as glyphs, never obeyed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/board.h"
#include "tests/glyphs.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"

namespace e2e {
namespace {

struct SummaryCase {
  const char* what;
  const char* path;
  std::string last_user;
  std::vector<std::string> rows;  // rows 1 to 4, UTF-8, as far as they are written
};

int RunInTerminal(const Board& board, const char* path, PtyScreen** out_screen,
                  std::unique_ptr<PtyScreen>& holder) {
  Launch launch;
  launch.path = path;
  launch.args = {"01"};
  launch.env = board.Environment();
  holder = std::make_unique<PtyScreen>(launch);
  *out_screen = holder.get();
  if (!holder->error().empty()) return -1;
  return holder->WaitExit(5000);
}

TEST(CallerSummary, BothEditionsInYellowOnBlueFromRowOne) {
  const std::string nul_name = LastUserBytes(std::string("JOHN  DOE"), "ROME", "JD", "555");
  const SummaryCase cases[] = {
      {"base shows the fields as read, NUL bytes as blanks",
       CallinkPath(),
       nul_name,
       {"Nome  : JOHN  DOE" + std::string(27, ' '), "Citta`: ROME" + std::string(32, ' '),
        "Alias : JD" + std::string(19, ' '), "Tel   : 555" + std::string(12, ' ')}},
      {"German shows the placeholders for the fields a short file leaves out",
       CallinkdPath(),
       std::string("JOHN DOE") + std::string(28, '\0'),
       {"Name  : JOHN DOE", "Stadt : UNKNOWN", "Alias : UNKNOWN", "Tel   : "}},
  };
  for (const SummaryCase& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", c.last_user);
    std::unique_ptr<PtyScreen> holder;
    PtyScreen* screen = nullptr;
    const int status = RunInTerminal(board, c.path, &screen, holder);
    ASSERT_TRUE(screen->error().empty()) << screen->error();
    EXPECT_EQ(DescribeStatus(status), "exit 0") << c.what;
    for (int row = 1; row <= 4; ++row) {
      const std::string& expected = c.rows[static_cast<size_t>(row - 1)];
      const size_t cells = DecodeUtf8(expected).size();
      EXPECT_EQ(screen->RowText(row).substr(0, expected.size()), expected)
          << c.what << " row " << row;
      for (int col = 1; col <= static_cast<int>(cells); ++col) {
        const Cell cell = screen->CellAt(row, col);
        EXPECT_EQ(cell.fg, 14) << c.what << " row " << row << " col " << col;
        EXPECT_EQ(cell.bg, 1) << c.what << " row " << row << " col " << col;
      }
    }
    EXPECT_EQ(screen->Cursor().row, 5) << c.what;
    EXPECT_EQ(screen->Cursor().col, 1) << c.what;
    EXPECT_TRUE(screen->PenIsReset()) << c.what;
  }
}

TEST(CallerSummary, EscapeSequencesInAFieldAreDrawnAsGlyphs) {
  // A caller who types terminal commands into the name field: clear screen,
  // move the cursor, set a title, C1 control bytes.
  const std::string name =
      "\x1b[2J\x1b[5;5HEVIL\x1b]0;pwned\x9c\x9b"
      "1m";
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes(name, "ROME", "", ""));
  for (const char* path : {CallinkPath(), CallinkdPath()}) {
    std::unique_ptr<PtyScreen> holder;
    PtyScreen* screen = nullptr;
    const int status = RunInTerminal(board, path, &screen, holder);
    ASSERT_TRUE(screen->error().empty()) << screen->error();
    EXPECT_EQ(DescribeStatus(status), "exit 0");
    const std::u32string row = DecodeUtf8(screen->RowText(1));
    // ESC is drawn as the left arrow, 0x9C as the pound sign, 0x9B as the cent.
    EXPECT_EQ(row.substr(8, 5), U"←[2J←") << path;
    EXPECT_EQ(row.substr(13, 8), U"[5;5HEVI") << path;
    EXPECT_NE(row.find(U"pwned£¢1m"), std::u32string::npos) << path;
    EXPECT_EQ(screen->RowText(2).substr(0, 8),
              path == std::string(CallinkPath()) ? "Citta`: " : "Stadt : ");
    EXPECT_EQ(StrayControlBytes(screen->Raw()), "") << path;
  }
}

// The summary is on the terminal while the run waits for the info file's
// lock, not only once the wait is over.
TEST(CallerSummary, ShownWhileTheInfoFileIsLocked) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {{CallinkPath(), "Nome  : JOHN DOE"}, {CallinkdPath(), "Name  : JOHN DOE"}};
  for (const auto& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
    const int held = board.HoldInfoLock();
    Launch launch;
    launch.path = c.path;
    launch.args = {"01"};
    launch.env = board.Environment();
    launch.env.emplace_back("CALLINK_TEST_LOCK_WAIT_MS=8000");
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    EXPECT_TRUE(screen.WaitForText(c.shown, 4000)) << c.path;
    EXPECT_TRUE(screen.Running()) << c.path << ": the run should still wait for the lock";
    close(held);
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0") << c.path;
    EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord) << c.path;
  }
}

}  // namespace
}  // namespace e2e
