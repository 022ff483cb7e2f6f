#include "host/file_system.h"

#include "host/clock.h"
#include "host/files.h"

namespace host {
namespace {

// The POSIX file operations of host/files.h behind the seam.
class PosixFileSystem final : public FileSystem {
 public:
  char CurrentDrive(std::span<const std::string_view> environment) override {
    return host::CurrentDrive(environment);
  }
  bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                        std::string* directory) override {
    return host::CurrentDirectory(environment, drive, directory);
  }
  Located LocateDosPath(std::span<const std::string_view> environment,
                        std::string_view dos_path) override {
    return host::LocateDosPath(environment, dos_path);
  }
  Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind) override {
    return host::OpenHostFile(host_path, access, kind);
  }
  Fault CreateHostFile(const std::string& host_path) override {
    return host::CreateHostFile(host_path);
  }
  Fault LockWholeFile(int handle) override { return host::LockWholeFile(handle); }
  Fault ReadSome(int handle, size_t count, std::string* bytes) override {
    return host::ReadSome(handle, count, bytes);
  }
  bool WaitReadable(int handle, int timeout_ms) override {
    return host::WaitReadable(handle, timeout_ms);
  }
  Fault StatusOf(int handle, FileStatus* status) override { return host::StatusOf(handle, status); }
  bool PathNames(const std::string& host_path, const FileStatus& status) override {
    return host::PathNames(host_path, status);
  }
  Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) override {
    return host::ReadAt(handle, offset, count, bytes);
  }
  Fault WriteAt(int handle, int64_t offset, std::string_view bytes) override {
    return host::WriteAt(handle, offset, bytes);
  }
  Fault Truncate(int handle, int64_t size) override { return host::Truncate(handle, size); }
  Fault CloseHandle(int handle) override { return host::CloseHandle(handle); }
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
};

PosixFileSystem g_posix;
FileSystem* g_installed = nullptr;

}  // namespace

FileSystem& Files() { return g_installed != nullptr ? *g_installed : g_posix; }

void SetFiles(FileSystem* files) { g_installed = files; }

}  // namespace host
