#include "mcmail/info_record.h"

#include <array>
#include <string_view>

#include "mcmail/stamps.h"
#include "system/break_watch.h"
#include "system/formats.h"

namespace {

struct Slot {
  uint8_t slot_byte;
  std::string_view text;
};

template <size_t N>
void AppendBytes(std::string& record, const std::array<uint8_t, N>& bytes) {
  record.append(bytes.begin(), bytes.end());
}

void AppendHeader(std::string& record, const Edition& edition) {
  AppendBytes(record,
              IsGerman(edition) ? formats::kGermanRecordHeader : formats::kBaseRecordHeader);
}

// Fields never exceed 36 bytes; a longer one is cut so the slot keeps its
// width and the record its size.
std::string_view FitToSlot(std::string_view field) {
  return field.substr(0, formats::kSlotTextWidth);
}

std::array<Slot, formats::kSlotCount> BaseSlots(const CallerFields& fields) {
  std::array<Slot, formats::kSlotCount> slots = {
      Slot{0, FitToSlot(fields.phone)}, Slot{0, FitToSlot(fields.city)},
      Slot{0, FitToSlot(fields.alias)}, Slot{0, FitToSlot(fields.name)}};
  for (Slot& slot : slots) slot.slot_byte = static_cast<uint8_t>(slot.text.size());
  return slots;
}

std::array<Slot, formats::kSlotCount> GermanSlots(const CallerFields& fields) {
  const auto& bytes = formats::kGermanSlotBytes;
  return {Slot{bytes[0], FitToSlot(fields.alias)}, Slot{bytes[1], FitToSlot(fields.phone)},
          Slot{bytes[2], FitToSlot(fields.city)}, Slot{bytes[3], FitToSlot(fields.name)}};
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

std::string BuildInfoRecord(const Edition& edition, const CallerFields& cleaned,
                            const host::LocalTime& time) {
  std::string record;
  record.reserve(formats::kRecordSize);
  BreakCheck();
  AppendHeader(record, edition);
  const auto slots = IsGerman(edition) ? GermanSlots(cleaned) : BaseSlots(cleaned);
  for (const Slot& slot : slots) {
    BreakCheck();
    AppendSlot(record, slot);
  }
  BreakCheck();
  AppendTime(record, time);
  BreakCheck();
  AppendDate(record, edition, time);
  return record;
}
