#pragma once
// Windows handles as the ints the seam passes around. A kernel handle has
// 32 significant bits, sign-extended, even in a 64-bit process (so that
// 32- and 64-bit processes can share them), and INVALID_HANDLE_VALUE is -1:
// the int holds the handle whole.

#include <windows.h>

namespace host {

inline int HandleNumber(HANDLE handle) { return static_cast<int>(HandleToLong(handle)); }

inline HANDLE FromHandleNumber(int number) { return LongToHandle(number); }

}  // namespace host
