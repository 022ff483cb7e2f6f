/*
 * Checks DecodeKey from the outside, by bytes in and by status, key and used count out. Tables of
 * whole sequences are run with `final` both off and on, since a complete sequence must not depend
 * on the timeout, and again with extra bytes behind them, to show that decoding stops at the right
 * place. Further tests cover broken, unfinished and empty input, and loops go through the Alt and
 * function key codes from number tables written out apart from the decoder's own.
 */
#include "host/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using Status = DecodedKey::Status;

// Builds the expected two-byte key in the same form as the decoder, so codes above 127 compare
// equal as bytes whether or not char is signed.
std::string Ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

// One input and the key it must give; the used count is not stored because it is the length of
// `bytes`.
struct KeyCase {
  std::string bytes;
  std::string key;  // the DOS key
};

// Complete sequences: each gives its key and uses every byte, whether or not
// more input is still to come.
const std::vector<KeyCase>& KeyCases() {
  // Built once and shared by the tests that loop over it. Some literals are split after \x1b
  // because a hex escape takes in any hex digits that follow: "\x1bA" would be a single escape,
  // not ESC and 'A'. The 0 byte is built by length, since a literal holding it would convert to an
  // empty string.
  static const std::vector<KeyCase> cases = {
      // Character keys.
      {"a", "a"},
      {"Z", "Z"},
      {"5", "5"},
      {" ", " "},
      {"\r", "\r"},
      {"\n", "\n"},
      {"\t", "\t"},
      {"\x03", "\x03"},  // Ctrl-C is a key, not a break
      {"\x7f", "\x08"},  // DEL is Backspace
      {"\x08", "\x08"},
      {std::string(1, '\0'), Ext(3)},  // Ctrl+Space
      {"\x80", "\x80"},
      {"\xfe", "\xfe"},
      // F1-F4, SS3 and CSI letter forms.
      {"\x1bOP", Ext(59)},
      {"\x1bOQ", Ext(60)},
      {"\x1bOR", Ext(61)},
      {"\x1bOS", Ext(62)},
      {"\x1b[P", Ext(59)},
      {"\x1b[1;2P", Ext(84)},
      {"\x1b[1;5Q", Ext(95)},
      {"\x1b[1;3R", Ext(106)},
      {"\x1b[1;2S", Ext(87)},
      {"\x1bO2P", Ext(84)},  // older xterm: modifier alone
      {"\x1bO5S", Ext(97)},
      {"\x1bO1;2Q", Ext(85)},
      // F1-F12 in the CSI n ~ form.
      {"\x1b[11~", Ext(59)},
      {"\x1b[12~", Ext(60)},
      {"\x1b[13~", Ext(61)},
      {"\x1b[14~", Ext(62)},
      {"\x1b[15~", Ext(63)},
      {"\x1b[17~", Ext(64)},
      {"\x1b[18~", Ext(65)},
      {"\x1b[19~", Ext(66)},
      {"\x1b[20~", Ext(67)},
      {"\x1b[21~", Ext(68)},
      {"\x1b[23~", Ext(133)},
      {"\x1b[24~", Ext(134)},
      // With Shift, Ctrl, Alt.
      {"\x1b[15;2~", Ext(88)},
      {"\x1b[21;2~", Ext(93)},
      {"\x1b[15;5~", Ext(98)},
      {"\x1b[21;5~", Ext(103)},
      {"\x1b[15;3~", Ext(108)},
      {"\x1b[21;3~", Ext(113)},
      {"\x1b[23;2~", Ext(135)},
      {"\x1b[24;2~", Ext(136)},
      {"\x1b[23;5~", Ext(137)},
      {"\x1b[24;5~", Ext(138)},
      {"\x1b[23;3~", Ext(139)},
      {"\x1b[24;3~", Ext(140)},
      {"\x1b[24;9~", Ext(140)},  // Meta counts as Alt
      // Several modifiers: Alt, then Ctrl, then Shift.
      {"\x1b[1;6P", Ext(94)},   // Ctrl+Shift
      {"\x1b[1;4P", Ext(104)},  // Alt+Shift
      {"\x1b[1;7P", Ext(104)},  // Alt+Ctrl
      {"\x1b[1;8P", Ext(104)},  // all three
      {"\x1b[1;1P", Ext(59)},   // explicit "no modifier"
      // Linux console F1-F5.
      {"\x1b[[A", Ext(59)},
      {"\x1b[[B", Ext(60)},
      {"\x1b[[C", Ext(61)},
      {"\x1b[[D", Ext(62)},
      {"\x1b[[E", Ext(63)},
      // Cursor keys, normal and application mode.
      {"\x1b[A", Ext(72)},
      {"\x1b[B", Ext(80)},
      {"\x1b[C", Ext(77)},
      {"\x1b[D", Ext(75)},
      {"\x1b[H", Ext(71)},
      {"\x1b[F", Ext(79)},
      {"\x1bOA", Ext(72)},
      {"\x1bOB", Ext(80)},
      {"\x1bOC", Ext(77)},
      {"\x1bOD", Ext(75)},
      {"\x1bOH", Ext(71)},
      {"\x1bOF", Ext(79)},
      // Editing keys.
      {"\x1b[1~", Ext(71)},
      {"\x1b[2~", Ext(82)},
      {"\x1b[3~", Ext(83)},
      {"\x1b[4~", Ext(79)},
      {"\x1b[5~", Ext(73)},
      {"\x1b[6~", Ext(81)},
      // Shift with these gives the plain code.
      {"\x1b[1;2A", Ext(72)},
      {"\x1b[1;2D", Ext(75)},
      {"\x1b[1;2H", Ext(71)},
      {"\x1b[2;2~", Ext(82)},
      {"\x1b[3;2~", Ext(83)},
      {"\x1b[6;2~", Ext(81)},
      // Ctrl with these.
      {"\x1b[1;5D", Ext(115)},
      {"\x1b[1;5C", Ext(116)},
      {"\x1b[1;5H", Ext(119)},
      {"\x1b[1;5F", Ext(117)},
      {"\x1b[5;5~", Ext(132)},
      {"\x1b[6;5~", Ext(118)},
      {"\x1b[1;5~", Ext(119)},
      {"\x1b[4;5~", Ext(117)},
      {"\x1b[1;6D", Ext(115)},  // Ctrl+Shift: Ctrl wins
      // Shift+Tab.
      {"\x1b[Z", Ext(15)},
      // Alt with a letter or digit, either case.
      {"\x1bq", Ext(16)},
      {"\x1bp", Ext(25)},
      {"\x1b"
       "A",
       Ext(30)},
      {"\x1bl", Ext(38)},
      {"\x1bz", Ext(44)},
      {"\x1bX", Ext(45)},
      {"\x1bx", Ext(45)},
      {"\x1bm", Ext(50)},
      {"\x1bo", Ext(24)},
      {"\x1b"
       "1",
       Ext(120)},
      {"\x1b"
       "9",
       Ext(128)},
      {"\x1b"
       "0",
       Ext(129)},
  };
  return cases;
}

