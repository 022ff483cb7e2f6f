#include "host/bump_region.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using host::BumpRegion;
using host::kPieceAlignment;

TEST(BumpRegion, HandsOutAlignedDistinctPiecesUntilFull) {
  alignas(kPieceAlignment) unsigned char bytes[4 * kPieceAlignment];
  BumpRegion region{bytes, sizeof bytes, 0};
  void* empty = host::TakeFrom(region, 0);
  void* one = host::TakeFrom(region, 1);
  void* two_units = host::TakeFrom(region, kPieceAlignment + 1);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two_units, nullptr);
  EXPECT_NE(empty, one);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(two_units) % kPieceAlignment, 0U);
  EXPECT_EQ(region.used, sizeof bytes);
  EXPECT_EQ(host::TakeFrom(region, 1), nullptr);
  EXPECT_EQ(host::TakeFrom(region, SIZE_MAX), nullptr);
  EXPECT_TRUE(host::Holds(region, two_units));
  EXPECT_FALSE(host::Holds(region, bytes + sizeof bytes));
}

// Only the latest piece's room comes back: an earlier one stays taken, so
// no piece still in use is ever handed out again.
TEST(BumpRegion, GivesBackOnlyTheLatestPiece) {
  alignas(kPieceAlignment) unsigned char bytes[8 * kPieceAlignment];
  BumpRegion region{bytes, sizeof bytes, 0};
  void* first = host::TakeFrom(region, 3);
  void* second = host::TakeFrom(region, 40);
  host::GiveBack(region, first, 3);
  EXPECT_EQ(region.used, 4 * kPieceAlignment);
  host::GiveBack(region, second, 40);
  EXPECT_EQ(region.used, kPieceAlignment);
  EXPECT_EQ(host::TakeFrom(region, 40), second);
}

}  // namespace
