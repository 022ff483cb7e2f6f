#pragma once
// The printer the German edition echoes screen output to.

#include <string_view>

namespace host {

/// Appends bytes to the printer (CALLINK_PRINTER, default /dev/lp0), opened
/// on first use; when it cannot be opened the bytes are dropped.
void AppendToPrinter(std::string_view bytes);

}  // namespace host