TEST(DecodeKeyTest, KnownKeys) {
  for (const KeyCase& c : KeyCases()) {
    // With `final` off this shows that the key is given at once; with it on, that the timeout does
    // not turn a finished sequence into Escape or Alt+O.
    for (bool final : {false, true}) {
      const DecodedKey d = DecodeKey(c.bytes, final);
      EXPECT_EQ(d.status, Status::kKey) << testing::PrintToString(c.bytes);
      EXPECT_EQ(d.key, c.key) << testing::PrintToString(c.bytes);
      // A smaller count would leave the tail of a sequence to be read as typed characters.
      EXPECT_EQ(d.used, c.bytes.size()) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(DecodeKeyTest, KnownKeysLeaveWhatFollows) {
  for (const KeyCase& c : KeyCases()) {
    // What follows starts with ESC, as when two keys arrive in one read. The first key must come
    // out unchanged and the three added bytes must stay unused, even after a key of one byte.
    const DecodedKey d = DecodeKey(c.bytes + "\x1b[A", false);
    EXPECT_EQ(d.status, Status::kKey) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.used, c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

// Combinations a PC keyboard does not report, and sequences nobody knows:
// the whole sequence is used and no key comes of it.
TEST(DecodeKeyTest, DroppedSequences) {
  // The entries fail at different steps. ESC [ 1;5A has a key but no code for Ctrl, and ESC [ 1;0A
  // has an impossible modifier. ESC [ 2A has a wrong leading count, ESC [ 1;2;3A too many numbers.
  // '?', '>' and ':' are not accepted as parameters, and the space in ESC [ 1 q is an intermediate
  // byte. The remaining ones have a number or final byte that stands for no key.
  const std::vector<std::string> dropped = {
      "\x1b[1;5A", "\x1b[1;5B",                                 // Ctrl+Up, Ctrl+Down
      "\x1bO5A",   "\x1bO5B",                                   // the same, SS3 form
      "\x1b[2;5~", "\x1b[3;5~",                                 // Ctrl+Ins, Ctrl+Del
      "\x1b[1;3A", "\x1b[1;3B",   "\x1b[1;3C",    "\x1b[1;3D",  // Alt+arrows
      "\x1b[1;3H", "\x1b[1;3F",                                 // Alt+Home, Alt+End
      "\x1b[5;3~", "\x1b[6;3~",                                 // Alt+PgUp, Alt+PgDn
      "\x1b[2;3~", "\x1b[3;3~",                                 // Alt+Ins, Alt+Del
      "\x1b[1;7D",                                              // Alt+Ctrl+Left: Alt wins
      "\x1b\x7f",  "\x1b\x08",                                  // Alt+Backspace
      "\x1b[E",    "\x1bOE",                                    // keypad 5
      "\x1b[G",    "\x1bOM",                                    // other keypad keys
      "\x1b[7~",   "\x1b[16~",    "\x1b[25~",     "\x1b[200~",  "\x1b[~",     "\x1b[1;2Z",
      "\x1b[2A",   "\x1b[1;2;3A", "\x1b[11;2;3~", "\x1b[?1;2c", "\x1b[>0;1c", "\x1b[1:2A",
      "\x1b[1 q",  "\x1b[1;0A",   "\x1b[I",       "\x1b[O",  // focus reports
      "\x1b[[F",   "\x1bOz",      "\x1b[99z",
  };
  for (const std::string& bytes : dropped) {
    for (bool final : {false, true}) {
      const DecodedKey d = DecodeKey(bytes, final);
      EXPECT_EQ(d.status, Status::kDropped) << testing::PrintToString(bytes);
      // The full length must be used, or the rest of an unknown sequence would appear as text.
      EXPECT_EQ(d.used, bytes.size()) << testing::PrintToString(bytes);
      EXPECT_TRUE(d.key.empty());
    }
    // The added 'x' is an ordinary key and must survive: the count still ends at the dropped
    // sequence.
    const DecodedKey next = DecodeKey(bytes + "x", false);
    EXPECT_EQ(next.status, Status::kDropped) << testing::PrintToString(bytes);
    EXPECT_EQ(next.used, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST(DecodeKeyTest, BrokenSequenceIsDroppedUpToTheBreak) {
  // The byte 0x01 can neither continue nor end a sequence. ESC, '[', '1' and '2' make the 4 bytes
  // used, and 0x01 is left to be read as a key.
  const DecodedKey d = DecodeKey("\x1b[12\x01", false);
  EXPECT_EQ(d.status, Status::kDropped);
  EXPECT_EQ(d.used, 4U);
  // The same rule on the Linux console path, which has its own code: three bytes go and the
  // carriage return stays.
  const DecodedKey linux_console = DecodeKey("\x1b[[\r", false);
  EXPECT_EQ(linux_console.status, Status::kDropped);
  EXPECT_EQ(linux_console.used, 3U);
}

// Input that stops in the middle of a sequence, with the outcome once `final` is set.
struct PendingCase {
  std::string bytes;
  std::string final_key;  // what the bytes give once nothing more comes
  // Often less than the length of `bytes`: what is left over is decoded by later calls.
  size_t final_used;
};

TEST(DecodeKeyTest, IncompleteUntilFinal) {
  // Unfinished CSI input falls back to Escape and uses 1 byte, however much of the sequence has
  // come; unfinished SS3 input falls back to Alt+O and uses 2.
  const std::vector<PendingCase> cases = {
      {"\x1b", "\x1b", 1},   // a lone ESC is the Escape key
      {"\x1b[", "\x1b", 1},  // then '[' decodes on its own
      {"\x1b[1", "\x1b", 1},   {"\x1b[1;", "\x1b", 1}, {"\x1b[1;5", "\x1b", 1},
      {"\x1b[15", "\x1b", 1},  {"\x1b[[", "\x1b", 1},  {"\x1b[ ", "\x1b", 1},
      {"\x1bO", Ext(24), 2},  // Alt+O
      {"\x1bO1;", Ext(24), 2},
  };
  for (const PendingCase& c : cases) {
    const DecodedKey waiting = DecodeKey(c.bytes, false);
    EXPECT_EQ(waiting.status, Status::kIncomplete) << testing::PrintToString(c.bytes);
    // Nothing may be consumed while waiting, because the next call needs the sequence from its ESC
    // onward.
    EXPECT_EQ(waiting.used, 0U);
    // The same bytes again, now as if the escape timeout had passed.
    const DecodedKey decided = DecodeKey(c.bytes, true);
    EXPECT_EQ(decided.status, Status::kKey) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decided.key, c.final_key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decided.used, c.final_used) << testing::PrintToString(c.bytes);
  }
}

TEST(DecodeKeyTest, EscapeBeforeAnotherByteIsTheEscapeKey) {
  // None of these second bytes starts a sequence or has an Alt code, so there is nothing to wait
  // for and both values of `final` agree. In the doubled ESC case the second ESC may begin a
  // sequence of its own, so only the first is taken.
  for (std::string bytes :
       {"\x1b\r", "\x1b ", "\x1b-", "\x1b\x1b", "\x1b\x1b[A", "\x1b\x03", "\x1b\xe4"}) {
    for (bool final : {false, true}) {
      const DecodedKey d = DecodeKey(bytes, final);
      EXPECT_EQ(d.status, Status::kKey) << testing::PrintToString(bytes);
      EXPECT_EQ(d.key, "\x1b") << testing::PrintToString(bytes);
      EXPECT_EQ(d.used, 1U) << testing::PrintToString(bytes);
    }
  }
}

TEST(DecodeKeyTest, EscapeOBeforeAByteThatEndsNoSequenceIsAltO) {
  // The carriage return settles the matter even with `final` off: only ESC and 'O' are used, and
  // the return is left as the next key.
  const DecodedKey d = DecodeKey("\x1bO\r", false);
  EXPECT_EQ(d.status, Status::kKey);
  EXPECT_EQ(d.key, Ext(24));
  EXPECT_EQ(d.used, 2U);
}

TEST(DecodeKeyTest, NoBytes) {
  // The status differs from the incomplete one: with no bytes at all there is no sequence to time
  // out.
  EXPECT_EQ(DecodeKey("", false).status, Status::kEmpty);
  EXPECT_EQ(DecodeKey("", true).status, Status::kEmpty);
  EXPECT_EQ(DecodeKey("", true).used, 0U);
}

// Codes are worked out from the row start and the position in the row: 'S' is 30 + 1 = 31.
TEST(DecodeKeyTest, EveryAltLetterAndDigit) {
  const std::string rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int starts[3] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    for (size_t i = 0; i < rows[row].size(); ++i) {
      const int code = starts[row] + static_cast<int>(i);
      const char upper = rows[row][i];
      const char lower = static_cast<char>(upper - 'A' + 'a');
      EXPECT_EQ(DecodeKey(std::string{'\x1b', lower}, true).key, Ext(code)) << lower;
      // Upper-case 'O' is left out because ESC O may begin an SS3 sequence and is incomplete while
      // `final` is off. Lower-case 'o' has no such clash.
      if (upper != 'O') {
        EXPECT_EQ(DecodeKey(std::string{'\x1b', upper}, false).key, Ext(code)) << upper;
      }
    }
  }
  for (char digit = '1'; digit <= '9'; ++digit) {
    // '5' gives 120 + 4 = 124. '0' is outside this loop, since its code 129 follows that of '9';
    // the table of known keys has it.
    EXPECT_EQ(DecodeKey(std::string{'\x1b', digit}, false).key, Ext(120 + digit - '1'));
  }
}

TEST(DecodeKeyTest, EveryFunctionKeyWithEveryModifier) {
  // The five arrays run in parallel, F1 to F12 by index. The sequence numbers skip 16 and 22, and
  // the scan codes jump after F10 (68 to 133 when plain), so each is listed in full rather than
  // computed.
  const int tilde[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  const int plain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  const int shift[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  const int ctrl[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  const int alt[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(tilde[i]);
    EXPECT_EQ(DecodeKey("\x1b[" + n + "~", false).key, Ext(plain[i])) << n;
    // The parameter is one more than the modifier's bit: 2 is Shift, 5 is Ctrl and 3 is Alt. For
    // F6 (17) they give 89, 99 and 109.
    EXPECT_EQ(DecodeKey("\x1b[" + n + ";2~", false).key, Ext(shift[i])) << n;
    EXPECT_EQ(DecodeKey("\x1b[" + n + ";5~", false).key, Ext(ctrl[i])) << n;
    EXPECT_EQ(DecodeKey("\x1b[" + n + ";3~", false).key, Ext(alt[i])) << n;
  }
}

}  // namespace
}  // namespace host
