#pragma once
// The Linux side of a run: one line on standard error for each failure
// report, saying what the run was doing, with which board file, where that
// is on the host and why the host refused; and the notes of a run that
// wrote its record but not the way the sysop most likely meant.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/file_system.h"
#include "system/drives.h"
#include "system/edition.h"
#include "system/errors.h"
#include "system/lookup.h"
#include "system/result.h"

/// `bytes` made safe to show on a terminal: every byte that is not
/// printable ASCII becomes \xNN, and so does a backslash unless
/// `keep_backslash` (for DOS paths, whose separator it is).
std::string Printable(std::string_view bytes, bool keep_backslash = false);

/// A board file as the run finds it, kept by the run so that a failure can
/// point at it. Filled in place as the file is found; only read when
/// something goes wrong or is worth a note.
struct BoardFile {
  const DriveMap* drives = nullptr;
  std::string_view variable;  // "MAX" or "MCMAIL"
  std::string_view value;     // its value
  std::string_view task;      // the task number
  std::string composed;       // the path composed from the variable
  bool unset = false;         // the variable is unset or empty
  std::string resolved;       // the full DOS path, once resolved
  Located located;            // where it is on the host, or where the lookup stopped
};

/// What the step at `site` does, in words ("reading the last-user file").
std::string_view StepWords(FailSite site);

/// The line on standard error for the report of `failure`: the step, the
/// board file it names and where that led on the host, and the reason.
[[gnu::cold]] std::string FailureLine(const Edition& edition, const Failure& failure);

/// The note for a last-user file the run had to create: the record it
/// writes has an empty caller. Says why that may be.
[[gnu::cold]] std::string CreatedNote(const Edition& edition, const BoardFile& file);

/// Why the caller a last-user file gave is blank.
enum class BlankCaller {
  kEmptyFile,    // no byte at all
  kShortFile,    // fewer bytes than a caller's name
  kBlankFields,  // every field only spaces and NULs
};

/// What a run found that gave its record an empty caller: why, and the
/// file's size (a device's or a stream's: the bytes it gave).
struct BlankRead {
  BlankCaller why = BlankCaller::kEmptyFile;
  int64_t size = 0;
  bool plain = true;  // a plain file, not a device or a stream
};

/// The note for a last-user file that was there but gave a blank caller:
/// the record it writes has an empty caller. Says why that may be.
[[gnu::cold]] std::string BlankNote(const Edition& edition, const BoardFile& file,
                                    const BlankRead& blank);

/// The note for an info file that a run killed while it wrote had left
/// ending in part of a record: it was cut back from `had` to `now` bytes
/// before this run's record.
[[gnu::cold]] std::string TornNote(const Edition& edition, const BoardFile& file, int64_t had,
                                   int64_t now);

/// The note for a local time zone that could not be loaded: the record's
/// time and date are UTC.
[[gnu::cold]] std::string ZoneNote(const Edition& edition, const host::ZoneLoad& zone);

/// The note for a board file found through an unset variable: it was
/// looked for in the root of the current drive.
[[gnu::cold]] std::string UnsetNote(const Edition& edition, const BoardFile& file);

/// A board file as the lines name it: its DOS path, then the variable and
/// the drive in brackets ("C:\MAX\LASTUS01.BBS (MAX=C:\MAX, drive C: = /srv
/// by CALLINK_DRIVE_C)"), made printable.
std::string BoardFileNaming(const BoardFile& file);
