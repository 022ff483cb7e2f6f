// What the C++ library does in the programs when a request cannot be met.
// Built without exceptions, the library's inline code calls these functions
// where it would throw; the programs define them, so that no unwinder,
// exception pool or terminate handler is linked in. A size beyond what
// memory can hold ends the run as having no memory; the others are faults
// of the program. Linked into the two programs only, beside their
// operator new.
//
// The set is the whole of what the library keeps in one piece: which of them
// the inline code calls depends on the optimisation, and the library's own
// definitions of the rest would come with it and clash with these.

#include <string>  // the library declares these functions with its strings

#include "run/run_end.h"

// The library declares these functions itself and leaves their definition to
// whichever comes first in the link: here, the programs'.
namespace std {  // NOLINT(cert-dcl58-cpp)

void __throw_bad_alloc() { EndOutOfMemory(); }

void __throw_bad_array_new_length() { EndOutOfMemory(); }

void __throw_length_error(const char* /*what*/) { EndOutOfMemory(); }

void __throw_bad_cast() { EndInternalError("bad cast"); }

void __throw_bad_typeid() { EndInternalError("bad typeid"); }

void __throw_bad_exception() { EndInternalError("bad exception"); }

void __throw_logic_error(const char* what) { EndInternalError(what); }

void __throw_domain_error(const char* what) { EndInternalError(what); }

void __throw_invalid_argument(const char* what) { EndInternalError(what); }

void __throw_out_of_range(const char* what) { EndInternalError(what); }

// Variadic as the library declares it; the format is shown as it stands.
void __throw_out_of_range_fmt(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  EndInternalError(format);
}

void __throw_runtime_error(const char* what) { EndInternalError(what); }

void __throw_range_error(const char* what) { EndInternalError(what); }

void __throw_overflow_error(const char* what) { EndInternalError(what); }

void __throw_underflow_error(const char* what) { EndInternalError(what); }

}  // namespace std

// Called through a vtable slot of a class whose function has no body, which
// some compilers refer to from every such class; the library keeps the two
// together, like the set above.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the ABI's name
extern "C" void __cxa_pure_virtual() { EndInternalError("pure virtual function called"); }

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the ABI's name
extern "C" void __cxa_deleted_virtual() { EndInternalError("deleted virtual function called"); }
