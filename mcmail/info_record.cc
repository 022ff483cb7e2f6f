#include "mcmail/info_record.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "mcmail/stamps.h"
#include "system/formats.h"

namespace {

struct Slot {
  uint8_t slot_byte = 0;
  std::string_view text;
};

// Copies `bytes` into the record from `at` on.
void Place(std::string& record, size_t at, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
}

void PlaceHeader(std::string& record, const Edition& edition) {
  const auto& header = edition.record_header;
  std::copy(header.begin(), header.end(), record.begin());
}

// Fields never exceed 36 bytes; a longer one is cut so the slot keeps its
// width and the record its size.
std::string_view FitToSlot(std::string_view field) {
  return field.substr(0, formats::kSlotTextWidth);
}

const std::string& FieldOf(const CallerFields& fields, CallerField which) {
  switch (which) {
    case CallerField::kName: return fields.name;
    case CallerField::kCity: return fields.city;
    case CallerField::kAlias: return fields.alias;
    case CallerField::kPhone: break;
  }
  return fields.phone;
}

// The edition's slot `index` in its order, with the byte that announces it.
Slot SlotOf(const Edition& edition, const CallerFields& fields, size_t index) {
  const std::string_view text = FitToSlot(FieldOf(fields, edition.slot_order[index]));
  const uint8_t announced = edition.slot_byte == SlotByte::kFixed
                                ? edition.fixed_slot_bytes[index]
                                : static_cast<uint8_t>(text.size());
  return {announced, text};
}

// The slot's text is followed by the blanks the record starts with.
void PlaceSlot(std::string& record, size_t index, const Slot& slot) {
  const size_t at = formats::kSlotsAt + index * formats::kSlotSize;
  record[at] = static_cast<char>(slot.slot_byte);
  Place(record, at + 1, slot.text);
}

void PlaceTime(std::string& record, const host::LocalTime& time) {
  record[formats::kTimeMarkerAt] = static_cast<char>(formats::kTimeMarker);
  PutTimeStamp(record, formats::kTimeAt, time);
  std::fill_n(record.begin() + formats::kTimePaddingAt, formats::kTimePaddingSize, '\0');
}

void PlaceDate(std::string& record, const Edition& edition, const host::LocalTime& time) {
  record[formats::kDateMarkerAt] = static_cast<char>(formats::kDateMarker);
  PutDateStamp(record, formats::kDateAt, edition, time);
}

}  // namespace

std::string BuildInfoRecord(const Edition& edition, const CallerFields& cleaned,
                            const host::LocalTime& time) {
  // Each part is written at its place in a record of blanks.
  std::string record(formats::kRecordSize, ' ');
  PlaceHeader(record, edition);
  for (size_t i = 0; i < formats::kSlotCount; ++i)
    PlaceSlot(record, i, SlotOf(edition, cleaned, i));
  PlaceTime(record, time);
  PlaceDate(record, edition, time);
  return record;
}
