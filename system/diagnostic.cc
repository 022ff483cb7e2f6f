#include "system/diagnostic.h"

#include "host/process.h"
#include "system/formats.h"

// A line feed becomes \x0A, so a path or value holding one cannot split a report in two. The cast
// to unsigned matters where char is signed: a byte from 0x80 up would be negative and index kHex
// out of range.
std::string Printable(std::string_view bytes, bool keep_backslash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && (byte != '\\' || keep_backslash)) {
      shown.push_back(c);
    } else {
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 0x0F]);
    }
  }
  return shown;
}

std::string_view StepWords(FailSite site) {
  for (const SiteStep& step : kSiteSteps) {
    if (step.site == site) return step.words;
  }
  // A site with no entry in kSiteSteps still gets a word, so the report line stays readable.
  return "running";
}

namespace {

std::string Shown(std::string_view bytes) { return Printable(bytes, true); }

// A host path as the sysop writes it on this system.
std::string HostShown(std::string_view path) { return Shown(host::HostPathText(path)); }

bool StartsWithDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// The resolved path decides first, then the composed one, then the current drive. The composed
// path has the letter as the variable spelled it, so c: is raised to C to match the names of the
// CALLINK_DRIVE_ variables.
char DriveOf(const BoardFile& file) {
  if (StartsWithDrive(file.resolved)) return file.resolved[0];
  if (StartsWithDrive(file.composed)) {
    const char letter = file.composed[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
  return CurrentDrive(*file.drives);
}

// "drive C: = /srv/bbs by CALLINK_DRIVE_C", "drive C: = / by default".
std::string DriveText(const BoardFile& file) {
  const char drive = DriveOf(file);
  std::string text = "drive ";
  text += drive;
  text += ':';
  const DriveMapping mapping = DriveMappingOf(*file.drives, drive);
  if (!mapping.known) return text + " not mapped (no CALLINK_DRIVE_" + drive + ")";
  text += " = " + HostShown(mapping.directory);
  text += mapping.mapped ? std::string(" by CALLINK_DRIVE_") + drive : " by default";
  return text;
}

// "MAX=C:\MAX", or "MAX unset".
std::string VariableText(const BoardFile& file) {
  const std::string_view value = file.value;
  if (value.empty()) return std::string(file.variable) + " unset";
  return std::string(file.variable) + "=" + Shown(value);
}

// A name longer than 8 bytes gets a dot after its 8th byte: a folder name
// that did is named, so the sysop sees what it became.
bool GotDotAfterEighth(std::string_view name) {
  return name.size() > 8 && name[8] == '.' && name.find('.') == 8;
}

// The first component of the composed path with more than 8 bytes before
// its dot, for a name the DOS rules refuse; empty when there is none.
std::string_view LongComponent(std::string_view path) {
  // Both separators split the path. In C:\BBSFILES1\X the components are C:, then BBSFILES1, whose
  // 9 bytes make it the answer. The loop allows start to equal the size, since a path ending in a
  // separator has an empty last component. The view returned points into the caller's path.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component.substr(0, component.find('.')).size() > 8) return component;
    start = end + 1;
  }
  return {};
}

// A Linux path in the variable is a DOS path without a drive letter: with
// the drive mapped it is looked for below the drive's folder. The hint
// says what to write instead.
std::string LinuxPathHint(const BoardFile& file) {
  const std::string_view value = file.value;
  if (value.empty() || value[0] != '/') return {};
  const char drive = DriveOf(file);
  const DriveMapping mapping = DriveMappingOf(*file.drives, drive);
  if (!mapping.mapped) return {};
  std::string hint = " (a path with no drive letter is taken below the drive's folder: ";
  std::string folder = mapping.directory;
  // The closing slash makes the match end at a folder boundary: /srv/bbs must not match
  // /srv/bbs2/max. With it, /srv/bbs/max on drive C leaves max and the hint says C:\max.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (value.starts_with(folder)) {
    std::string dos = std::string(1, drive) + ":\\" + std::string(value.substr(folder.size()));
    for (char& byte : dos) {
      if (byte == '/') byte = '\\';
    }
    return hint + "write " + std::string(file.variable) + "=" + Shown(dos) + ")";
  }
  return hint + "write it as a DOS path, or leave CALLINK_DRIVE_" + drive + " unset)";
}

// How a folder whose name is too long for DOS is reached all the same.
constexpr std::string_view kLongFolderFix =
    ": map a drive to the folder with CALLINK_DRIVE_<letter>, or on Windows write its short "
    "8.3 name";

// A lookup that stopped in a drive's folder that is not there: the drive's
// mapping is at fault, not the path below it. Empty when it is another stop.
std::string MissingDriveFolder(const BoardFile& file) {
  const char drive = DriveOf(file);
  const DriveMapping mapping = DriveMappingOf(*file.drives, drive);
  if (!mapping.mapped || file.located.host_path != mapping.directory) return {};
  const host::EntryStatus status = host::Files().PathStatus(mapping.directory);
  std::string text = std::string("CALLINK_DRIVE_") + drive + "=" + HostShown(mapping.directory);
  if (status.fault == host::Fault::kFileMissing || status.fault == host::Fault::kPathMissing)
    return text + ": no such folder";
  if (status.fault == host::Fault::kNone && status.type != host::EntryType::kDirectory)
    return text + ": not a folder";
  return {};
}

// Where the path led on the host, or where it stopped.
std::string WhereText(const BoardFile& file, int error_number) {
  if (file.resolved.empty() && error_number == errors::kDeviceUnavailable)
    return "the drive's current directory cannot be read";
  if (file.resolved.empty()) {
    std::string text = "not a DOS file name";
    const std::string_view long_name = LongComponent(file.composed);
    if (!long_name.empty()) {
      text += " (" + Shown(long_name) + " has more than 8 bytes before its dot";
      // The program's own file name is never long: a long name is a folder's.
      if (long_name.end() < file.composed.data() + file.composed.size())
        text += std::string(kLongFolderFix);
      text += ")";
    }
    return text;
  }
  const Located& located = file.located;
  if (!located.stopped_at.empty()) {
    if (std::string drive = MissingDriveFolder(file); !drive.empty()) return drive;
    std::string text =
        "stopped at " + Shown(located.stopped_at) + " in " + HostShown(located.host_path);
    if (GotDotAfterEighth(located.stopped_at))
      text +=
          " (a DOS name has at most 8 bytes before its dot, so a longer folder name gets one "
          "after its 8th byte" +
          std::string(kLongFolderFix) + ")";
    return text + LinuxPathHint(file);
  }
  if (located.host_path.empty()) return "not found on the host";
  return "host path " + HostShown(located.host_path);
}

// Why: how long the lock was waited for, or what the host said when it
// refused the call that failed.
std::string ReasonText(const Failure& failure) {
  if (failure.lock_waited_ms >= 0) {
    const int tenths = (failure.lock_waited_ms + 50) / 100;
    std::string text = "another process held its lock for " + std::to_string(tenths / 10) + "." +
                       std::to_string(tenths % 10) + " s; gave up";
    if (failure.file != nullptr)
      text += ", the record of task " + Shown(failure.file->task) + " was not written";
    return text;
  }
  const host::Refusal& refusal = failure.refusal;
  if (refusal.fault == host::Fault::kShortWrite) return "the disk took fewer bytes than written";
  if (refusal.fault == host::Fault::kForeignLink)
    return "a symbolic link that belongs to neither this user nor root";
  if (refusal.fault == host::Fault::kForeignHardLink)
    return "a hard link whose owner is not the folder's owner";
  if (refusal.os_error == 0) return {};
  return host::OsErrorText(refusal.os_error);
}

// The offset as a report shows it: four upper-case hexadecimal digits.
std::string SiteOffset(FailSite site) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto offset = static_cast<unsigned>(site);
  std::string digits;
  // Takes the low 16 bits from the top digit down, keeping leading zeros: 0x1A3 gives 01A3.
  for (int shift = 12; shift >= 0; shift -= 4) digits.push_back(kHex[(offset >> shift) & 0x0F]);
  return digits;
}

