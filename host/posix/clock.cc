#include "host/clock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "host/process.h"

namespace host {

namespace {

// Where the C library reads the zone from when TZ is unset, and the folder
// of the zone files TZ names by a relative name.
constexpr const char* kSystemZoneFile = "/etc/localtime";
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";
constexpr char kZoneFileMagic[] = {'T', 'Z', 'i', 'f'};

// The zone file a TZ value names ("Asia/Kathmandu", ":/path"), or the
// system's when TZ is unset.
std::string ZoneFileOf(const char* tz) {
  if (tz == nullptr) return kSystemZoneFile;
  std::string_view name = tz;
  if (name.starts_with(':')) name.remove_prefix(1);
  if (name.starts_with('/')) return std::string(name);
  const char* folder = getenv("TZDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : kZoneFolder;
  path += '/';
  path += name;
  return path;
}

// A TZ rule has an offset ("EST5EDT", "<+0545>-5:45"); a name without one
// that is no zone file either ("Asia/Katmandoo") is none.
bool IsTzRule(std::string_view tz) {
  return tz.find_first_of("0123456789") != std::string_view::npos;
}

// Why the zone file at `path` is none the C library can read, or empty:
// it is opened without waiting, so that a FIFO there never stalls the run.
std::string ZoneFileProblem(const std::string& path, int* open_error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *open_error = errno;
    return OsErrorText(errno);
  }
  struct stat status;
  std::string problem;
  char magic[sizeof kZoneFileMagic];
  if (fstat(fd, &status) != 0) {
    problem = OsErrorText(errno);
  } else if (S_ISDIR(status.st_mode)) {
    problem = "a folder, not a zone file";
  } else if (!S_ISREG(status.st_mode)) {
    problem = "not a zone file (a FIFO, a socket or a device)";
  } else if (read(fd, magic, sizeof magic) != static_cast<ssize_t>(sizeof magic) ||
             !std::equal(magic, magic + sizeof magic, kZoneFileMagic)) {
    problem = "not a zone file";
  }
  close(fd);
  return problem;
}

}  // namespace

ZoneLoad LoadTimeZone() {
  const char* tz = getenv("TZ");
  ZoneLoad load;
  // An empty TZ is UTC by its own rule.
  if (tz != nullptr && (*tz == '\0' || std::string_view(tz) == ":")) {
    tzset();
    return load;
  }
  const std::string file = ZoneFileOf(tz);
  load.source = tz != nullptr ? std::string("TZ=") + tz : file;
  int open_error = 0;
  load.reason = ZoneFileProblem(file, &open_error);
  // No file by that name: TZ may be a rule, and a system without its zone
  // file keeps UTC by its own choice.
  if (open_error == ENOENT && (tz == nullptr || IsTzRule(tz))) load.reason.clear();
  if (open_error == ENOENT && tz != nullptr && !IsTzRule(tz))
    load.reason = "no such zone file, and no TZ rule";
  load.loaded = load.reason.empty();
  // The C library is kept from reading what was refused (it would wait on
  // a FIFO): UTC, said by the caller.
  if (!load.loaded) setenv("TZ", "UTC0", 1);
  tzset();
  return load;
}

LocalTime ReadLocalTime() {
  LocalTime local;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return local;
  tm parts{};
  if (localtime_r(&now.tv_sec, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec < 60 ? parts.tm_sec : 59;  // a leap second
  local.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return local;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace host
