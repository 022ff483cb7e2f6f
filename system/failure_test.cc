/*
 * Checks the failure report's bytes, the message tables of both editions, the way a failing run
 * ends, and the German break watch. The path tests build a ConsoleFixture, whose fake device
 * records output, pauses and key reads. The end of the program reaches them as a ProgramEnded
 * exception carrying the exit status, so a test can look at the device after the run is over. The
 * fail status, the report line and once_flag live outside the fixture, so a test sets the ones it
 * depends on.
 */
#include "run/editions.h"
#include "system/run_end.h"

#include <gtest/gtest.h>

#include <set>

#include "system/break_watch.h"
#include "system/console.h"
#include "system/messages.h"
#include "system/report.h"
#include "tests/fakes/fake_device.h"

namespace {

TEST(FailureReport, BaseEditionNamesTheModuleAndAddress) {
  EXPECT_EQ(ReportText(kBaseEdition, 76, 0, 0x12AB, 0x0305),
            "\r\nPath not found in module CALLINK  at address 12AB:0305\r\n");
}

TEST(FailureReport, GermanEditionNamesTheLineOrSaysItHasNone) {
  EXPECT_EQ(ReportText(kGermanEdition, 76, 1, 0x00FF, 0x0305),
            "\r\nPfad nicht gefunden in Zeile 1 von Modul CALLINKD an Adresse 00FF:0305\r\n");
  EXPECT_EQ(ReportText(kGermanEdition, 75, 0, 0xBEEF, 0x0226),
            "\r\nPfad-/Datei-Zugriffsfehler in Zeile Keine Zeilennummer in Modul CALLINKD"
            " an Adresse BEEF:0226\r\n");
}

TEST(FailureReport, NumbersWithoutAnEntryShowTheUnprintableError) {
  EXPECT_EQ(MessageText(kBaseEdition, messages::ErrorText(1)), "Unprintable error");
  EXPECT_EQ(MessageText(kGermanEdition, messages::ErrorText(77)),
            "Fehler kann nicht ausgegeben werden");
  // A number outside the error group falls back to the same text as an error number without an
  // entry.
  EXPECT_EQ(MessageText(kGermanEdition, 0x7777), "Fehler kann nicht ausgegeben werden");
}

std::set<int> ErrorNumbers(const Edition& edition) {
  std::set<int> numbers;
  // Error entries have 0x10 in the high byte and the error number in the low one: 0x104C yields
  // 76.
  for (const MessageEntry& entry : edition.messages)
    if (entry.number >> 8 == 0x10) numbers.insert(entry.number & 0xFF);
  return numbers;
}

TEST(MessageTables, BothEditionsHaveTheSame44ErrorEntries) {
  const std::set<int> base = ErrorNumbers(kBaseEdition);
  EXPECT_EQ(base.size(), 44U);
  EXPECT_EQ(base, ErrorNumbers(kGermanEdition));
  // Spot checks on the base set alone are enough, since the German set has just been compared
  // equal to it.
  for (int n : {2, 5, 7, 14, 25, 57, 61, 64, 67, 68, 70, 71, 72, 73, 75, 76, 255})
    EXPECT_TRUE(base.count(n)) << n;
}

TEST(MessageTables, GermanTextsAreCp437Bytes) {
  // Some literals are split after the escape because a hex escape takes in every hex digit that
  // follows: "\x9A" joined to "berlauf" would swallow the "be".
  const std::pair<uint16_t, std::string_view> cases[] = {
      {messages::ErrorText(5), "Unzul\x84ssiger Funktionsaufruf"},
      {messages::ErrorText(7), "Speicherkapazit\x84t reicht nicht aus"},
      {messages::ErrorText(14), "Platz f\x81r Zeichenkette nicht ausreichend"},
      {messages::ErrorText(68), "Ger\x84t nicht verf\x81gbar"},
      {messages::ErrorText(72), "Datentr\x84gerfehler"},
      {messages::ErrorText(6),
       "\x9A"
       "berlauf"},
      {messages::ErrorText(9),
       "Index au\xE1"
       "erhalb des Bereichs"},
      {messages::kHitAnyKey,
       "Beliebige Taste zum Fortsetzen dr\x81"
       "cken"},
      {messages::kBreak, "*Unterbrochen*"},
      {messages::kStackOverflow,
       "- Stapel\x81"
       "berlauf"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(MessageText(kGermanEdition, number), text);
  for (const MessageEntry& entry : kGermanEdition.messages)
    for (char c : entry.text) {
      // The umlauts and sharp s are the only bytes above ASCII.
      if (static_cast<uint8_t>(c) < 0x80) continue;
      EXPECT_NE(std::string_view("\x84\x94\x81\x9A\xE1").find(c), std::string_view::npos)
          << entry.text;
    }
}

std::string ScreenText(const Console& console, int row) {
  std::string text;
  for (int col = 1; col <= console.width; ++col)
    text += static_cast<char>(CellAt(console, row, col).ch);
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result is
  // empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(FailurePath, OnTheScreenTheReportIsFollowedByThePromptAndAKey) {
  ConsoleFixture f(kBaseEdition);
  PlaceCursor(f.console, 5, 1);
  f.device.keys = {"a", "b", "c"};
  // The discard drops "a" and "b", which leaves "c" as the key that answers the prompt.
  f.device.discard_count = 2;  // typed ahead: does not dismiss the prompt
  try {
    Fail(76, FailSite::kResolveInfo);
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  // The report opens with a line end, so row 5, where the cursor stood, stays blank and the text
  // lands on row 6.
  EXPECT_EQ(ScreenText(f.console, 5), "");
  EXPECT_EQ(ScreenText(f.console, 6).substr(0, 45),
            "Path not found in module CALLINK  at address ");
  // The fixed text fills positions 0 to 44 and the segment 45 to 48; the segment's value is left
  // unchecked, and the offset is that of the FailSite.
  EXPECT_EQ(ScreenText(f.console, 6).substr(49), ":0305");
  EXPECT_EQ(ScreenText(f.console, 7), "");
  EXPECT_EQ(ScreenText(f.console, 8), "Hit any key to return to system");
  EXPECT_EQ(f.console.row, 9);
  EXPECT_EQ(f.device.pauses, 1);
  EXPECT_EQ(f.device.discards, 1);
  EXPECT_TRUE(f.device.keys.empty());  // "c" ended the wait
  EXPECT_EQ(f.device.finishes, 1);
}

TEST(FailurePath, RedirectedOutputGetsTheReportAloneAndNoPrompt) {
  // Redirected output alone rules out the prompt, whether or not input is redirected too.
  for (bool input_redirected : {true, false}) {
    ConsoleFixture f(kGermanEdition, /*redirected=*/true, input_redirected);
    SetReportLine(1);
    EXPECT_THROW(Fail(75, FailSite::kOpenInfo), ProgramEnded);
    const std::string expected_start =
        "\r\nPfad-/Datei-Zugriffsfehler in Zeile 1 von Modul CALLINKD an Adresse ";
    // 9 bytes for the address (four digits, a colon, four digits) and 2 for the closing line end.
    ASSERT_EQ(f.device.out.size(), expected_start.size() + 9 + 2);
    EXPECT_EQ(f.device.out.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(f.device.out.substr(f.device.out.size() - 7), ":0323\r\n");
    EXPECT_EQ(f.device.pauses, 0);
  }
}

TEST(FailurePath, InputFromAFileMeansNoPrompt) {
  ConsoleFixture f(kBaseEdition, /*redirected=*/false, /*input_redirected=*/true);
  EXPECT_THROW(Fail(64, FailSite::kResolveLastUser), ProgramEnded);
  EXPECT_EQ(f.device.pauses, 0);
  // The output is still the screen here, so the redirected input alone keeps the keyboard from
  // being polled.
  EXPECT_EQ(f.device.polls, 0);
}

// The exit status a run ends with, with the fail status on or off: the
// first report's error number when on, 0 otherwise and after a break.
TEST(FailStatus, OnlyWhenAskedARunEndsWithTheNumberOfItsFirstReport) {
  struct Case {
    bool on;
    int error;  // 0: the run ends normally
    int status;
  };
  for (const Case c : {Case{false, 70, 0}, Case{true, 70, 70}, Case{true, 64, 64}, Case{true, 0, 0},
                       Case{false, 0, 0}}) {
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    SetFailStatus(c.on);
    try {
      // Fail does not return, so EndRun is reached only in the cases with error 0.
      if (c.error != 0) Fail(c.error, FailSite::kLockInfo);
      EndRun();
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, c.status) << c.on << " " << c.error;
    }
  }
  // The setting outlasts the fixture; left on, it would change the status later tests expect from
  // a failure.
  SetFailStatus(false);
}

// BreakKeys holds plain function pointers, which cannot carry state, so the flag sits at namespace
// scope.
bool once_flag = false;
bool TakeOnce() {
  // Reading clears the flag, so one noted key is acted on once.
  const bool was = once_flag;
  once_flag = false;
  return was;
}

TEST(BreakWatch, GermanBreakWritesInterruptedAndEnds) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  InstallBreakWatch(f.console, {TakeOnce, nullptr, nullptr});
  once_flag = true;
  try {
    SetColours(f.console, 7, 0);  // every console operation checks first
    FAIL() << "the break should have ended the run";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  // The whole output is compared: no failure report and no line end go with the message.
  EXPECT_EQ(f.device.out, "*Unterbrochen*");
}

TEST(BreakWatch, ABreakEndsWithStatusZeroEvenWithTheFailStatusOn) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  SetFailStatus(true);
  InstallBreakWatch(f.console, {TakeOnce, nullptr, nullptr});
  once_flag = true;
  try {
    BreakCheck();
    FAIL() << "the break should have ended the run";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  SetFailStatus(false);
}

// The base run installs no watch: a noted break stays unseen.
TEST(BreakWatch, WithoutAWatchNothingIsTaken) {
  ConsoleFixture f(kBaseEdition, true, true);
  once_flag = true;
  SetColours(f.console, 7, 0);
  BreakCheck();
  // TakeOnce would have cleared the flag, so finding it still set shows that nothing asked for it.
  EXPECT_TRUE(once_flag);
}

TEST(BreakWatch, PrinterToggleEchoesScreenOutput) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.console, {nullptr, nullptr, TakeOnce});
  once_flag = true;
  WriteText(f.console, "Name", true);
  // The toggle is taken before the text goes out, so the echo already holds this first write, line
  // end included.
  EXPECT_EQ(f.device.echoed, "Name\r\n");
}

TEST(BreakWatch, HoldWaitsForAKey) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.console, {nullptr, TakeOnce, nullptr});
  once_flag = true;
  // The empty entry stands for a look at the keyboard that finds nothing: the hold waits once,
  // then "h" releases it.
  f.device.keys = {"", "h"};
  WriteText(f.console, "x", false);
  EXPECT_TRUE(f.device.keys.empty());
  EXPECT_EQ(f.device.waits, 1);
}

}  // namespace
