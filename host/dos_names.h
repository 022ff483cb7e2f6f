#pragma once
// What DOS names are made of, for the name rules and the host lookup alike:
// ASCII case, the path separators and the device names.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

/// 'a' to 'z' in capitals; every other byte (CP437 letters among them) as
/// it is.
constexpr char ToUpperAscii(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

/// The text with its ASCII letters in capitals.
inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) byte = ToUpperAscii(byte);
  return upper;
}

/// Whether two texts are equal once their ASCII letters are in capitals.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

/// '\' and '/' both separate the components of a DOS path.
constexpr bool IsDosSeparator(char byte) { return byte == '\\' || byte == '/'; }

/// A DOS device and the host device that stands for it.
struct DosDevice {
  std::string_view name;
  const char* host_path;  // null: not available on this host
};

/// The DOS devices (KYBD, SCRN, CONS, COM1, COM2, LPT1 to LPT3, PIPE), each
/// with the device of this host that stands for it: each host's table is in
/// its own folder (host/posix/dos_devices.cc, host/windows/dos_devices.cc).
inline constexpr std::size_t kDosDeviceCount = 9;
extern const std::array<DosDevice, kDosDeviceCount> kDosDevices;

/// The device a path names (its four-letter name in any case, then ':'),
/// or null.
inline const DosDevice* FindDosDevice(std::string_view path) {
  if (path.size() < 5 || path[4] != ':') return nullptr;
  for (const DosDevice& device : kDosDevices) {
    if (EqualIgnoringAsciiCase(path.substr(0, 4), device.name)) return &device;
  }
  return nullptr;
}

}  // namespace host
