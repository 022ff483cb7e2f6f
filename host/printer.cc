#include "host/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>

#include "host/standard_handles.h"

namespace host {
namespace {

int g_printer = -1;
bool g_printer_tried = false;

}  // namespace

void AppendToPrinter(std::string_view bytes) {
  if (!g_printer_tried) {
    g_printer_tried = true;
    const char* configured = getenv("CALLINK_PRINTER");
    const bool from_environment = configured != nullptr && configured[0] != '\0';
    // A configured path may be a plain file, created when missing; the
    // default device is never created.
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (from_environment ? O_CREAT : 0);
    const char* path = from_environment ? configured : "/dev/lp0";
    do {
      g_printer = open(path, flags, 0644);
    } while (g_printer < 0 && errno == EINTR);
  }
  if (g_printer >= 0) WriteAll(g_printer, bytes);
}

}  // namespace host
