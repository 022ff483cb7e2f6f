#pragma once
// What DOS names are made of, for the name rules and the host lookup alike:
// ASCII case, the path separators and the device names.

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

#ifdef _WIN32
// The console's two halves and the system's own ports.
inline constexpr DosDevice kDosDevices[] = {
    {"CONS", "CONOUT$"},     {"SCRN", "CONOUT$"},     {"KYBD", "CONIN$"},
    {"COM1", "\\\\.\\COM1"}, {"COM2", "\\\\.\\COM2"}, {"LPT1", "\\\\.\\LPT1"},
    {"LPT2", "\\\\.\\LPT2"}, {"LPT3", "\\\\.\\LPT3"}, {"PIPE", nullptr},
};
#else
inline constexpr DosDevice kDosDevices[] = {
    {"CONS", "/dev/tty"},   {"SCRN", "/dev/tty"},   {"KYBD", "/dev/tty"},
    {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"LPT1", "/dev/lp0"},
    {"LPT2", "/dev/lp1"},   {"LPT3", "/dev/lp2"},   {"PIPE", nullptr},
};
#endif

/// The device a path names (its four-letter name in any case, then ':'),
/// or null.
constexpr const DosDevice* FindDosDevice(std::string_view path) {
  if (path.size() < 5 || path[4] != ':') return nullptr;
  for (const DosDevice& device : kDosDevices) {
    if (EqualIgnoringAsciiCase(path.substr(0, 4), device.name)) return &device;
  }
  return nullptr;
}

}  // namespace host
