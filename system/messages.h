#pragma once
// The message tables of both editions and the numbers of their entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/edition.h"

namespace messages {

/// The error whose text stands in for a number the table lacks.
inline constexpr int kUnprintableError = 255;

/// Class 16 holds the error texts, indexed by error number.
constexpr uint16_t ErrorText(int error_number) {
  return static_cast<uint16_t>(0x1000 | (error_number & 0xFF));
}

// Class 128: pieces of the report and of the key prompt.
inline constexpr uint16_t kIn = 0x8000;
inline constexpr uint16_t kOf = 0x8001;
inline constexpr uint16_t kLine = 0x8002;
inline constexpr uint16_t kModule = 0x8003;
inline constexpr uint16_t kAtAddress = 0x8004;
inline constexpr uint16_t kBreak = 0x8005;  // "*Break*", German "*Unterbrochen*"
inline constexpr uint16_t kHitAnyKey = 0x8006;
inline constexpr uint16_t kRedoFromStart = 0x8007;
inline constexpr uint16_t kBytesFree = 0x8008;
inline constexpr uint16_t kRandomSeed = 0x8009;
// Class 148: the stand-in for a line number.
inline constexpr uint16_t kNoLineNumber = 0x9400;
// Class 152: start-up failures.
inline constexpr uint16_t kRequiresDos = 0x9800;
inline constexpr uint16_t kInitializationError = 0x9801;
inline constexpr uint16_t kStartupOutOfMemory = 0x9802;
inline constexpr uint16_t kMemoryArenaError = 0x9803;
inline constexpr uint16_t kFarHeapCorrupt = 0x9804;
// Class 154: the lowest-level start-up failures.
inline constexpr uint16_t kRunTimeError = 0x9A00;
inline constexpr uint16_t kStackOverflowCode = 0x9A01;
inline constexpr uint16_t kStackOverflow = 0x9A02;

/// The two tables, constant data that the edition profiles point at. The
/// counts are the tables' own: a table of another length does not compile.
inline constexpr std::size_t kBaseMessageCount = 78;
inline constexpr std::size_t kGermanMessageCount = 75;
extern const std::array<MessageEntry, kBaseMessageCount> kBaseMessages;
extern const std::array<MessageEntry, kGermanMessageCount> kGermanMessages;

}  // namespace messages

/// The text of a message number; a number not in the table gives the text
/// of error 255.
std::string_view MessageText(const Edition& edition, uint16_t number);
