#include "caller/clean_up.h"

#include <span>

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

// Past the field's end there is nothing to keep, and the count starts
// afresh: the scan can stop there. It stops before the NUL bytes a field is
// padded with, too: they would be dropped, and nothing follows them. The
// kept bytes move to the front: none is written before it is read.
void CompactInPlace(std::string& field, size_t width) {
  const size_t scanned = WithoutNulPadding(std::string_view(field).substr(0, width)).size();
  const std::span<char> bytes(field.data(), scanned);
  size_t kept = 0;
  size_t space_count = 0;
  for (const char byte : bytes) {
    space_count = NextSpaceCount(space_count, byte);
    if (space_count < 2) bytes[kept++] = byte;
  }
  field.resize(kept);
}

}  // namespace

void ApplyPlaceholders(CallerFields& fields) {
  ReplaceIfEqual(fields.name, "");
  ReplaceIfEqual(fields.city, "");
  ReplaceIfEqual(fields.alias, "");
  ReplaceIfEqual(fields.phone, formats::kZeroPhone);
}

void CompactFields(CallerFields& fields) {
  CompactInPlace(fields.name, formats::kNameWidth);
  CompactInPlace(fields.city, formats::kCityWidth);
  CompactInPlace(fields.alias, formats::kAliasWidth);
  CompactInPlace(fields.phone, formats::kPhoneWidth);
}
