#include "system/plain_file.h"

#include "host/process.h"

namespace {

PlainFileResult Refused(const host::Refusal& refusal) {
  return {PlainFileProblem::kUnreadable,
          refusal.os_error != 0 ? host::OsErrorText(refusal.os_error) : "refused"};
}

}  // namespace

PlainFileResult OpenPlainFile(const std::string& host_path, PlainFile* file) {
  host::FileSystem& files = host::Files();
  const host::EntryStatus entry = files.PathStatus(host_path);
  if (entry.fault != host::Fault::kNone) return Refused({entry.fault, entry.os_error});
  if (entry.type == host::EntryType::kDirectory) return {PlainFileProblem::kFolder, {}};
  if (entry.type != host::EntryType::kRegular) return {PlainFileProblem::kNotPlain, {}};
  const host::Opened opened = files.OpenHostFile(
      host_path, host::Access::kReadOnly, host::FileKind::kPlain, true, host::Sharing::kDenyNone);
  if (opened.fault != host::Fault::kNone) return Refused({opened.fault, opened.os_error});
  host::FileStatus status;
  if (const host::Refusal refusal = files.StatusOf(opened.handle, &status);
      refusal.fault != host::Fault::kNone) {
    files.CloseHandle(opened.handle);
    return Refused(refusal);
  }
  *file = {opened.handle, status.size};
  return {};
}

PlainFileResult ReadPlainFileAt(const PlainFile& file, int64_t offset, size_t count,
                                std::string* bytes) {
  const host::Refusal refusal = host::Files().ReadAt(file.handle, offset, count, bytes);
  if (refusal.fault != host::Fault::kNone) return Refused(refusal);
  return {};
}

void ClosePlainFile(PlainFile& file) {
  if (file.handle >= 0) host::Files().CloseHandle(file.handle);
  file = PlainFile{};
}
