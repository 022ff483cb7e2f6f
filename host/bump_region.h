#pragma once
// Bump regions: memory handed out by moving a mark forward, for a process
// that lives half a millisecond and frees almost nothing before it ends.
// The programs' block is where operator new and the C allocator take their
// small pieces (linked into the two programs only: the tests and the
// sanitizer build use the library's allocator).

#include <cstddef>

namespace host {

/// Every piece is aligned to this, as operator new and malloc must align.
inline constexpr std::size_t kPieceAlignment = 16;

struct BumpRegion {
  unsigned char* start = nullptr;
  std::size_t size = 0;  // a multiple of kPieceAlignment
  std::size_t used = 0;
};

/// A piece of `size` bytes from `region`, aligned as its start is to
/// kPieceAlignment; null when the region has no room left for it. Each
/// piece is distinct, also for a size of 0.
void* TakeFrom(BumpRegion& region, std::size_t size);

/// Whether `pointer` lies in `region`.
bool Holds(const BumpRegion& region, const void* pointer);

/// Gives back the piece of `size` bytes at `piece`: its room is taken again
/// when it is the latest piece; one given back out of turn stays taken.
void GiveBack(BumpRegion& region, void* piece, std::size_t size);

/// The programs' block of small pieces: 64 KB beside the programs' other
/// variables, so that a run's few pieces share the pages those are on.
BumpRegion& ProgramBlock();

}  // namespace host
