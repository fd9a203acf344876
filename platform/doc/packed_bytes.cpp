#include "platform/doc/packed_bytes.h"

#include <cassert>
#include <new>
#include <utility>

#include <zstd.h>

namespace zarn_ui::doc::detail {

namespace {

// Below this a snapshot is small enough to keep as it is, and saves never pay to unpack it.
constexpr std::size_t PACK_FROM = 16 * 1024;
// The fastest level: a document's snapshot is mostly keys and short texts, which it already
// shrinks to about a quarter.
constexpr int LEVEL = 1;

} // namespace

PackedBytes::PackedBytes(std::span<std::uint8_t const> bytes) : size_(bytes.size()), tried_(true) {
  if (!take_packed(bytes)) {
    held_.assign(bytes.begin(), bytes.end());
  }
}

PackedBytes PackedBytes::as_is(std::span<std::uint8_t const> bytes) {
  PackedBytes held;
  held.held_.assign(bytes.begin(), bytes.end());
  held.size_ = bytes.size();
  return held;
}

void PackedBytes::pack() {
  if (compressed_ || tried_) {
    return;
  }
  assert(held_.size() == size_); // not moved from
  tried_ = true;
  std::vector<std::uint8_t> plain = std::move(held_);
  if (!take_packed(plain)) {
    held_ = std::move(plain);
  }
}

bool PackedBytes::take_packed(std::span<std::uint8_t const> bytes) {
  if (bytes.size() < PACK_FROM) {
    return false;
  }
  std::vector<std::uint8_t> packed(ZSTD_compressBound(bytes.size()));
  auto const n = ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), LEVEL);
  // Kept packed only where that saves something worth a save's unpacking.
  if (ZSTD_isError(n) || n >= bytes.size() - bytes.size() / 8) {
    return false;
  }
  packed.resize(n);
  packed.shrink_to_fit();
  held_ = std::move(packed);
  compressed_ = true;
  return true;
}

std::vector<std::uint8_t> PackedBytes::unpack() const {
  if (!compressed_) {
    return held_;
  }
  std::vector<std::uint8_t> out(size_);
  auto const n = ZSTD_decompress(out.data(), out.size(), held_.data(), held_.size());
  if (ZSTD_isError(n) || n != size_) {
    // Our own frame, untouched since: only a failed allocation inside zstd gets here, and a save
    // must not go on with anything but the snapshot's exact bytes.
    throw std::bad_alloc();
  }
  return out;
}

} // namespace zarn_ui::doc::detail
