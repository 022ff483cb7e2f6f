#pragma once
// The printer the German edition echoes screen output to.

#include <string>
#include <string_view>

namespace host {

/// The printer of a run: a host path (empty: the default device,
/// /dev/lp0), opened on first use and kept open.
struct Printer {
  std::string path;
  int handle = -1;
  bool tried = false;  // the open was tried, whether or not it worked
};

/// Appends bytes to the printer, opening it on first use; when it cannot be
/// opened the bytes are dropped, and it is not tried again. A configured
/// path may be a plain file, created when missing; the default device is
/// never created.
void AppendToPrinter(Printer& printer, std::string_view bytes);

}  // namespace host
