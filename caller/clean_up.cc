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

// The field up to its last byte that is not a NUL.
std::string_view WithoutPadding(std::string_view field) {
  const size_t last = field.find_last_not_of('\0');
  return last == std::string_view::npos ? std::string_view() : field.substr(0, last + 1);
}

}  // namespace

void ApplyPlaceholders(CallerFields& fields) {
  ReplaceIfEqual(fields.name, "");
  ReplaceIfEqual(fields.city, "");
  ReplaceIfEqual(fields.alias, "");
  ReplaceIfEqual(fields.phone, formats::kZeroPhone);
}

// Past the field's end there is nothing to keep, and the count starts
// afresh: the scan can stop there. It stops before the NUL bytes a field is
// padded with, too: they would be dropped, and nothing follows them.
std::string CompactField(std::string_view field, size_t width) {
  const std::string_view scanned = WithoutPadding(field.substr(0, width));
  std::string result(scanned.size(), '\0');
  size_t kept = 0;
  size_t space_count = 0;
  for (const char byte : scanned) {
    space_count = NextSpaceCount(space_count, byte);
    if (space_count < 2) result[kept++] = byte;
  }
  result.resize(kept);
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
