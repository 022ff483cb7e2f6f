#include "host/printer.h"

#include <windows.h>

#include "host/standard_handles.h"
#include "host/windows/files.h"
#include "host/windows/handles.h"

namespace host {

// The default device is the first printer port; a configured path is
// appended to, and created when missing.
void AppendToPrinter(Printer& printer, std::string_view bytes) {
  if (!printer.tried) {
    printer.tried = true;
    const bool configured = !printer.path.empty();
    HANDLE file =
        CreateFileW(WidePath(configured ? printer.path : "LPT1").c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    configured ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    printer.handle = HandleNumber(file);
  }
  if (printer.handle != -1) WriteAll(printer.handle, bytes);
}

}  // namespace host
