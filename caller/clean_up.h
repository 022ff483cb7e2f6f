#pragma once
// Each edition's preparation of the caller fields for the info record.

#include "system/caller_fields.h"

/// German edition: an empty name, city or alias, and a phone of exactly "0",
/// become "UNKNOWN". Changes the fields in place.
void ApplyPlaceholders(CallerFields& fields);

/// Base edition: compacts the four fields in place: NUL bytes dropped, runs
/// of spaces shrunk to one; the scan runs over each field's full width
/// (formats::kNameWidth, ...), whatever its length, and stops there.
void CompactFields(CallerFields& fields);
