#include "host/printer.h"

#include <errno.h>
#include <fcntl.h>

#include "host/standard_handles.h"

namespace host {

void AppendToPrinter(Printer& printer, std::string_view bytes) {
  if (!printer.tried) {
    printer.tried = true;
    const bool configured = !printer.path.empty();
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (configured ? O_CREAT : 0);
    const char* path = configured ? printer.path.c_str() : "/dev/lp0";
    do {
      printer.handle = open(path, flags, 0644);
    } while (printer.handle < 0 && errno == EINTR);
  }
  if (printer.handle >= 0) WriteAll(printer.handle, bytes);
}

}  // namespace host
