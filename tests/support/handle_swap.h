#pragma once
// Standard handles swapped for a test's own descriptors, so that the code
// that reads standard input or writes standard output can be driven.

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

/// Moves a descriptor above the standard ones, so that a closed standard
/// handle (as under CI) is never taken by it.
inline int High(int fd) {
  if (fd < 0) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

/// Puts `fd` in place of a standard handle for one scope.
class HandleSwap {
 public:
  HandleSwap(int standard, int fd) : standard_(standard) {
    saved_ = fcntl(standard, F_DUPFD_CLOEXEC, 10);  // -1: it was closed
    dup2(fd, standard);
  }
  ~HandleSwap() {
    if (saved_ >= 0) {
      dup2(saved_, standard_);
      close(saved_);
    } else {
      close(standard_);
    }
  }
  HandleSwap(const HandleSwap&) = delete;
  HandleSwap& operator=(const HandleSwap&) = delete;

 private:
  int standard_;
  int saved_;
};

}  // namespace test_support
