#include "mcmail/record_listing.h"

#include <algorithm>
#include <cstdint>

#include "host/screen.h"
#include "mcmail/info_file.h"
#include "system/plain_file.h"

namespace {

// Records read at a time: a listing of a large file never holds it whole.
constexpr size_t kRecordsPerRead = 256;

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& shown, uint8_t byte) {
  shown += "\\x";
  shown.push_back(kHex[byte >> 4]);
  shown.push_back(kHex[byte & 0x0F]);
}

std::string_view SlotName(CallerField field) {
  switch (field) {
    case CallerField::kName: return "name";
    case CallerField::kCity: return "city";
    case CallerField::kAlias: return "alias";
    case CallerField::kPhone: break;
  }
  return "phone";
}

bool HasHeader(const Edition& edition, std::string_view record) {
  const auto& header = edition.record_header;
  return std::equal(header.begin(), header.end(), record.begin(),
                    [](uint8_t want, char got) { return want == static_cast<uint8_t>(got); });
}

std::string_view DropTrailing(std::string_view bytes, std::string_view padding) {
  const size_t end = bytes.find_last_not_of(padding);
  return end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
}

std::string_view FieldOfSlot(const Edition& edition, std::string_view record, size_t index) {
  const size_t at = formats::kSlotsAt + index * formats::kSlotSize;
  const std::string_view text = record.substr(at + 1, formats::kSlotTextWidth);
  if (edition.slot_byte == SlotByte::kTextLength)
    return text.substr(0, static_cast<uint8_t>(record[at]));
  return DropTrailing(text, std::string_view(" \0", 2));
}

std::string HeaderBytes(std::string_view record) {
  std::string hex;
  for (size_t i = 0; i < formats::kRecordHeaderSize; ++i) {
    if (i > 0) hex.push_back(' ');
    const auto byte = static_cast<uint8_t>(record[i]);
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0F]);
  }
  return hex;
}

// What a listing keeps while it reads.
struct Lister {
  std::span<const Edition* const> editions;
  const ListingRequest& request;
  const ListingSinks& sinks;
  std::string prefix;  // "callink: <file>: "
  int status = kListingWell;

  void Say(const std::string& words, int new_status) {
    sinks.err(prefix + words + "\n");
    status = std::max(status, new_status);
  }
};

// Lists the whole records in `bytes`, the first of them numbered `number`.
void ListRecords(Lister& lister, std::string_view bytes, size_t number) {
  std::string lines;
  for (size_t at = 0; at + formats::kRecordSize <= bytes.size(); at += formats::kRecordSize) {
    const std::string_view record = bytes.substr(at, formats::kRecordSize);
    const DecodedRecord decoded = DecodeRecord(lister.editions, record);
    if (decoded.edition == nullptr) {
      lister.Say("record " + std::to_string(number) + " has a header of neither edition (" +
                     HeaderBytes(record) + "): not shown",
                 kListingDamaged);
    } else {
      lines += RecordLine(number, decoded, lister.request.encoding);
    }
    ++number;
  }
  if (!lines.empty()) lister.sinks.out(lines);
}

// Says what stands in the way; true when nothing does.
bool Readable(Lister& lister, const PlainFileResult& result) {
  switch (result.problem) {
    case PlainFileProblem::kNone: return true;
    case PlainFileProblem::kUnreadable:
      lister.Say("cannot be read: " + result.reason, kListingUnreadable);
      break;
    case PlainFileProblem::kFolder:
      lister.Say("is a folder, not an info file", kListingUnreadable);
      break;
    case PlainFileProblem::kNotPlain:
      lister.Say("is not a plain file (a FIFO, a socket or a device): not read",
                 kListingUnreadable);
      break;
  }
  return false;
}

