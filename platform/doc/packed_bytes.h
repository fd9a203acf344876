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
  /// The bytes, packed now.
  explicit PackedBytes(std::span<std::uint8_t const> bytes);
  /// The bytes as they are, until `pack`: a document being opened leaves the packing to a quiet
  /// moment rather than make its first frame wait for it.
  static PackedBytes unpacked(std::span<std::uint8_t const> bytes);

  /// Packs bytes held as they are, where that saves enough; nothing when already packed.
  void pack();

  /// The length of the bytes as given.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The bytes as given.
  std::vector<std::uint8_t> unpack() const;

private:
  std::vector<std::uint8_t> held_; // a zstd frame when `compressed_`, else the bytes themselves
  std::size_t size_ = 0;
  bool compressed_ = false;
  bool tried_ = false; // packing was tried (a second try would find the same)
};

} // namespace zarn_ui::doc::detail
