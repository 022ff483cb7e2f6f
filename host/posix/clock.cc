#include "host/clock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "host/bump_region.h"
#include "host/time_zone.h"

namespace host {
namespace {

// Larger than any zone file of the time zone database.
constexpr size_t kZoneFileBuffer = 16384;

// Zone files read with one open, one read and one close, where the C
// library reads them through stdio. A file gives all it has to one read, so
// a read that comes back short of the buffer has reached the end; one that
// fills it is a larger file, which is mapped whole instead.
class OneReadZoneFiles final : public ZoneFiles {
 public:
  OneReadZoneFiles() = default;
  OneReadZoneFiles(const OneReadZoneFiles&) = delete;
  OneReadZoneFiles& operator=(const OneReadZoneFiles&) = delete;
  ~OneReadZoneFiles() {
    Unmap();
    if (!elsewhere_) GiveBack(ProgramBlock(), bytes_, kZoneFileBuffer);
  }

  std::optional<std::string_view> Read(const std::string& path) override {
    Unmap();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ssize_t got = 0;
    do {
      got = read(fd, bytes_, kZoneFileBuffer);
    } while (got < 0 && errno == EINTR);
    std::optional<std::string_view> read_whole;
    if (got >= 0 && static_cast<size_t>(got) < kZoneFileBuffer) {
      read_whole = std::string_view(bytes_, static_cast<size_t>(got));
    } else if (got >= 0) {
      read_whole = MapWhole(fd);
    }
    close(fd);
    return read_whole;
  }

 private:
  char* TakeZoneBuffer() {
    if (void* piece = TakeFrom(ProgramBlock(), kZoneFileBuffer)) return static_cast<char*>(piece);
    elsewhere_ = std::make_unique_for_overwrite<char[]>(kZoneFileBuffer);
    return elsewhere_.get();
  }

  std::optional<std::string_view> MapWhole(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size <= 0) return std::nullopt;
    const auto size = static_cast<size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return std::nullopt;
    mapped_ = mapped;
    mapped_size_ = size;
    return std::string_view(static_cast<const char*>(mapped), size);
  }

  void Unmap() {
    if (mapped_ != nullptr) munmap(mapped_, mapped_size_);
    mapped_ = nullptr;
  }

  // Not on the stack, which it would take four pages deeper than a run
  // goes otherwise, but the latest piece of the programs' block: a read
  // touches only what the file fills, and the room is given back after.
  std::unique_ptr<char[]> elsewhere_;  // when the block has no room
  char* bytes_ = TakeZoneBuffer();
  void* mapped_ = nullptr;
  size_t mapped_size_ = 0;
};

void FromCivil(const CivilTime& civil, LocalTime* local) {
  local->year = static_cast<int>(civil.year);
  local->month = civil.month;
  local->day = civil.day;
  local->hour = civil.hour;
  local->minute = civil.minute;
  local->second = std::min(civil.second, 59);  // a leap second
}

}  // namespace

LocalTime ReadLocalTime() {
  LocalTime local;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return local;
  const int64_t seconds = now.tv_sec;
  // Without TZ the zone is /etc/localtime or UTC: no folder, no check.
  const char* tz = getenv("TZ");
  const ZoneSetting setting{tz, tz != nullptr ? getenv("TZDIR") : nullptr,
                            tz != nullptr && getauxval(AT_SECURE) != 0};
  OneReadZoneFiles files;
  FromCivil(LocalCivilTime(seconds, ZoneTimeAt(setting, seconds, files)), &local);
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
