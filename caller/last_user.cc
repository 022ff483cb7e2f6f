#include "caller/last_user.h"

#include "host/files.h"
#include "host/process.h"
#include "system/failure.h"
#include "system/files.h"
#include "system/formats.h"

namespace {

bool Refused(host::Fault fault) {
  return fault == host::Fault::kAccessDenied || fault == host::Fault::kWriteProtected ||
         fault == host::Fault::kLocked;
}

// Read-write first; refused, then write-only, then read-only. A file the
// BBS keeps read-only is read all the same.
int OpenForReading(const host::Located& located) {
  host::Opened opened = OpenOrCreate(located, FailSite::kCreateLastUser);
  for (host::Access access : {host::Access::kWriteOnly, host::Access::kReadOnly}) {
    if (!Refused(opened.fault)) break;
    BreakCheck();
    opened = host::OpenHostFile(located.host_path, access);
  }
  if (opened.fault == host::Fault::kNone) return opened.handle;
  Fail(ErrorNumberFor(opened.fault, FileOp::kOpen), FailSite::kOpenLastUser);
}

std::string ReadField(int handle, size_t width) {
  BreakCheck();
  std::string bytes;
  const host::Fault fault = host::ReadSome(handle, width, &bytes);
  if (fault != host::Fault::kNone)
    Fail(ErrorNumberFor(fault, FileOp::kRead), FailSite::kReadLastUser);
  return bytes;
}

}  // namespace

std::string LastUserPath(std::span<const std::string_view> environment,
                         std::string_view task_number) {
  std::string path = host::EnvironmentValue(environment, formats::kLastUserDirVariable);
  path += formats::kLastUserStem;
  path += task_number;
  path += formats::kLastUserExtension;
  return path;
}

CallerFields ReadCallerFields(const Edition& edition, std::span<const std::string_view> environment,
                              std::string_view task_number) {
  const host::Located located = FindDosFile(
      edition, environment, LastUserPath(environment, task_number), FailSite::kResolveLastUser);
  BreakCheck();
  OpenFile& file = TrackOpenFile(OpenForReading(located));
  CallerFields fields;
  fields.name = ReadField(file.handle, formats::kNameWidth);
  fields.city = ReadField(file.handle, formats::kCityWidth);
  fields.alias = ReadField(file.handle, formats::kAliasWidth);
  fields.phone = ReadField(file.handle, formats::kPhoneWidth);
  BreakCheck();
  CloseOpenFile(file);
  return fields;
}
