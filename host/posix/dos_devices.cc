#include "host/dos_names.h"

namespace host {

// The terminal stands for the console's two halves, the first serial ports
// and line printers for the PC's own; a pipe has no device here.
constinit const std::array<DosDevice, kDosDeviceCount> kDosDevices = {{
    {"CONS", "/dev/tty"},
    {"SCRN", "/dev/tty"},
    {"KYBD", "/dev/tty"},
    {"COM1", "/dev/ttyS0"},
    {"COM2", "/dev/ttyS1"},
    {"LPT1", "/dev/lp0"},
    {"LPT2", "/dev/lp1"},
    {"LPT3", "/dev/lp2"},
    {"PIPE", nullptr},
}};

}  // namespace host
