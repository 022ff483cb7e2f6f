// The C allocator of the two programs, in place of the C library's: the
// library lets a program define malloc, free, calloc and realloc (and the
// aligned kinds) and then makes every allocation, its own among them,
// through these. What a run allocates with them is the library's start-up
// strings, a folder listing's buffer, and what operator new does not take
// from the programs' block: all of it small, few, and almost never freed
// before the process ends. So pieces are bumped off the programs' block,
// large ones (a big terminal's grids) off a region of their own, so that
// the small pieces stay together, and what does not fit is mapped, and
// unmapped when freed. Not for threads: the programs have one. Linked into
// the two programs only, and only when they are linked statically: a shared
// C library allocates nothing on a run, so it keeps its own allocator.

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/bump_region.h"

namespace {

using host::kPieceAlignment;

// Before the bytes of every piece: how many were asked for, how far the
// piece's start lies before them (more than the header for an aligned
// piece), and the room an aligned piece was taken with, so that it is given
// back whole.
struct alignas(kPieceAlignment) Header {
  std::size_t size;
  std::uint32_t lead;
  std::uint32_t room;
};

constexpr std::size_t kMaxAlignment = std::size_t{1} << 30;

constexpr std::size_t kLargePiece = std::size_t{16} * 1024;
constexpr std::size_t kPageSize = 4096;

host::BumpRegion& LargeRegion() {
  alignas(host::kPieceAlignment) static unsigned char bytes[std::size_t{256} * 1024];
  static host::BumpRegion region{bytes, sizeof bytes, 0};
  return region;
}

std::size_t PageRounded(std::size_t size) { return (size + kPageSize - 1) / kPageSize * kPageSize; }

void* Mapped(std::size_t size) {
  void* start =
      mmap(nullptr, PageRounded(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : start;
}

Header* HeaderOf(void* bytes) { return static_cast<Header*>(bytes) - 1; }

// `alignment` is a power of two from kPieceAlignment to kMaxAlignment.
void* Allocate(std::size_t size, std::size_t alignment) {
  const std::size_t room = alignment > kPieceAlignment ? alignment : 0;
  if (size > SIZE_MAX / 2 - room) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::size_t total = sizeof(Header) + room + size;
  host::BumpRegion& region = size >= kLargePiece ? LargeRegion() : host::ProgramBlock();
  void* start = host::TakeFrom(region, total);
  if (start == nullptr) start = Mapped(total);
  if (start == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  unsigned char* bytes = static_cast<unsigned char*>(start) + sizeof(Header);
  const std::size_t past = reinterpret_cast<std::uintptr_t>(bytes) & (alignment - 1);
  if (past != 0) bytes += alignment - past;
  Header* header = HeaderOf(bytes);
  header->size = size;
  header->lead = static_cast<std::uint32_t>(bytes - static_cast<unsigned char*>(start));
  header->room = static_cast<std::uint32_t>(room);
  return bytes;
}

void Release(void* bytes) {
  if (bytes == nullptr) return;
  const Header* header = HeaderOf(bytes);
  unsigned char* start = static_cast<unsigned char*>(bytes) - header->lead;
  const std::size_t total = sizeof(Header) + header->room + header->size;
  if (host::Holds(host::ProgramBlock(), start)) {
    host::GiveBack(host::ProgramBlock(), start, total);
  } else if (host::Holds(LargeRegion(), start)) {
    host::GiveBack(LargeRegion(), start, total);
  } else {
    munmap(start, PageRounded(total));
  }
}

bool IsPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

void* AllocateAligned(std::size_t alignment, std::size_t size) {
  if (!IsPowerOfTwo(alignment) || alignment > kMaxAlignment) {
    errno = EINVAL;
    return nullptr;
  }
  return Allocate(size, alignment < kPieceAlignment ? kPieceAlignment : alignment);
}

}  // namespace

// The C library declares these with parameter names of its own, which a
// program may not use.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

void* malloc(std::size_t size) noexcept { return Allocate(size, kPieceAlignment); }

void free(void* bytes) noexcept { Release(bytes); }

void* calloc(std::size_t count, std::size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* bytes = Allocate(count * size, kPieceAlignment);
  // A piece given back and taken again holds what it held.
  if (bytes != nullptr) memset(bytes, 0, count * size);
  return bytes;
}

void* realloc(void* bytes, std::size_t size) noexcept {
  if (bytes == nullptr) return Allocate(size, kPieceAlignment);
  if (size == 0) {
    Release(bytes);
    return nullptr;
  }
  const std::size_t had = HeaderOf(bytes)->size;
  if (size <= had) return bytes;
  void* grown = Allocate(size, kPieceAlignment);
  if (grown == nullptr) return nullptr;
  memcpy(grown, bytes, had);
  Release(bytes);
  return grown;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return AllocateAligned(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return AllocateAligned(alignment, size);
}

int posix_memalign(void** bytes, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || !IsPowerOfTwo(alignment) || alignment > kMaxAlignment)
    return EINVAL;
  void* piece = Allocate(size, alignment < kPieceAlignment ? kPieceAlignment : alignment);
  if (piece == nullptr) return ENOMEM;
  *bytes = piece;
  return 0;
}

void* valloc(std::size_t size) noexcept { return Allocate(size, kPageSize); }

void* pvalloc(std::size_t size) noexcept {
  if (size > SIZE_MAX - kPageSize) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocate(PageRounded(size), kPageSize);
}

std::size_t malloc_usable_size(void* bytes) noexcept {
  return bytes == nullptr ? 0 : HeaderOf(bytes)->size;
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
