// Arbitrary TZ values and zone file bytes through the zone reader: the
// zone file, TZ read as a POSIX TZ string, the default rules file.
//
// Input: eight bytes of the UTC second (big-endian, kept to +-2^40), one
// byte saying which files can be read (bit 0: the zone TZ names, bit 1:
// the default rules file), TZ up to the first NUL, then the bytes every
// readable file holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "host/time_zone.h"

namespace {

using fuzz::Require;

constexpr size_t kHeaderBytes = 9;
constexpr int64_t kSecondsRange = int64_t{1} << 40;
// 24:59:59, and an hour more for a daylight offset left out.
constexpr int64_t kLongestTzStringOffset = 24 * 3600 + 59 * 60 + 59 + 3600;

// The files the reader asks for: the zone first, then at most the default
// rules file.
class FuzzFiles final : public host::ZoneFiles {
 public:
  FuzzFiles(std::string_view bytes, uint8_t readable) : bytes_(bytes), readable_(readable) {}

  std::optional<std::string_view> Read(const std::string& path) override {
    ++reads_;
    const bool rules_file = path.ends_with("/posixrules");
    rules_file_read_ = rules_file_read_ || rules_file;
    if ((readable_ & (rules_file ? 2U : 1U)) == 0) return std::nullopt;
    return bytes_;
  }

  int reads() const { return reads_; }
  bool rules_file_read() const { return rules_file_read_; }

 private:
  std::string_view bytes_;
  uint8_t readable_;
  int reads_ = 0;
  bool rules_file_read_ = false;
};

void CheckCivil(const host::CivilTime& civil, std::string_view input) {
  Require(civil.month >= 1 && civil.month <= 12, "a month of 1 to 12", input);
  Require(civil.day >= 1 && civil.day <= 31, "a day of 1 to 31", input);
  Require(civil.hour >= 0 && civil.hour <= 23, "an hour of 0 to 23", input);
  Require(civil.minute >= 0 && civil.minute <= 59, "a minute of 0 to 59", input);
  Require(civil.second >= 0, "a second of 0 or more", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  uint64_t raw = 0;
  for (size_t i = 0; i < 8; ++i) raw = raw << 8U | data[i];
  const int64_t utc_seconds = static_cast<int64_t>(raw % (2 * kSecondsRange)) - kSecondsRange;
  const uint8_t readable = data[8];
  const std::string_view rest = input.substr(kHeaderBytes);
  const size_t tz_end = rest.find('\0');
  const std::string tz(rest.substr(0, tz_end));
  const std::string_view file = tz_end == std::string_view::npos ? "" : rest.substr(tz_end + 1);

  const host::ZoneSetting setting{tz.c_str(), nullptr, false};
  FuzzFiles files(file, readable);
  const host::ZoneTime time = host::ZoneTimeAt(setting, utc_seconds, files);
  Require(files.reads() <= 2, "at most the zone and the default rules file read", input);
  CheckCivil(host::LocalCivilTime(utc_seconds, time), input);
  if (readable == 0) {
    Require(time.offset >= -kLongestTzStringOffset && time.offset <= kLongestTzStringOffset,
            "a TZ string's offset within 25:59:59", input);
    Require(time.leap_correction == 0 && time.leap_hit == 0, "no leap seconds without a file",
            input);
  }
  // A zone file that loads gives its own table's time, unless its footer
  // sent the reader on to the default rules file.
  const auto zone = host::ReadZone(file);
  if ((readable & 1U) != 0 && zone && !host::ZoneFilePath(setting).empty() &&
      !files.rules_file_read()) {
    const host::ZoneTime alone = host::ZoneTimeIn(*zone, utc_seconds);
    Require(alone.offset == time.offset && alone.leap_correction == time.leap_correction &&
                alone.leap_hit == time.leap_hit,
            "the zone file's own time", input);
  }
  return 0;
}
