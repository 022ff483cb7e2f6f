#include <windows.h>

#include "host/windows/files.h"

namespace host {

namespace {

constexpr UINT kDosCodePage = 437;

}  // namespace

std::wstring WidePath(std::string_view path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(kDosCodePage, 0, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kDosCodePage, 0, path.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowPath(std::wstring_view path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int length =
      WideCharToMultiByte(kDosCodePage, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(kDosCodePage, 0, path.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string HostFormOfFinalPath(std::string_view final_path) {
  constexpr std::string_view kLocal = "\\\\?\\";
  constexpr std::string_view kNetwork = "\\\\?\\UNC\\";
  std::string path;
  if (final_path.starts_with(kNetwork)) {
    path = "\\\\";
    path += final_path.substr(kNetwork.size());
  } else if (final_path.starts_with(kLocal)) {
    path = final_path.substr(kLocal.size());
  } else {
    path = final_path;
  }
  for (char& byte : path) {
    if (byte == '\\') byte = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && path[0] >= 'a' && path[0] <= 'z')
    path[0] = static_cast<char>(path[0] - 'a' + 'A');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace host
