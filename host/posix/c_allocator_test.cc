// The programs' C allocator, in a test program of its own that it serves
// whole (the test framework's allocations too).

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/bump_region.h"

// A check that fails returns early and leaves its pieces to the end of the
// process.
// NOLINTBEGIN(clang-analyzer-unix.Malloc)
namespace {

constexpr std::size_t kKilobyte = 1024;

bool AlignedTo(const void* pointer, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// Small pieces come from the programs' block while it has room, then from
// mappings of their own; every one aligned, distinct and whole.
TEST(CAllocator, SmallPiecesOutlastTheBlock) {
  std::vector<unsigned char*> pieces;
  bool mapped = false;
  for (int i = 0; i < 2000 && !mapped; ++i) {
    auto* piece = static_cast<unsigned char*>(malloc(100));
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(AlignedTo(piece, 16));
    memset(piece, i & 0xFF, 100);
    mapped = !host::Holds(host::ProgramBlock(), piece);
    pieces.push_back(piece);
  }
  EXPECT_TRUE(mapped);
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i][0], i & 0xFF);
    EXPECT_EQ(pieces[i][99], i & 0xFF);
  }
  // Given back latest first, every piece's room comes back.
  while (!pieces.empty()) {
    free(pieces.back());
    pieces.pop_back();
  }
}

TEST(CAllocator, LargePiecesLeaveTheBlockToTheSmallOnes) {
  void* large = malloc(64 * kKilobyte);
  void* huge = malloc(kKilobyte * kKilobyte);  // more than any region holds: mapped
  ASSERT_NE(large, nullptr);
  ASSERT_NE(huge, nullptr);
  EXPECT_FALSE(host::Holds(host::ProgramBlock(), large));
  memset(huge, 1, kKilobyte * kKilobyte);
  EXPECT_GE(malloc_usable_size(huge), kKilobyte * kKilobyte);
  free(huge);
  free(large);
}

// A piece given back and taken again holds what it held: calloc clears it.
TEST(CAllocator, CallocClearsAPieceTakenAgain) {
  void* dirty = malloc(64);
  ASSERT_NE(dirty, nullptr);
  memset(dirty, 0xAB, 64);
  free(dirty);
  auto* clean = static_cast<unsigned char*>(calloc(8, 8));
  ASSERT_NE(clean, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(clean[i], 0) << i;
  free(clean);
}

TEST(CAllocator, ReallocKeepsTheBytes) {
  auto* bytes = static_cast<char*>(realloc(nullptr, 10));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 10; ++i) bytes[i] = static_cast<char>('0' + i);
  const auto was = reinterpret_cast<std::uintptr_t>(bytes);
  bytes = static_cast<char*>(realloc(bytes, 5));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes), was);  // shrinking keeps the piece
  bytes = static_cast<char*>(realloc(bytes, 100000));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(memcmp(bytes, "01234", 5), 0);
  EXPECT_EQ(realloc(bytes, 0), nullptr);  // freed, as the C library does
}

// An aligned piece given back frees all it took: the room comes back.
TEST(CAllocator, AnAlignedPieceIsGivenBackWhole) {
  void* before = malloc(16);
  const bool in_block = host::Holds(host::ProgramBlock(), before);
  const auto was = reinterpret_cast<std::uintptr_t>(before);
  free(before);
  if (!in_block) GTEST_SKIP() << "the block is full";
  void* aligned = aligned_alloc(64, 16);
  ASSERT_NE(aligned, nullptr);
  free(aligned);
  void* after = malloc(16);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(after), was);
  free(after);
}

TEST(CAllocator, AlignedPieces) {
  for (std::size_t alignment : {16U, 64U, 4096U, 8192U}) {
    void* piece = aligned_alloc(alignment, 100);
    ASSERT_NE(piece, nullptr) << alignment;
    EXPECT_TRUE(AlignedTo(piece, alignment)) << alignment;
    memset(piece, 0, 100);
    free(piece);
  }
  void* piece = nullptr;
  EXPECT_EQ(posix_memalign(&piece, 24, 8), EINVAL);
  ASSERT_EQ(posix_memalign(&piece, 256, 8), 0);
  EXPECT_TRUE(AlignedTo(piece, 256));
  free(piece);
  piece = valloc(10);
  EXPECT_TRUE(AlignedTo(piece, 4096));
  free(piece);
}

TEST(CAllocator, ImpossibleSizesFailWithNoMemory) {
  // Not constants, which the compiler would refuse to pass.
  volatile std::size_t everything = SIZE_MAX;
  volatile std::size_t half = SIZE_MAX / 2;
  errno = 0;
  EXPECT_EQ(malloc(everything), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(calloc(half, 3), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  free(nullptr);
}

}  // namespace
// NOLINTEND(clang-analyzer-unix.Malloc)
