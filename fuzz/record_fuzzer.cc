// Arbitrary last-user bytes through the field split, each edition's clean-up
// and the info record writer.
//
// Input: one byte for the edition, eight for the clock (year as two bytes,
// then month, day, hour, minute, second, hundredths, each a byte so that
// values out of their range come too), then the start of the last-user file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "caller/clean_up.h"
#include "fuzz/check.h"
#include "mcmail/info_record.h"
#include "run/editions.h"
#include "system/formats.h"

namespace {

// The oracle knows the editions by which profile it holds, not by the
// profile's own fields: those are what it checks.
bool IsGerman(const Edition& edition) { return &edition == &kGermanEdition; }

using fuzz::Require;

// Year high, year low, month, day, hour, minute, second and hundredths. They occupy data[1] to
// data[8], so the last-user bytes begin at data[9].
constexpr size_t kClockBytes = 8;
using formats::kDateAt;
using formats::kDateMarkerAt;
using formats::kSlotSize;
using formats::kTimeAt;
using formats::kTimeMarkerAt;
using formats::kTimePaddingAt;

host::LocalTime ClockOf(const uint8_t* bytes) {
  // The first byte is the high half: 0x00 0x2C gives 1980 + 44 = 2024. The sum can reach 67515,
  // yet CheckStamps demands exactly four year digits whatever comes in.
  return {.year = 1980 + (bytes[0] << 8 | bytes[1]),
          .month = bytes[2],
          .day = bytes[3],
          .hour = bytes[4],
          .minute = bytes[5],
          .second = bytes[6],
          .hundredths = bytes[7]};
}

// The fields as the reader takes them: fixed widths from the start of the
// file, shorter or empty where the file ends.
CallerFields FieldsOf(std::string_view file) {
  // Captures the by-value view by reference, so each call continues where the one before stopped.
  // The calls below must therefore keep the order of the fields in the file. With 40 bytes of
  // input the name gets 36, the city 4, and the alias and phone come out empty.
  auto take = [&file](size_t width) {
    const std::string_view field = file.substr(0, std::min(width, file.size()));
    file.remove_prefix(field.size());
    return std::string(field);
  };
  CallerFields fields;
  fields.name = take(formats::kNameWidth);
  fields.city = take(formats::kCityWidth);
  fields.alias = take(formats::kAliasWidth);
  fields.phone = take(formats::kPhoneWidth);
  return fields;
}

// Removes just what compaction may change, so equal results for the raw and the cleaned field
// prove that the rest survived in order. "A  B" and "A B" both give "AB".
std::string WithoutSpacesAndNuls(std::string_view field) {
  std::string kept;
  for (char byte : field)
    if (byte != ' ' && byte != '\0') kept += byte;
  return kept;
}

// Compaction drops NULs and shrinks space runs, and keeps every other byte
// in its order.
void CheckCompacted(std::string_view raw, std::string_view cleaned) {
  Require(cleaned.find('\0') == std::string_view::npos, "compaction drops NULs", raw);
  // This also covers spaces that become neighbours once a NUL between them is dropped.
  Require(cleaned.find("  ") == std::string_view::npos, "compaction shrinks space runs", raw);
  Require(WithoutSpacesAndNuls(raw) == WithoutSpacesAndNuls(cleaned),
          "compaction keeps the other bytes", raw);
}

// The whole field has to match: a phone of "00" is expected back unchanged.
void CheckPlaceholder(std::string_view raw, std::string_view cleaned, std::string_view empty_form) {
  const std::string_view expected = raw == empty_form ? formats::kUnknownField : raw;
  Require(cleaned == expected, "only an empty field (a phone of \"0\") becomes UNKNOWN", raw);
}

// The clean-up works in place, so it gets a copy and the raw fields stay available for comparison.
// The base edition compacts and the German one puts in placeholders; neither is held to the
// other's rule.
CallerFields Clean(const Edition& edition, const CallerFields& raw) {
  if (!IsGerman(edition)) {
    CallerFields cleaned = raw;
    CompactFields(cleaned);
    CheckCompacted(raw.name, cleaned.name);
    CheckCompacted(raw.city, cleaned.city);
    CheckCompacted(raw.alias, cleaned.alias);
    CheckCompacted(raw.phone, cleaned.phone);
    return cleaned;
  }
  CallerFields cleaned = raw;
  ApplyPlaceholders(cleaned);
  CheckPlaceholder(raw.name, cleaned.name, "");
  CheckPlaceholder(raw.city, cleaned.city, "");
  CheckPlaceholder(raw.alias, cleaned.alias, "");
  CheckPlaceholder(raw.phone, cleaned.phone, formats::kZeroPhone);
  return cleaned;
}

// Slot by slot, the field each edition puts there and its slot byte.
std::array<std::string_view, formats::kSlotCount> SlotFields(const Edition& edition,
                                                             const CallerFields& f) {
  // The views point into `f`, which has to outlive the returned array.
  if (IsGerman(edition)) return {f.alias, f.phone, f.city, f.name};
  return {f.phone, f.city, f.alias, f.name};
}

// Indexes the record without a bounds check, so CheckLayout must have confirmed its size first.
void CheckSlots(const Edition& edition, const CallerFields& cleaned, std::string_view record) {
  const auto fields = SlotFields(edition, cleaned);
  for (size_t slot = 0; slot < fields.size(); ++slot) {
    const std::string_view field = fields[slot];
    // Comes before the size is narrowed to one byte below, where a length of 256 would pass for 0.
    Require(field.size() <= formats::kNameWidth, "a cleaned field has at most 36 bytes", field);
    const size_t at = formats::kSlotsAt + slot * kSlotSize;
    const auto slot_byte = static_cast<uint8_t>(record[at]);
    // In the base edition the slot byte is the field's length; in the German edition it is fixed
    // for the slot, whatever the field holds.
    const uint8_t expected =
        IsGerman(edition) ? formats::kGermanSlotBytes[slot] : static_cast<uint8_t>(field.size());
    Require(slot_byte == expected, "each slot opens with its slot byte", record);
    std::string text(field);
    text.resize(formats::kSlotTextWidth, ' ');
    Require(record.substr(at + 1, formats::kSlotTextWidth) == text,
            "a slot holds its field padded with spaces", record);
  }
}

// In the pattern 'd' stands for one digit and any other character for itself. Only the form is
// tested, not the range: "99:99" fits "dd:dd", while "7:45" fails on its length.
bool DigitsAt(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

bool IsMonthName(std::string_view name) {
  return name == formats::kUnknownMonthName ||
         std::find(formats::kMonthNames.begin(), formats::kMonthNames.end(), name) !=
             formats::kMonthNames.end();
}

void CheckStamps(const Edition& edition, std::string_view record) {
  Require(DigitsAt(record.substr(kTimeAt, formats::kTimeStampSize), "dd:dd"),
          "the time stamp is hh:mm", record);
  // Runs to the end of the record, so the exact lengths below also prove that nothing follows the
  // date.
  const std::string_view date = record.substr(kDateAt);
  if (!IsGerman(edition)) {
    Require(DigitsAt(date, "dd-dd-dddd "), "the base date stamp is mm-dd-yyyy", record);
    return;
  }
  Require(DigitsAt(date.substr(0, 3), "dd ") && IsMonthName(date.substr(3, 3)) &&
              DigitsAt(date.substr(6), " dddd"),
          "the German date stamp is dd Mon yyyy", record);
}

void CheckLayout(const Edition& edition, std::string_view record) {
  // Must stay first: the std::equal below reads as many record bytes as the header has without
  // checking that they exist, and Require aborts on a wrong size.
  Require(record.size() == formats::kRecordSize, "a record has 202 bytes", record);
  const auto& header =
      IsGerman(edition) ? formats::kGermanRecordHeader : formats::kBaseRecordHeader;
  // Compares as unsigned bytes, since a plain char of 0x80 or more may be negative and would never
  // equal its uint8_t counterpart.
  Require(std::equal(header.begin(), header.end(), record.begin(),
                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }),
          "the record starts with the edition's header", record);
  Require(record[kTimeMarkerAt] == formats::kTimeMarker, "the time marker", record);
  Require(record.substr(kTimePaddingAt, formats::kTimePaddingSize) ==
              std::string(formats::kTimePaddingSize, '\0'),
          "NULs after the time", record);
  Require(record[kDateMarkerAt] == formats::kDateMarker, "the date marker", record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Nine bytes are enough: the file is then empty and all four raw fields are too.
  if (size < 1 + kClockBytes) return 0;
  // Has to be a reference: IsGerman compares addresses, so a copy of the German profile would be
  // checked as the base edition.
  const Edition& edition = (data[0] & 1) != 0 ? kGermanEdition : kBaseEdition;
  const host::LocalTime time = ClockOf(data + 1);
  const std::string_view file(reinterpret_cast<const char*>(data) + 1 + kClockBytes,
                              size - 1 - kClockBytes);

  const CallerFields cleaned = Clean(edition, FieldsOf(file));
  const std::string record = BuildInfoRecord(edition, cleaned, time);
  CheckLayout(edition, record);
  CheckSlots(edition, cleaned, record);
  CheckStamps(edition, record);
  return 0;
}
