#pragma once
// Bytes kept compressed while nothing reads them. A compacted document keeps the encoded
// snapshot it started from, which only a save or a rollback reads again; held as they are, those
// bytes cost about a sixth of a document's memory. A document being opened holds them as read
// until `pack`, so that its first frame does not wait for the packing.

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
  /// The bytes as they are, until `pack`.
  static PackedBytes as_is(std::span<std::uint8_t const> bytes);

  /// Packs bytes held as they are, where that saves enough; nothing when already tried.
  void pack();

  /// The length of the bytes as given.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The bytes as given.
  std::vector<std::uint8_t> unpack() const;

private:
  /// Holds `bytes` packed, where that saves enough; false (holding nothing) where it does not.
  bool take_packed(std::span<std::uint8_t const> bytes);

  std::vector<std::uint8_t> held_; // a zstd frame when `compressed_`, else the bytes themselves
  std::size_t size_ = 0;
  bool compressed_ = false;
  bool tried_ = false; // packing was tried (a second try would find the same)
};

} // namespace zarn_ui::doc::detail