std::string DosPath(const BoardFile& file) {
  return Shown(file.resolved.empty() ? file.composed : file.resolved);
}

}  // namespace

std::string FailureLine(const Edition& edition, const Failure& failure) {
  std::string line = std::string(edition.command) + ": " + std::string(StepWords(failure.site));
  if (const BoardFile* file = failure.file) {
    line += " " + DosPath(*file) + ": " + WhereText(*file, failure.error) + " (" +
            VariableText(*file) + ", " + DriveText(*file) + ")";
  }
  const std::string reason = ReasonText(failure);
  if (!reason.empty()) line += ": " + reason;
  line += " [error " + std::to_string(failure.error) + " at " + SiteOffset(failure.site) + "]\n";
  return line;
}

namespace {

// Why a last-user file may give no caller: the variable unset, a task
// number the BBS never names its files with, or else `otherwise`.
std::string BlankCause(const BoardFile& file, std::string_view otherwise) {
  if (file.unset) {
    return " (" + std::string(file.variable) + " unset, so the root of " + DriveText(file) +
           " was used)";
  }
  if (file.task.size() == 1) {
    return " (the task number " + Shown(file.task) +
           " has one character where the BBS names its files with two, as 0" + Shown(file.task) +
           ")";
  }
  return " (" + std::string(otherwise) + ", or the BBS writes elsewhere than " +
         VariableText(file) + ")";
}

std::string BlankSize(const BlankRead& blank) {
  const std::string bytes = std::to_string(blank.size) + (blank.size == 1 ? " byte" : " bytes");
  std::string held = (blank.plain ? "holds " : "gave ") + bytes;
  switch (blank.why) {
    case BlankCaller::kEmptyFile: return blank.plain ? "is empty (0 bytes)" : "gave no bytes";
    case BlankCaller::kShortFile:
      return held + ", fewer than the " + std::to_string(formats::kNameWidth) +
             " of a caller's name";
    case BlankCaller::kBlankFields: return held + ", every caller field blank";
  }
  return held;
}

}  // namespace

