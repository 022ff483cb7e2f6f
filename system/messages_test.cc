#include "system/messages.h"

#include <gtest/gtest.h>

#include <set>

#include "run/editions.h"
#include "system/errors.h"

namespace {

TEST(MessageTables, NumbersWithoutAnEntryShowTheUnprintableError) {
  EXPECT_EQ(MessageText(kBaseEdition, messages::ErrorText(1)), "Unprintable error");
  // 77 is one past the highest ordinary error listed, 76.
  EXPECT_EQ(MessageText(kGermanEdition, messages::ErrorText(77)),
            "Fehler kann nicht ausgegeben werden");
  // A number outside the error class falls back in the same way.
  EXPECT_EQ(MessageText(kGermanEdition, 0x7777), "Fehler kann nicht ausgegeben werden");
}

// Keeps entries whose high byte is 0x10 and strips that byte, so 0x1007 becomes 7.
std::set<int> ErrorNumbers(const Edition& edition) {
  std::set<int> numbers;
  for (const MessageEntry& entry : edition.messages)
    if (entry.number >> 8 == 0x10) numbers.insert(entry.number & 0xFF);
  return numbers;
}

// The two tables name the same 44 errors, among them every error the
// programs raise; the German texts are CP437 bytes, their umlauts and sharp
// s the only bytes above ASCII.
TEST(MessageTables, BothEditionsNameTheSameErrorsInCp437) {
  const std::set<int> base = ErrorNumbers(kBaseEdition);
  // A set drops duplicates, so this counts distinct numbers, not table rows.
  EXPECT_EQ(base.size(), 44U);
  EXPECT_EQ(base, ErrorNumbers(kGermanEdition));
  for (int raised :
       {errors::kIllegalFunctionCall, errors::kOutOfMemory, errors::kDeviceIoError,
        errors::kDiskFull, errors::kBadFileName, errors::kTooManyFiles, errors::kDeviceUnavailable,
        errors::kPermissionDenied, errors::kAdvancedFeature, errors::kPathFileAccess,
        errors::kPathNotFound, messages::kUnprintableError})
    EXPECT_TRUE(base.count(raised)) << raised;
  for (const MessageEntry& entry : kGermanEdition.messages)
    for (char c : entry.text) {
      // Where char is signed, 0x84 is negative and would pass as ASCII without the cast.
      if (static_cast<uint8_t>(c) < 0x80) continue;
      EXPECT_NE(std::string_view("\x84\x94\x81\x9A\xE1").find(c), std::string_view::npos)
          << entry.text;
    }
}

}  // namespace
