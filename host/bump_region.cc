#include "host/bump_region.h"

#include <cstdint>

namespace host {
namespace {

std::size_t Rounded(std::size_t size) {
  const std::size_t units = size / kPieceAlignment + (size % kPieceAlignment != 0 ? 1 : 0);
  return (units == 0 ? 1 : units) * kPieceAlignment;
}

}  // namespace

void* TakeFrom(BumpRegion& region, std::size_t size) {
  if (size > region.size - region.used) return nullptr;
  const std::size_t taken = Rounded(size);
  if (taken > region.size - region.used) return nullptr;
  void* piece = region.start + region.used;
  region.used += taken;
  return piece;
}

bool Holds(const BumpRegion& region, const void* pointer) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto start = reinterpret_cast<std::uintptr_t>(region.start);
  return address >= start && address - start < region.size;
}

void GiveBack(BumpRegion& region, void* piece, std::size_t size) {
  const auto offset = static_cast<std::size_t>(static_cast<unsigned char*>(piece) - region.start);
  if (offset + Rounded(size) == region.used) region.used = offset;
}

BumpRegion& ProgramBlock() {
  alignas(kPieceAlignment) static unsigned char bytes[std::size_t{64} * 1024];
  static BumpRegion block{bytes, sizeof bytes, 0};
  return block;
}

}  // namespace host