std::string CreatedNote(const Edition& edition, const BoardFile& file) {
  return std::string(edition.command) + ": created the missing last-user file " + DosPath(file) +
         " as " + HostShown(file.located.host_path) + "; the record of task " + Shown(file.task) +
         " has an empty caller" + BlankCause(file, "no call on this task yet") + "\n";
}

std::string BlankNote(const Edition& edition, const BoardFile& file, const BlankRead& blank) {
  const std::string_view otherwise = blank.why == BlankCaller::kEmptyFile && blank.plain
                                         ? "empty since it was created: no call on this task yet"
                                         : "not a caller the BBS wrote";
  // A short file may hold the start of a name: the record has what it holds.
  const std::string_view caller =
      blank.why == BlankCaller::kShortFile ? " has no whole caller" : " has an empty caller";
  return std::string(edition.command) + ": the last-user file " + DosPath(file) + " (" +
         HostShown(file.located.host_path) + ") " + BlankSize(blank) + "; the record of task " +
         Shown(file.task) + std::string(caller) + BlankCause(file, otherwise) + "\n";
}

std::string UnsetNote(const Edition& edition, const BoardFile& file) {
  return std::string(edition.command) + ": " + std::string(file.variable) +
         " unset, so the root of " + DriveText(file) + " was used: " + DosPath(file) + " is " +
         HostShown(file.located.host_path) + "\n";
}

std::string TornNote(const Edition& edition, const BoardFile& file, int64_t had, int64_t now) {
  return std::string(edition.command) + ": the info file " + DosPath(file) + " (" +
         HostShown(file.located.host_path) + ") ended in " + std::to_string(had - now) +
         " bytes of a record that a run killed while writing it left; cut back from " +
         std::to_string(had) + " to " + std::to_string(now) + " bytes before this record\n";
}

std::string ZoneNote(const Edition& edition, const host::ZoneLoad& zone) {
  return std::string(edition.command) + ": the local time zone " + Shown(zone.source) +
         " could not be loaded (" + Shown(zone.reason) + "); the record's time and date are UTC\n";
}

std::string BoardFileNaming(const BoardFile& file) {
  return DosPath(file) + " (" + VariableText(file) + ", " + DriveText(file) + ")";
}
