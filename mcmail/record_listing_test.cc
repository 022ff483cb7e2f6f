#include "mcmail/record_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcmail/info_record.h"
#include "run/editions.h"
#include "system/formats.h"
#include "tests/fakes/fake_files.h"

using namespace std::string_literals;

namespace {

const Edition* const kBoth[] = {&kBaseEdition, &kGermanEdition};

host::LocalTime Noon() {
  host::LocalTime time;
  time.year = 2026;
  time.month = 12;
  time.day = 24;
  time.hour = 12;
  time.minute = 5;
  return time;
}

// A record as a run writes it.
std::string Written(const Edition& edition, const CallerFields& fields) {
  return BuildInfoRecord(edition, fields, Noon());
}

// The fields as the German run writes them: raw from the last-user file,
// NUL padding and all.
CallerFields Padded(const CallerFields& fields) {
  CallerFields padded = fields;
  padded.name.resize(formats::kNameWidth, '\0');
  padded.city.resize(formats::kCityWidth, '\0');
  padded.alias.resize(formats::kAliasWidth, '\0');
  padded.phone.resize(formats::kPhoneWidth, '\0');
  return padded;
}

struct Listed {
  std::string out;
  std::string err;
  int status = -1;
};

// Lists `bytes` as an info file; a listing only ever reads.
Listed List(const std::string& bytes, size_t last = 0,
            ShownEncoding encoding = ShownEncoding::kAscii) {
  FakeFiles fake;
  fake.files["/board/INFO"] = bytes;
  ListingRequest request;
  request.host_path = "/board/INFO";
  request.shown_name = "INFO";
  request.last = last;
  request.encoding = encoding;
  Listed listed;
  const ListingSinks sinks = {[&](std::string_view text) { listed.out += text; },
                              [&](std::string_view text) { listed.err += text; }};
  listed.status = ListInfoFile(kBoth, "callink", request, sinks);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(fake.creates + fake.locks, 0);
  EXPECT_EQ(fake.files["/board/INFO"], bytes);
  return listed;
}

CallerFields Ada() { return {"ADA LOVELACE", "LONDON", "AL", "555-0100"}; }

// Each edition's record reads back as the fields it was written from, in
// its own slot order, whatever padding its slots carry.
TEST(RecordListingTest, DecodesTheRecordsOfBothEditions) {
  struct Case {
    std::string record;
    const Edition* edition;
    std::vector<std::string> fields;  // in slot order
    std::string date;
  };
  const Case cases[] = {
      {Written(kBaseEdition, Ada()),
       &kBaseEdition,
       {"555-0100", "LONDON", "AL", "ADA LOVELACE"},
       "12-24-2026"},
      // A base field that ends in a blank keeps it: the slot byte says so.
      {Written(kBaseEdition, {"ADA ", "", "", ""}),
       &kBaseEdition,
       {"", "", "", "ADA "},
       "12-24-2026"},
      {Written(kGermanEdition, Padded(Ada())),
       &kGermanEdition,
       {"AL", "555-0100", "LONDON", "ADA LOVELACE"},
       "24 Dec 2026"},
      {Written(kGermanEdition, {"ANNA", "UNKNOWN", "UNKNOWN", "0\0\0"s}),
       &kGermanEdition,
       {"UNKNOWN", "0", "UNKNOWN", "ANNA"},
       "24 Dec 2026"},
  };
  for (const Case& c : cases) {
    const DecodedRecord decoded = DecodeRecord(kBoth, c.record);
    ASSERT_EQ(decoded.edition, c.edition) << c.date;
    for (size_t i = 0; i < formats::kSlotCount; ++i)
      EXPECT_EQ(decoded.fields[i], c.fields[i]) << c.date << " slot " << i;
    EXPECT_EQ(decoded.time, "12:05");
    EXPECT_EQ(decoded.date, c.date);
  }
  std::string foreign = Written(kBaseEdition, Ada());
  foreign[1] = 'X';
  EXPECT_EQ(DecodeRecord(kBoth, foreign).edition, nullptr);
}

// Nothing a caller typed reaches the terminal as a control byte, and no
// byte can end a quoted field early.
TEST(RecordListingTest, ShowsEveryByteSafely) {
  struct Case {
    std::string bytes;
    ShownEncoding encoding;
    std::string shown;
  };
  const Case cases[] = {
      {"M\x81LLER", ShownEncoding::kUtf8, "M\xC3\xBCLLER"},
      {"M\x81LLER", ShownEncoding::kAscii, "M\\x81LLER"},
      {"\x1B[2J\x07\x7F\0"s, ShownEncoding::kUtf8, "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x8C\x82 "},
      {"\x1B[2J\x07\x7F\0"s, ShownEncoding::kAscii, "\\x1B[2J\\x07\\x7F\\x00"},
      {"a\"b\\c", ShownEncoding::kUtf8, "a\\x22b\\x5Cc"},
      {"a\"b\\c", ShownEncoding::kAscii, "a\\x22b\\x5Cc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.bytes, c.encoding), c.shown) << c.shown;
  EXPECT_EQ(RecordLine(7, DecodeRecord(kBoth, Written(kBaseEdition, Ada())), ShownEncoding::kAscii),
            "7 callink 12:05 12-24-2026 phone \"555-0100\" city \"LONDON\" alias \"AL\" name "
            "\"ADA LOVELACE\"\n");
}

TEST(RecordListingTest, ListsAFileOfBothEditionsOldestFirst) {
  const std::string file = Written(kBaseEdition, Ada()) + Written(kGermanEdition, Padded(Ada())) +
                           Written(kBaseEdition, {"BOB", "", "", ""});
  const Listed all = List(file);
  EXPECT_EQ(all.status, kListingWell);
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(all.out,
            "1 callink 12:05 12-24-2026 phone \"555-0100\" city \"LONDON\" alias \"AL\" name "
            "\"ADA LOVELACE\"\n"
            "2 callinkd 12:05 24 Dec 2026 alias \"AL\" phone \"555-0100\" city \"LONDON\" name "
            "\"ADA LOVELACE\"\n"
            "3 callink 12:05 12-24-2026 phone \"\" city \"\" alias \"\" name \"BOB\"\n");
  const Listed last = List(file, 2);
  EXPECT_EQ(last.out, all.out.substr(all.out.find("2 callinkd")));
  EXPECT_EQ(List(file, 99).out, all.out);
  // End-of-file marks at the end are where the next record goes.
  const Listed marked = List(file + "\x1A\x1A");
  EXPECT_EQ(marked.status, kListingWell);
  EXPECT_EQ(marked.out, all.out);
  EXPECT_EQ(List("").status, kListingWell);
}

// What is wrong is said, and what is whole is still listed.
TEST(RecordListingTest, SaysWhatIsDamagedAndListsTheRest) {
  const std::string ada = Written(kBaseEdition, Ada());
  const std::string bob = Written(kGermanEdition, {"BOB", "", "", ""});
  std::string foreign = ada;
  foreign[0] = 'Z';

  const Listed torn = List(ada + bob.substr(0, 57));
  EXPECT_EQ(torn.status, kListingDamaged);
  EXPECT_EQ(torn.out.substr(0, 10), "1 callink ");
  EXPECT_EQ(torn.err,
            "callink: INFO: the last 57 bytes are no whole record (a record has 202): not shown\n");

  const Listed odd = List(ada + foreign + bob, 2);
  EXPECT_EQ(odd.status, kListingDamaged);
  EXPECT_EQ(odd.out.substr(0, 11), "3 callinkd ");
  EXPECT_EQ(odd.out.find('\n'), odd.out.size() - 1);
  EXPECT_EQ(odd.err,
            "callink: INFO: record 2 has a header of neither edition "
            "(5A 00 00 00 00 00 00 00 00 00 00 00 00 00): not shown\n");
  // A record outside the last N is not looked at.
  EXPECT_EQ(List(ada + foreign + bob, 1).status, kListingWell);
}

// A FIFO, a folder or a missing file is said and not read.
TEST(RecordListingTest, ReadsNoFileThatCouldMakeItWait) {
  FakeFiles fake;
  fake.files["/board/FIFO"] = "";
  fake.kind = host::FileKind::kStream;
  ListingRequest request;
  request.shown_name = "X";
  std::string err;
  const ListingSinks sinks = {[](std::string_view) {}, [&](std::string_view text) { err += text; }};
  for (const char* path : {"/board/FIFO", "/board/MISSING", "/board"}) {
    err.clear();
    request.host_path = path;
    EXPECT_EQ(ListInfoFile(kBoth, "callink", request, sinks), kListingUnreadable) << path;
    EXPECT_EQ(err.rfind("callink: X: ", 0), 0U) << err;
  }
  EXPECT_TRUE(fake.opens.empty());
}

}  // namespace
