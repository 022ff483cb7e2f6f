// The programs' operator new: their own allocations (paths, caller fields,
// the record, the write buffer) come from the programs' block first, where a
// pointer bump is cheaper than a general allocator for each and nothing
// needs giving back before the process ends. What does not fit (the grid of
// a large terminal, the frames a long wait redraws) comes from malloc and is
// freed. When there is no memory at all it ends the run itself, as far as
// the run has got (run/run_end.h): the programs throw nothing. Linked into
// the two programs only: the tests and the sanitizer build use the
// library's allocator.

#include <cstdlib>
#include <new>

#include "host/bump_region.h"
#include "run/run_end.h"

void* operator new(std::size_t size) {
  if (void* piece = host::TakeFrom(host::ProgramBlock(), size)) return piece;
  if (void* piece = std::malloc(size == 0 ? 1 : size)) return piece;
  EndOutOfMemory();
}

void operator delete(void* pointer) noexcept {
  if (!host::Holds(host::ProgramBlock(), pointer)) std::free(pointer);
}

void operator delete(void* pointer, std::size_t /*size*/) noexcept { operator delete(pointer); }
