#pragma once
// The visible values of a Map object: per key, the entries no op has overwritten yet, ascending
// in op order so that the winner is the last. They are kept in key order in one array (a tree
// node and a vector per key cost a saved place about 1.5 KiB), which splits into chunks once a
// map holds many keys, so that adding a key to a collection of thousands moves a few dozen
// entries rather than all of them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doc/map_key.h"
#include "platform/doc/stored.h"

namespace zarn_ui::doc::detail {

struct MapSlot {
  MapKey key;
  MapEntry entry;
};

class MapValues {
public:
  MapValues() = default;
  MapValues(MapValues const& other) { *this = other; }
  MapValues& operator=(MapValues const& other);
  MapValues(MapValues&& other) noexcept;
  MapValues& operator=(MapValues&& other) noexcept;

  /// The entries of `key` in op order; empty when it has none.
  std::span<MapSlot const> find(std::string_view key) const;
  /// Keys that hold at least one entry.
  std::size_t size() const { return keys_; }
  bool empty() const { return keys_ == 0; }
  std::string_view last_key() const;

  /// Calls `f(key, entries)` for every key, in byte order.
  template <class F> void for_each(F&& f) const {
    for (auto const& chunk : chunks()) {
      for (std::size_t i = 0; i < chunk.size();) {
        std::size_t const end = group_end(chunk, i);
        f(chunk[i].key.view(), std::span<MapSlot const>(chunk.data() + i, end - i));
        i = end;
      }
    }
  }

  /// Removes the entries of `key` for which `overwritten(id)` holds; then, given `added`, puts it
  /// among the rest in op order, `precedes(a, b)` telling whether id a comes before id b.
  template <class Overwritten, class Precedes>
  void update(std::string_view key, Overwritten overwritten, MapEntry const* added,
              Precedes precedes) {
    auto& chunk = chunk_for(key);
    // What may throw comes first, so that a failure leaves the map as it was.
    std::optional<MapSlot> slot;
    if (added != nullptr) {
      slot.emplace(MapSlot{MapKey(key), *added});
      make_room(chunk);
    }
    auto [first, last] = group(chunk, key);
    bool const had = first != last;
    std::size_t removed = 0;
    for (std::size_t i = first; i < last; ++i) {
      if (overwritten(chunk[i].entry.id)) {
        ++removed;
      } else if (removed > 0) {
        chunk[i - removed] = std::move(chunk[i]);
      }
    }
    if (removed > 0) {
      chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(last - removed),
                  chunk.begin() + static_cast<std::ptrdiff_t>(last));
      last -= removed;
    }
    if (slot) {
      std::size_t at = first;
      while (at < last && precedes(chunk[at].entry.id, added->id)) {
        ++at;
      }
      chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(at), std::move(*slot));
      ++last;
    }
    bool const has = first != last;
    keys_ += static_cast<std::uint32_t>(has) - static_cast<std::uint32_t>(had);
    settle(chunk);
  }

  /// Adds `key`, which comes after every key held, with its entries in op order.
  void append(std::string_view key, std::vector<MapEntry> entries);
  /// Room for `keys` keys of one entry each.
  void reserve(std::size_t keys);

private:
  using Chunk = std::vector<MapSlot>;
  static constexpr std::size_t CHUNK = 64;

  std::span<Chunk> chunks() { return chunked_ ? std::span<Chunk>(*chunked_) : std::span(&few_, 1); }
  std::span<Chunk const> chunks() const {
    return chunked_ ? std::span<Chunk const>(*chunked_) : std::span(&few_, 1);
  }
  static std::size_t group_end(Chunk const& chunk, std::size_t i) {
    std::size_t end = i + 1;
    while (end < chunk.size() && chunk[end].key == chunk[i].key) {
      ++end;
    }
    return end;
  }
  Chunk& chunk_for(std::string_view key);
  Chunk const& chunk_for(std::string_view key) const;
  static std::pair<std::size_t, std::size_t> group(Chunk const& chunk, std::string_view key);
  /// Room for one more slot, grown a few at a time.
  static void make_room(Chunk& chunk);
  /// Splits a chunk grown past CHUNK and drops one left empty.
  void settle(Chunk& chunk);

  Chunk few_; // every slot while the map is small
  std::unique_ptr<std::vector<Chunk>> chunked_;
  std::uint32_t keys_ = 0;
};

} // namespace zarn_ui::doc::detail
