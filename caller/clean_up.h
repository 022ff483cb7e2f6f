#pragma once
// Each edition's preparation of the caller fields for the info record.

#include <cstddef>
#include <string>
#include <string_view>

#include "system/caller_fields.h"

/// German edition: an empty name, city or alias, and a phone of exactly "0",
/// become "UNKNOWN". Changes the fields in place.
void ApplyPlaceholders(CallerFields& fields);

/// Base edition: NUL bytes dropped, runs of spaces shrunk to one; the scan
/// runs over the full `width`, whatever the field's length.
std::string CompactField(std::string_view field, size_t width);

/// Base edition: compacts the four fields in place.
void CompactFields(CallerFields& fields);