// Where the records end: before a run of end-of-file marks that reaches the
// end of the file, as the next run sees it.
bool FindDataEnd(Lister& lister, const PlainFile& file, int64_t* end) {
  const auto window = static_cast<int64_t>(formats::kEndMarkWindow);
  const int64_t tail_start = file.size > window ? file.size - window : 0;
  std::string tail;
  if (!Readable(lister, ReadPlainFileAt(file, tail_start,
                                        static_cast<size_t>(file.size - tail_start), &tail)))
    return false;
  *end = WritePosition(tail, tail_start + static_cast<int64_t>(tail.size()));
  return true;
}

void ListOpenFile(Lister& lister, const PlainFile& file) {
  int64_t end = 0;
  if (!FindDataEnd(lister, file, &end)) return;
  const auto whole = static_cast<size_t>(end) / formats::kRecordSize;
  const size_t torn = static_cast<size_t>(end) % formats::kRecordSize;
  const size_t last = lister.request.last;
  size_t next = last != 0 && last < whole ? whole - last : 0;
  while (next < whole) {
    const size_t count = std::min(kRecordsPerRead, whole - next);
    std::string bytes;
    if (!Readable(lister, ReadPlainFileAt(file, static_cast<int64_t>(next * formats::kRecordSize),
                                          count * formats::kRecordSize, &bytes)))
      return;
    ListRecords(lister, bytes, next + 1);
    if (bytes.size() < count * formats::kRecordSize) {
      lister.Say("grew shorter while it was read: it ends in record " +
                     std::to_string(next + bytes.size() / formats::kRecordSize + 1),
                 kListingDamaged);
      return;
    }
    next += count;
  }
  if (torn != 0)
    lister.Say("the last " + std::to_string(torn) + " bytes are no whole record (a record has " +
                   std::to_string(formats::kRecordSize) + "): not shown",
               kListingDamaged);
}

}  // namespace

DecodedRecord DecodeRecord(std::span<const Edition* const> editions, std::string_view record) {
  DecodedRecord decoded;
  const auto found = std::find_if(editions.begin(), editions.end(), [&](const Edition* edition) {
    return HasHeader(*edition, record);
  });
  if (found == editions.end()) return decoded;
  const Edition& edition = **found;
  decoded.edition = &edition;
  for (size_t i = 0; i < formats::kSlotCount; ++i)
    decoded.fields[i] = FieldOfSlot(edition, record, i);
  decoded.time = record.substr(formats::kTimeAt, formats::kTimeStampSize);
  decoded.date = DropTrailing(record.substr(formats::kDateAt, formats::kDateStampSize), " ");
  return decoded;
}

std::string ShownText(std::string_view bytes, ShownEncoding encoding) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    const bool quoting = byte == '\\' || byte == '"';
    if (!quoting && encoding == ShownEncoding::kUtf8) {
      shown += host::Cp437Glyph(byte);
    } else if (!quoting && byte >= 0x20 && byte < 0x7F) {
      shown.push_back(c);
    } else {
      AppendEscape(shown, byte);
    }
  }
  return shown;
}

std::string RecordLine(size_t number, const DecodedRecord& record, ShownEncoding encoding) {
  std::string line = std::to_string(number);
  line += ' ';
  line += record.edition->command;
  line += ' ';
  line += ShownText(record.time, encoding);
  line += ' ';
  line += ShownText(record.date, encoding);
  for (size_t i = 0; i < formats::kSlotCount; ++i) {
    line += ' ';
    line += SlotName(record.edition->slot_order[i]);
    line += " \"";
    line += ShownText(record.fields[i], encoding);
    line += '"';
  }
  line += '\n';
  return line;
}

int ListInfoFile(std::span<const Edition* const> editions, std::string_view program,
                 const ListingRequest& request, const ListingSinks& sinks) {
  Lister lister{editions, request, sinks, std::string(program) + ": " + request.shown_name + ": "};
  PlainFile file;
  if (!Readable(lister, OpenPlainFile(request.host_path, &file))) return lister.status;
  ListOpenFile(lister, file);
  ClosePlainFile(file);
  return lister.status;
}
