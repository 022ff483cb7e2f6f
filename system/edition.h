#pragma once
// The edition profile's type: everything that tells the base edition
// (Callink) from the German edition (CallinkD). The two profiles live with
// the programs (run/editions.h); every module takes one as a constant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "system/formats.h"

/// Room for one message text and its terminating NUL: the longest text of
/// both tables has 51 bytes, and a longer one does not compile.
inline constexpr std::size_t kMessageTextRoom = 52;

/// One entry of an edition's message table: class in the high byte of
/// `number`, index in the low byte. The text is held in place, CP437 bytes
/// ending in NUL: a table of pointers would be relocated, and its pages
/// copied, at every start of a position-independent program.
struct MessageEntry {
  uint16_t number;
  char text[kMessageTextRoom];
};

/// One row of the usage screen. An empty `text` writes only a line end.
struct UsageRow {
  std::string_view text;
  int foreground;
  int background;
};

/// The caller fields by name, for the order of the info record's slots.
enum class CallerField { kName, kCity, kAlias, kPhone };

/// The byte that announces a slot of the info record: the length of the
/// slot's text, or a fixed byte for each slot whatever the field holds.
enum class SlotByte { kTextLength, kFixed };

/// The date stamp: "MM-DD-YYYY " or "DD Mon YYYY".
enum class DateForm { kNumeric, kMonthName };

/// The name rules in which the editions differ; the rest both share.
struct NameRules {
  bool high_bytes = false;     // bytes from 127 up are name bytes (else a bad name)
  bool cut_extension = false;  // an extension's bytes past the third are dropped
  bool dot_extension = false;  // ".ABC", an empty name with an extension, is a name
};

/// How the run begins, shows and cleans the caller.
struct EditionSteps {
  bool clear_before_colours = false;  // the screen is cleared in the colours found, then again
  // The caller's fields get the placeholders before the summary shows
  // them; otherwise the summary shows them as read and they are compacted.
  bool placeholders = false;
  bool break_watch = false;  // the break, hold and printer keys are watched
};

/// How the caller summary is placed: on a screen cleared for it (each field
/// at the start of its row, a failure report under it), or where the
/// cursor stands.
enum class SummaryPlacement { kAtCursor, kClearedScreen };

/// How a failure report reads.
struct ReportForm {
  bool names_line = false;        // the location part names the line it failed in
  bool startup_line_end = false;  // a start-up failure's message ends with a line end
};

struct Edition {
  std::string_view program_name;           // 8 bytes, as reports show it
  std::array<std::string_view, 4> labels;  // caller summary: name, city, alias, phone
  std::array<UsageRow, 16> usage;
  std::span<const MessageEntry> messages;
  std::string_view command;  // the program's file name, as --help and --version show it
  std::string_view help;     // --help: plain ASCII, Unix line ends
  // An unknown option's line on standard error: command, ": ", [0], the
  // option, [1], then a line end.
  std::array<std::string_view, 2> unknown_option;

  EditionSteps steps;
  SummaryPlacement summary;
  std::array<uint8_t, formats::kRecordHeaderSize> record_header;
  std::array<CallerField, formats::kSlotCount> slot_order;
  SlotByte slot_byte;
  std::array<uint8_t, formats::kSlotCount> fixed_slot_bytes;  // with SlotByte::kFixed
  DateForm date_form;
  NameRules name_rules;
  ReportForm report;
};
