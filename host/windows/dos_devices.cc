#include "host/dos_names.h"

namespace host {

// The console's two halves and the system's own ports; a pipe has no
// device here.
constinit const std::array<DosDevice, kDosDeviceCount> kDosDevices = {{
    {"CONS", "CONOUT$"},
    {"SCRN", "CONOUT$"},
    {"KYBD", "CONIN$"},
    {"COM1", "\\\\.\\COM1"},
    {"COM2", "\\\\.\\COM2"},
    {"LPT1", "\\\\.\\LPT1"},
    {"LPT2", "\\\\.\\LPT2"},
    {"LPT3", "\\\\.\\LPT3"},
    {"PIPE", nullptr},
}};

}  // namespace host
