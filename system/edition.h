#pragma once
// The edition profile's type: everything that tells the base edition
// (Callink) from the German edition (CallinkD). The two profiles live with
// the programs (run/editions.h); every module takes one as a constant.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

/// One entry of an edition's message table: class in the high byte of
/// `number`, index in the low byte.
struct MessageEntry {
  uint16_t number;
  std::string_view text;  // CP437 bytes
};

/// One row of the usage screen. An empty `text` writes only a line end.
struct UsageRow {
  std::string_view text;
  int foreground;
  int background;
};

enum class EditionKind { kBase, kGerman };

struct Edition {
  EditionKind kind;
  std::string_view program_name;           // 8 bytes, as reports show it
  std::array<std::string_view, 4> labels;  // caller summary: name, city, alias, phone
  std::array<UsageRow, 16> usage;
  std::span<const MessageEntry> messages;
  std::string_view command;  // the program's file name, as --help and --version show it
  std::string_view help;     // --help: plain ASCII, Unix line ends
  // An unknown option's line on standard error: command, ": ", [0], the
  // option, [1], then a line end.
  std::array<std::string_view, 2> unknown_option;
};

/// True for the German edition, whose steps differ throughout.
inline bool IsGerman(const Edition& edition) { return edition.kind == EditionKind::kGerman; }
