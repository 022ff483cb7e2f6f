#include "caller/clean_up.h"

#include "system/formats.h"

namespace {

void ReplaceIfEqual(std::string& field, std::string_view empty_form) {
  if (field == empty_form) field = formats::kUnknownField;
}

// A run of spaces counts up; a NUL pushes the count straight to "drop", so the
// spaces that follow it are dropped too; any other byte starts afresh.
size_t NextSpaceCount(size_t count, char byte) {
  if (byte == ' ') return count + 1;
  if (byte == '\0') return 2;
  return 0;
}

}  // namespace

void ApplyPlaceholders(CallerFields& fields) {
  ReplaceIfEqual(fields.name, "");
  ReplaceIfEqual(fields.city, "");
  ReplaceIfEqual(fields.alias, "");
  ReplaceIfEqual(fields.phone, formats::kZeroPhone);
}

// Past the field's end there is nothing to keep, and the count starts
// afresh: the scan can stop there.
std::string CompactField(std::string_view field, size_t width) {
  std::string result;
  size_t space_count = 0;
  for (const char byte : field.substr(0, width)) {
    space_count = NextSpaceCount(space_count, byte);
    if (space_count < 2) result += byte;
  }
  return result;
}

CallerFields CompactFields(const CallerFields& fields) {
  return {
      .name = CompactField(fields.name, formats::kNameWidth),
      .city = CompactField(fields.city, formats::kCityWidth),
      .alias = CompactField(fields.alias, formats::kAliasWidth),
      .phone = CompactField(fields.phone, formats::kPhoneWidth),
  };
}
