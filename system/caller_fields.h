#pragma once
// The four caller fields of the last caller, as byte strings.

#include <algorithm>
#include <string>
#include <string_view>

struct CallerFields {
  std::string name;
  std::string city;
  std::string alias;
  std::string phone;
};

/// The bytes up to the last one that is not a NUL: a field without the NUL
/// bytes the last-user file pads it with.
inline std::string_view WithoutNulPadding(std::string_view bytes) {
  const auto last =
      std::find_if(bytes.rbegin(), bytes.rend(), [](char byte) { return byte != '\0'; });
  return bytes.substr(0, static_cast<size_t>(bytes.rend() - last));
}
