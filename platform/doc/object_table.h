#pragma once
// The objects of a document by id. They are kept in blocks that never move, because ops hold an
// object across the creation of others, and found through an open-addressing index that holds
// each id beside its object's number: a lookup reads one compact array instead of chasing a
// node per object, which is what loading a document of many thousand objects spent its time on.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/doc/object.h"

namespace zarn_ui::doc::detail {

class ObjectTable {
public:
  ObjectTable() = default;
  ObjectTable(ObjectTable const& other) { *this = other; }
  ObjectTable& operator=(ObjectTable const& other);
  ObjectTable(ObjectTable&&) noexcept = default;
  ObjectTable& operator=(ObjectTable&&) noexcept = default;

  Object* find(OpId const& id) { return const_cast<Object*>(std::as_const(*this).find(id)); }
  Object const* find(OpId const& id) const {
    if (slots_.empty()) {
      return nullptr;
    }
    for (std::size_t i = home(id);; i = next(i)) {
      Slot const& s = slots_[i];
      if (s.number == 0) {
        return nullptr;
      }
      if (s.counter == id.counter && s.actor == id.actor) {
        return &at(s.number - 1);
      }
    }
  }
  bool contains(OpId const& id) const { return find(id) != nullptr; }
  /// A new, empty object; nullptr when the id is taken.
  Object* add(OpId const& id);
  std::size_t size() const { return count_; }
  void reserve(std::size_t n);
  void clear();

private:
  static constexpr std::size_t BLOCK = 256;
  struct Slot {
    std::uint64_t counter = 0;
    std::uint32_t actor = 0;
    std::uint32_t number = 0; // the object's position + 1; 0: an empty slot
  };

  std::size_t home(OpId const& id) const {
    std::uint64_t h = id.counter * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{id.actor} << 32);
    h ^= h >> 29;
    // The high half of the hash scaled to the table (multiply-shift), so that the index can be
    // sized to what it holds instead of to the next power of two.
    return static_cast<std::size_t>(((h >> 32) * slots_.size()) >> 32);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  /// Whether `objects` fit in the index without its growing.
  bool fits(std::size_t objects) const { return 5 * objects <= 4 * slots_.size(); }
  Object& at(std::size_t n) const { return blocks_[n / BLOCK][n % BLOCK]; }
  void place(OpId const& id, std::uint32_t number);
  void grow_index(std::size_t objects);

  std::vector<std::unique_ptr<Object[]>> blocks_;
  std::vector<Slot> slots_; // at most four fifths full
  std::size_t count_ = 0;
};

} // namespace zarn_ui::doc::detail
