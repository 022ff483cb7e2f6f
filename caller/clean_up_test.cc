/*
 * Checks the two in-place preparations of the caller fields. Most compaction cases go through a
 * helper that fills the name alone; two tests set other fields too, to show that widths and
 * results stay apart. Placeholder cases mostly start from a file image in memory, sliced at fixed
 * offsets, so that its length decides which fields are empty. The tests share no state.
 */
#include "caller/clean_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string Nuls(size_t count) { return std::string(count, '\0'); }

struct CompactCase {
  std::string field;
  std::string compacted;
};

// The name field (36 bytes wide) as CompactFields leaves it.
std::string CompactedName(const std::string& name) {
  CallerFields fields = {.name = name, .city = "", .alias = "", .phone = ""};
  CompactFields(fields);
  return fields.name;
}

TEST(CompactFieldsTest, WorkedExamples) {
  // A NUL drops the spaces after it, not one before it. In "AB\0 CD" it sets the count to 2 and
  // the space makes it 3, so both go; in "AB \0CD" the space comes at count 1 and stays. Without
  // the s suffix a text would end at its first NUL.
  const std::vector<CompactCase> cases = {
      {"JOHN  DOE"s + Nuls(27), "JOHN DOE"},
      {"  SMITH"s + Nuls(29), " SMITH"},
      {"SMITH   "s + Nuls(28), "SMITH "},
      {std::string(36, ' '), " "},
      {Nuls(36), ""},
      {"", ""},
      {"AB\0 CD"s + Nuls(30), "ABCD"},
      {"AB \0CD"s + Nuls(30), "AB CD"},
      {"ROME\0OLD NAME"s + Nuls(23), "ROMEOLD NAME"},
  };
  for (const CompactCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.field));
    EXPECT_EQ(CompactedName(c.field), c.compacted);
  }
}

TEST(CompactFieldsTest, OtherBytesAreCopiedUnchanged) {
  const std::string field = "A\x1A\r\n\x80\xFF\x01Z"s;
  EXPECT_EQ(CompactedName(field + Nuls(28)), field);
}

TEST(CompactFieldsTest, ShortFieldIsCompactedOverTheBytesItHas) {
  EXPECT_EQ(CompactedName("AB  C"), "AB C");
  EXPECT_EQ(CompactedName("AB  "), "AB ");
  // The NUL sets the count to 2, the spaces raise it to 3 and 4, and X starts it afresh.
  EXPECT_EQ(CompactedName("\0  X"s), "X");
}

TEST(CompactFieldsTest, ScanStopsAtTheFieldsWidth) {
  EXPECT_EQ(CompactedName(std::string(36, 'A') + "BC"), std::string(36, 'A'));
  // The phone is 15 bytes wide, so F and G, the 16th and 17th, are cut.
  CallerFields fields = {.name = "", .city = "", .alias = "", .phone = "0123456789ABCDEFG"};
  CompactFields(fields);
  EXPECT_EQ(fields.phone, "0123456789ABCDE");
}

TEST(CompactFieldsTest, EachFieldIsCompactedIntoItsOwnPlace) {
  CallerFields compacted = {
      .name = "JOHN  DOE"s + Nuls(27),
      .city = "ROME\0\0"s,
      .alias = "  JD",
      .phone = "555  1234"s + Nuls(8),
  };
  CompactFields(compacted);
  EXPECT_EQ(compacted.name, "JOHN DOE");
  EXPECT_EQ(compacted.city, "ROME");
  EXPECT_EQ(compacted.alias, " JD");
  EXPECT_EQ(compacted.phone, "555 1234");
}

// The fields as the reader takes them from a last-user file of `file.size()`
// bytes: fixed slices, shorter or empty where the file ends early.
CallerFields FieldsFromFile(const std::string& file) {
  // The offset is tested first because substr throws when it lies past the end.
  auto slice = [&](size_t offset, size_t width) {
    return offset < file.size() ? file.substr(offset, width) : std::string();
  };
  return {
      .name = slice(0, 36), .city = slice(36, 36), .alias = slice(72, 21), .phone = slice(93, 15)};
}

struct PlaceholderCase {
  size_t file_length;
  char byte_at_93;
  bool name, city, alias, phone;  // which fields become "UNKNOWN"
};

TEST(ApplyPlaceholdersTest, ByLastUserFileLength) {
  // NUL bytes count as content: a one-byte file gives a name of length 1, which stays. The phone
  // is replaced at length 94 alone, where it is exactly "0"; at 95 it is "0" and a NUL, and up to
  // 93 it is empty, which is kept.
  const std::vector<PlaceholderCase> cases = {
      {0, 0, true, true, true, false},        {1, 0, false, true, true, false},
      {36, 0, false, true, true, false},      {37, 0, false, false, true, false},
      {72, 0, false, false, true, false},     {73, 0, false, false, false, false},
      {93, 0, false, false, false, false},    {94, '0', false, false, false, true},
      {94, '1', false, false, false, false},  {95, '0', false, false, false, false},
      {110, '0', false, false, false, false}, {110, 0, false, false, false, false},
  };
  for (const PlaceholderCase& c : cases) {
    SCOPED_TRACE("file length " + std::to_string(c.file_length));
    std::string file = Nuls(c.file_length);
    // Offset 93 is the phone's first byte; a file of 93 bytes or fewer has none to set.
    if (file.size() > 93) file[93] = c.byte_at_93;
    const CallerFields read = FieldsFromFile(file);
    CallerFields cleaned = read;
    ApplyPlaceholders(cleaned);
    auto expected = [](bool unknown, const std::string& raw) { return unknown ? "UNKNOWN"s : raw; };
    EXPECT_EQ(cleaned.name, expected(c.name, read.name));
    EXPECT_EQ(cleaned.city, expected(c.city, read.city));
    EXPECT_EQ(cleaned.alias, expected(c.alias, read.alias));
    EXPECT_EQ(cleaned.phone, expected(c.phone, read.phone));
  }
}

TEST(ApplyPlaceholdersTest, FortyByteFileKeepsNameAndPartOfCity) {
  CallerFields fields = FieldsFromFile(std::string(40, 'x'));
  ApplyPlaceholders(fields);
  EXPECT_EQ(fields.name, std::string(36, 'x'));
  EXPECT_EQ(fields.city, "xxxx");
  EXPECT_EQ(fields.alias, "UNKNOWN");
  EXPECT_EQ(fields.phone, "");
}

TEST(ApplyPlaceholdersTest, OnlyExactTextsAreReplaced) {
  // Near misses: a space or a NUL is not empty, and "0" counts in the phone only.
  CallerFields fields = {.name = " ", .city = "\0"s, .alias = "0", .phone = "00"};
  ApplyPlaceholders(fields);
  EXPECT_EQ(fields.name, " ");
  EXPECT_EQ(fields.city, "\0"s);
  EXPECT_EQ(fields.alias, "0");
  EXPECT_EQ(fields.phone, "00");
}

}  // namespace
