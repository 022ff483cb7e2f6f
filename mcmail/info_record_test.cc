#include "mcmail/info_record.h"
#include "run/editions.h"
#include "system/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A byte string from a literal that may hold NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // The explicit length keeps NUL bytes inside the literal, and N - 1 leaves out only the
  // terminating one.
  return std::string(literal, N - 1);
}

host::LocalTime StampTime() {
  host::LocalTime time;
  time.year = 1996;
  time.month = 3;
  time.day = 3;
  time.hour = 14;
  time.minute = 5;
  time.second = 59;
  // 59.50 seconds rounds to 60, which resets the seconds to 0 and carries minute 5 to 6.
  time.hundredths = 50;  // rounds up to 14:06
  return time;
}

// Where a slot starts: its slot byte, then its text.
size_t SlotAt(int slot) {
  return formats::kSlotsAt + static_cast<size_t>(slot) * formats::kSlotSize;
}

// Skips the slot byte and returns the full text width, padding included, so expected values must
// spell out the trailing spaces.
std::string SlotText(const std::string& record, int slot) {
  return record.substr(SlotAt(slot) + 1, formats::kSlotTextWidth);
}

uint8_t SlotByte(const std::string& record, int slot) {
  // Plain char may be signed; the cast keeps bytes from 0x80 up from comparing as negative
  // numbers.
  return static_cast<uint8_t>(record[SlotAt(slot)]);
}

// The whole record of each edition, byte for byte, for one caller and one
// clock reading.
TEST(InfoRecordTest, GoldenRecordOfEachEdition) {
  struct Case {
    const Edition* edition;
    CallerFields cleaned;
    std::string expected;
  };
  const Case cases[] = {
      {&kBaseEdition,
       {.name = "JOHN SMITH X", .city = "ROME", .alias = "JS", .phone = "555-1234"},
       Bytes("\x13\0\0\0\0\0\0\0\0\0\0\0\0\0"
             "\x08"
             "555-1234"
             "          "
             "          "
             "          "
             "  "
             "\x04"
             "ROME"
             "          "
             "          "
             "          "
             "      "
             "\x02"
             "JS"
             "          "
             "          "
             "          "
             "        "
             "\x0C"
             "JOHN SMITH X"
             "          "
             "          "
             "        "
             "\x05"
             "14:06"
             "\0\0\0\0\0\0"
             "\x0B"
             "03-03-1996 ")},
      {&kGermanEdition,
       {.name = "HANS MUELLER", .city = "MUENCHEN", .alias = "HANS", .phone = "0891234"},
       Bytes("\xC6\x0A\x00\xFA\x00\x00\x14\x00\x00\x00\x0B\xDC\x00\x00"
             "\x05"
             "HANS"
             "          "
             "          "
             "          "
             "      "
             "\x0D"
             "0891234"
             "          "
             "          "
             "          "
             "   "
             "\x13"
             "MUENCHEN"
             "          "
             "          "
             "          "
             "  "
             "\x11"
             "HANS MUELLER"
             "          "
             "          "
             "        "
             "\x05"
             "14:06"
             "\0\0\0\0\0\0"
             "\x0B"
             "03 Mar 1996")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition->program_name);
    ASSERT_EQ(c.expected.size(), 202U);
    EXPECT_EQ(BuildInfoRecord(*c.edition, c.cleaned, StampTime()), c.expected);
  }
}

TEST(InfoRecordTest, GermanFullWidthFieldsKeepFixedSlotBytes) {
  const CallerFields cleaned = {.name = std::string(36, 'N'),
                                .city = std::string(36, 'C'),
                                .alias = std::string(21, 'A'),
                                .phone = std::string(15, 'P')};
  const std::string record = BuildInfoRecord(kGermanEdition, cleaned, StampTime());
  ASSERT_EQ(record.size(), 202U);
  struct Expected {
    uint8_t slot_byte;
    std::string text;
  };
  const std::vector<Expected> slots = {
      {5, std::string(21, 'A') + std::string(19, ' ')},
      {13, std::string(15, 'P') + std::string(25, ' ')},
      {19, std::string(36, 'C') + std::string(4, ' ')},
      {17, std::string(36, 'N') + std::string(4, ' ')},
  };
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot + 1));
    EXPECT_EQ(SlotByte(record, slot), slots[slot].slot_byte);
    EXPECT_EQ(SlotText(record, slot), slots[slot].text);
  }
}

TEST(InfoRecordTest, GermanPlaceholderEmptyPhoneAndNulBytes) {
  const CallerFields cleaned = {
      .name = "X\0\rY\x1A"s, .city = "\0\0\0"s, .alias = "UNKNOWN", .phone = ""};
  const std::string record = BuildInfoRecord(kGermanEdition, cleaned, StampTime());
  ASSERT_EQ(record.size(), 202U);
  EXPECT_EQ(SlotByte(record, 0), 5);
  EXPECT_EQ(SlotText(record, 0), "UNKNOWN" + std::string(33, ' '));
  EXPECT_EQ(SlotByte(record, 1), 13);
  EXPECT_EQ(SlotText(record, 1), std::string(40, ' '));
  EXPECT_EQ(SlotText(record, 2), "\0\0\0"s + std::string(37, ' '));
  EXPECT_EQ(SlotText(record, 3), "X\0\rY\x1A"s + std::string(35, ' '));
}

TEST(InfoRecordTest, BaseSlotByteIsTheFieldLength) {
  const CallerFields cleaned = {
      .name = std::string(36, 'N'), .city = "", .alias = " ", .phone = "1"};
  const std::string record = BuildInfoRecord(kBaseEdition, cleaned, StampTime());
  ASSERT_EQ(record.size(), 202U);
  EXPECT_EQ(SlotByte(record, 0), 1);
  EXPECT_EQ(SlotByte(record, 1), 0);
  EXPECT_EQ(SlotText(record, 1), std::string(40, ' '));
  EXPECT_EQ(SlotByte(record, 2), 1);
  EXPECT_EQ(SlotText(record, 2), std::string(40, ' '));
  EXPECT_EQ(SlotByte(record, 3), 36);
  EXPECT_EQ(SlotText(record, 3), std::string(36, 'N') + std::string(4, ' '));
}

TEST(InfoRecordTest, OverlongFieldIsCutToTheSlot) {
  const CallerFields cleaned = {
      .name = std::string(50, 'N'), .city = std::string(41, 'C'), .alias = "", .phone = ""};
  host::LocalTime odd_clock = StampTime();
  odd_clock.year = 12345;
  odd_clock.month = 13;
  for (const Edition* edition : {&kBaseEdition, &kGermanEdition}) {
    SCOPED_TRACE(edition->program_name);
    const std::string record = BuildInfoRecord(*edition, cleaned, odd_clock);
    ASSERT_EQ(record.size(), 202U);
    EXPECT_EQ(SlotText(record, 3), std::string(40, 'N'));
    EXPECT_EQ(record[formats::kTimeMarkerAt], '\x05');
    EXPECT_EQ(record[formats::kDateMarkerAt], '\x0B');
  }
  const std::string base = BuildInfoRecord(kBaseEdition, cleaned, odd_clock);
  EXPECT_EQ(SlotByte(base, 1), 40);
  EXPECT_EQ(SlotByte(base, 3), 40);
}

}  // namespace
