#include "platform/doc/packed_bytes.h"

#include <new>

#include <zstd.h>

namespace zarn_ui::doc::detail {

namespace {

// Below this a snapshot is small enough to keep as it is, and saves never pay to unpack it.
constexpr std::size_t PACK_FROM = 16 * 1024;
// The fastest level: a document's snapshot is mostly keys and short texts, which it already
// shrinks to about a quarter.
constexpr int LEVEL = 1;

} // namespace

PackedBytes::PackedBytes(std::span<std::uint8_t const> bytes) : PackedBytes(unpacked(bytes)) {
  pack();
}

PackedBytes PackedBytes::unpacked(std::span<std::uint8_t const> bytes) {
  PackedBytes held;
  held.held_.assign(bytes.begin(), bytes.end());
  held.size_ = bytes.size();
  return held;
}

void PackedBytes::pack() {
  if (compressed_ || tried_) {
    return;
  }
  tried_ = true;
  if (size_ < PACK_FROM) {
    return;
  }
  std::vector<std::uint8_t> packed(ZSTD_compressBound(size_));
  auto const n = ZSTD_compress(packed.data(), packed.size(), held_.data(), size_, LEVEL);
  // Kept packed only where that saves something worth a save's unpacking.
  if (!ZSTD_isError(n) && n < size_ - size_ / 8) {
    packed.resize(n);
    packed.shrink_to_fit();
    held_ = std::move(packed);
    compressed_ = true;
  }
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
