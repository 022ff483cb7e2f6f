// The programs' own allocations come from one block first. A run lives for
// about half a millisecond and asks for a few kilobytes in a dozen pieces
// (paths, caller fields, the record, the write buffer); a pointer bump in a
// fixed block is cheaper than the C library's allocator for each, and
// nothing needs giving back before the process ends. What does not fit
// (the grid of a large terminal, the frames a long wait redraws) comes from
// malloc as before and is freed as before. Linked into the two programs
// only: the tests and the sanitizer build use the library's allocator.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kArenaSize = std::size_t{16} * 1024;
constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// On a page of its own: a run's few pieces then touch one page, not two.
alignas(4096) unsigned char g_arena[kArenaSize];
std::size_t g_arena_used = 0;

bool InArena(const void* pointer) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto start = reinterpret_cast<std::uintptr_t>(g_arena);
  return address >= start && address < start + kArenaSize;
}

// Null when the block has no room left: every piece is aligned as operator
// new must, and takes at least one alignment unit, so each is distinct.
void* FromArena(std::size_t size) {
  std::size_t units = size / kAlignment + (size % kAlignment != 0 ? 1 : 0);
  if (units == 0) units = 1;
  if (units > (kArenaSize - g_arena_used) / kAlignment) return nullptr;
  void* piece = g_arena + g_arena_used;
  g_arena_used += units * kAlignment;
  return piece;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* piece = FromArena(size)) return piece;
  if (void* piece = std::malloc(size == 0 ? 1 : size)) return piece;
  throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept {
  if (!InArena(pointer)) std::free(pointer);
}

void operator delete(void* pointer, std::size_t /*size*/) noexcept { operator delete(pointer); }
