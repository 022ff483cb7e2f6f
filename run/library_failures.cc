// What the C++ library does in the programs when a request cannot be met.
// Built without exceptions, the library's inline code calls these functions
// where it would throw; the programs define them, so that no unwinder,
// exception pool or terminate handler is linked in. A size beyond what
// memory can hold ends the run as having no memory; the others are faults
// of the program. Linked into the two programs only, beside their
// operator new.

#include <string>  // the library declares these functions with its strings

#include "run/run_end.h"

// The library declares these functions itself and leaves their definition to
// whichever comes first in the link: here, the programs'.
namespace std {  // NOLINT(cert-dcl58-cpp)

void __throw_bad_alloc() { EndOutOfMemory(); }

void __throw_length_error(const char* /*what*/) { EndOutOfMemory(); }

void __throw_logic_error(const char* what) { EndInternalError(what); }

// Variadic as the library declares it; the format is shown as it stands.
void __throw_out_of_range_fmt(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  EndInternalError(format);
}

}  // namespace std
