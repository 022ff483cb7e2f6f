#pragma once
// A throwaway board on disk: drive C mapped to a temporary directory with
// MAX and MCMAIL folders, and the environment that points the programs there.

#include <cstdint>
#include <string>
#include <vector>

#include "system/formats.h"

namespace e2e {

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  /// CALLINK_DRIVE_C, MAX=C:\MAX, MCMAIL=C:\MCMAIL and a TERM.
  std::vector<std::string> Environment() const;

  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  /// Takes the lock every run takes on MCMAIL1.INH (creating the file), as
  /// another run would hold it; closing the handle releases it.
  int HoldInfoLock() const;
  /// The names in a folder of the board, sorted.
  std::vector<std::string> List(const std::string& relative) const;

 private:
  std::string root_;
};

/// An info record as the tests read it back, laid out as the record's named
/// parts follow one another: a header, then four slots of a slot byte and
/// the text.
inline constexpr size_t kRecord = formats::kRecordSize;
inline std::string SlotText(const std::string& record, int slot) {
  return record.substr(formats::kSlotsAt + static_cast<size_t>(slot) * formats::kSlotSize + 1,
                       formats::kSlotTextWidth);
}
inline int SlotByte(const std::string& record, int slot) {
  return static_cast<uint8_t>(
      record[formats::kSlotsAt + static_cast<size_t>(slot) * formats::kSlotSize]);
}

/// A last-user file's first 110 bytes as the BBS lays them out: the four
/// fields NUL-padded, then the binary lastread pointer (little-endian).
std::string LastUserBytes(const std::string& name, const std::string& city,
                          const std::string& alias, const std::string& phone,
                          uint16_t lastread_pointer = 0);

}  // namespace e2e
