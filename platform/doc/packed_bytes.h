#pragma once
// Bytes kept compressed while nothing reads them. A compacted document keeps the encoded
// snapshot it started from, which only a save or a rollback reads again; held as they are, those
// bytes cost about a sixth of a document's memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarn_ui::doc::detail {

class PackedBytes {
public:
  PackedBytes() = default;
  explicit PackedBytes(std::span<std::uint8_t const> bytes);

  /// The length of the bytes as given.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The bytes as given.
  std::vector<std::uint8_t> unpack() const;

private:
  std::vector<std::uint8_t> held_; // a zstd frame when `compressed_`, else the bytes themselves
  std::size_t size_ = 0;
  bool compressed_ = false;
};

} // namespace zarn_ui::doc::detail
