#pragma once
// Reading an info file back for the sysop: each 202-byte record decoded by
// the header of the edition that wrote it and shown as one line of text,
// in which no byte a caller typed can reach the terminal as a control code.
// The file is only read: nothing is created, written or locked, and a file
// that could make a read wait (a FIFO, a device) is not opened.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "system/edition.h"
#include "system/formats.h"

/// What the terminal a listing goes to can show.
enum class ShownEncoding {
  kUtf8,   // CP437 bytes as their glyphs, control bytes among them
  kAscii,  // printable ASCII as it is, every other byte as \xNN
};

/// One record's parts as stored.
struct DecodedRecord {
  const Edition* edition = nullptr;  // the edition whose header it has; null: neither's
  // The fields in the edition's slot order, without the padding after them.
  std::array<std::string_view, formats::kSlotCount> fields{};
  std::string_view time;  // hh:mm
  std::string_view date;  // without the blank after a numeric date
};

/// Decodes a record of formats::kRecordSize bytes by the first of
/// `editions` whose header it has. A base record's field is as long as its
/// slot byte says; a German record's slot bytes say nothing of that, so its
/// field ends before the blanks and NUL bytes (the last-user file's
/// padding) at the slot's end.
DecodedRecord DecodeRecord(std::span<const Edition* const> editions, std::string_view record);

/// `bytes` as `encoding` shows them. A backslash and a double quote are
/// always \x5C and \x22, so that a quoted field cannot seem to end early.
std::string ShownText(std::string_view bytes, ShownEncoding encoding);

/// The listing's line of a decoded record (not a foreign one): its number,
/// the program that writes such records, the time and date, then each slot's
/// name and its field in quotes, in the record's order; a line end.
std::string RecordLine(size_t number, const DecodedRecord& record, ShownEncoding encoding);

/// Where a listing's text goes.
struct ListingSinks {
  std::function<void(std::string_view)> out;  // the records' lines
  std::function<void(std::string_view)> err;  // what is wrong, one line each
};

struct ListingRequest {
  std::string host_path;
  std::string shown_name;  // how the lines on `err` name the file (printable)
  size_t last = 0;         // only the last this many records; 0: all
  ShownEncoding encoding = ShownEncoding::kAscii;
};

/// The exit statuses of a listing.
inline constexpr int kListingWell = 0;
inline constexpr int kListingDamaged = 1;     // a torn tail or a foreign header
inline constexpr int kListingUnreadable = 3;  // missing, not a plain file, a read refused

/// Lists the records of the info file, oldest first, reading it in pieces.
/// End-of-file marks (0x1A) that run up to the end of the file are where
/// the next record goes, not data. Bytes after the last whole record (a torn
/// tail) and a record with neither edition's header are said on `err` and
/// left out; the rest is listed. `program` starts each line on `err`.
/// Gives back the exit status.
int ListInfoFile(std::span<const Edition* const> editions, std::string_view program,
                 const ListingRequest& request, const ListingSinks& sinks);
