#include "mcmail/info_record.h"

#include <array>
#include <string_view>

#include "mcmail/stamps.h"
#include "system/break_watch.h"
#include "system/formats.h"

namespace {

struct Slot {
  uint8_t slot_byte = 0;
  std::string_view text;
};

template <size_t N>
void AppendBytes(std::string& record, const std::array<uint8_t, N>& bytes) {
  record.append(bytes.begin(), bytes.end());
}

void AppendHeader(std::string& record, const Edition& edition) {
  AppendBytes(record, edition.record_header);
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

// The edition's slots in its order, each with the byte that announces it.
std::array<Slot, formats::kSlotCount> Slots(const Edition& edition, const CallerFields& fields) {
  std::array<Slot, formats::kSlotCount> slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string_view text = FitToSlot(FieldOf(fields, edition.slot_order[i]));
    const uint8_t announced = edition.slot_byte == SlotByte::kFixed
                                  ? edition.fixed_slot_bytes[i]
                                  : static_cast<uint8_t>(text.size());
    slots[i] = {announced, text};
  }
  return slots;
}

void AppendSlot(std::string& record, const Slot& slot) {
  record += static_cast<char>(slot.slot_byte);
  record += slot.text;
  record.append(formats::kSlotTextWidth - slot.text.size(), ' ');
}

void AppendTime(std::string& record, const host::LocalTime& time) {
  record += static_cast<char>(formats::kTimeMarker);
  record += TimeStamp(time);
  record.append(formats::kTimePaddingSize, '\0');
}

void AppendDate(std::string& record, const Edition& edition, const host::LocalTime& time) {
  record += static_cast<char>(formats::kDateMarker);
  record += DateStamp(edition, time);
}

}  // namespace

Result<std::string> BuildInfoRecord(const Edition& edition, BreakWatch& watch,
                                    const CallerFields& cleaned, const host::LocalTime& time) {
  std::string record;
  record.reserve(formats::kRecordSize);
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
  AppendHeader(record, edition);
  const auto slots = Slots(edition, cleaned);
  for (const Slot& slot : slots) {
    if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
    AppendSlot(record, slot);
  }
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
  AppendTime(record, time);
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
  AppendDate(record, edition, time);
  return record;
}
