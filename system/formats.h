#pragma once
// Every fixed number and text of the files, names and records the programs
// read and write, kept in one place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace formats {

// Environment variables that name the two directories.
inline constexpr std::string_view kLastUserDirVariable = "MAX";
inline constexpr std::string_view kInfoDirVariable = "MCMAIL";

// Set and not empty: the screen is drawn without colours.
inline constexpr std::string_view kNoColorVariable = "NO_COLOR";
// A terminal that declares itself dumb is sent no escape sequence.
inline constexpr std::string_view kTermVariable = "TERM";
inline constexpr std::string_view kDumbTerminal = "dumb";
// Exactly kFailStatusOn: a run that reports a failure exits with its number.
inline constexpr std::string_view kFailStatusVariable = "CALLINK_FAIL_STATUS";
inline constexpr std::string_view kFailStatusOn = "1";
// The printer echo's path; unset or empty: the default device.
inline constexpr std::string_view kPrinterVariable = "CALLINK_PRINTER";
// Read by test builds alone (CALLINK_TEST_WAITS), so that the tests that wait
// out the info file's lock wait or a stream's deadline need not take ten
// seconds: that wait, in whole milliseconds. Other builds have no code that
// reads them.
inline constexpr std::string_view kTestLockWaitVariable = "CALLINK_TEST_LOCK_WAIT_MS";
inline constexpr std::string_view kTestStreamDeadlineVariable = "CALLINK_TEST_STREAM_DEADLINE_MS";
inline constexpr int kLongestTestWaitMs = 600000;

// Last-user file: <MAX>\Lastus<task number>.Bbs, four fields at its start.
inline constexpr std::string_view kLastUserStem = "\\Lastus";
inline constexpr std::string_view kLastUserExtension = ".Bbs";
inline constexpr size_t kNameWidth = 36;
inline constexpr size_t kCityWidth = 36;
inline constexpr size_t kAliasWidth = 21;
// The BBS's user record goes on with a 2-byte binary pointer at offset 108:
// the phone ends before it.
inline constexpr size_t kPhoneWidth = 15;

// Info file: <MCMAIL>\Mcmail<last byte of the task number>.Inh.
inline constexpr std::string_view kInfoStem = "\\Mcmail";
inline constexpr std::string_view kInfoExtension = ".Inh";
inline constexpr uint8_t kEndOfFileMark = 0x1A;
inline constexpr size_t kEndMarkWindow = 128;  // bytes before the end searched
inline constexpr size_t kWriteBufferSize = 512;

// Info record: 202 bytes, no line ends.
inline constexpr size_t kRecordSize = 202;
inline constexpr size_t kRecordHeaderSize = 14;
inline constexpr size_t kSlotCount = 4;
inline constexpr size_t kSlotTextWidth = 40;
inline constexpr uint8_t kTimeMarker = 0x05;
inline constexpr size_t kTimeStampSize = 5;    // hh:mm
inline constexpr size_t kTimePaddingSize = 6;  // NUL bytes after the time
inline constexpr uint8_t kDateMarker = 0x0B;
inline constexpr size_t kDateStampSize = 11;
static_assert(kRecordHeaderSize + kSlotCount * (1 + kSlotTextWidth) + 1 + kTimeStampSize +
                      kTimePaddingSize + 1 + kDateStampSize ==
                  kRecordSize,
              "the record's parts fill it exactly");
// Where each part of the record starts, the parts following one another: the
// header, the slots (each a slot byte, then its text), the time marker and
// stamp, the padding, the date marker and stamp.
inline constexpr size_t kSlotSize = 1 + kSlotTextWidth;
inline constexpr size_t kSlotsAt = kRecordHeaderSize;
inline constexpr size_t kTimeMarkerAt = kSlotsAt + kSlotCount * kSlotSize;
inline constexpr size_t kTimeAt = kTimeMarkerAt + 1;
inline constexpr size_t kTimePaddingAt = kTimeAt + kTimeStampSize;
inline constexpr size_t kDateMarkerAt = kTimePaddingAt + kTimePaddingSize;
inline constexpr size_t kDateAt = kDateMarkerAt + 1;
static_assert(kDateAt + kDateStampSize == kRecordSize, "the date stamp ends the record");
// Month names of the German date stamp, January first: English even there.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Stands in for the name of a month number the clock should never give.
inline constexpr std::string_view kUnknownMonthName = "???";

inline constexpr std::array<uint8_t, kRecordHeaderSize> kBaseRecordHeader = {
    0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<uint8_t, kRecordHeaderSize> kGermanRecordHeader = {
    0xC6, 0x0A, 0x00, 0xFA, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x0B, 0xDC, 0x00, 0x00};
// The German record announces each slot with a fixed byte, whatever the field.
inline constexpr std::array<uint8_t, kSlotCount> kGermanSlotBytes = {5, 13, 19, 17};

// German placeholder for a field that came out empty (and a phone of "0").
inline constexpr std::string_view kUnknownField = "UNKNOWN";
inline constexpr std::string_view kZeroPhone = "0";

// DOS path rules.
inline constexpr size_t kMaxResolvedPath = 129;
inline constexpr size_t kMaxNameBytes = 8;
inline constexpr size_t kMaxExtensionBytes = 3;

}  // namespace formats
