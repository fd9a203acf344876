#pragma once
// The runs of one List or Text, in order. Most Texts of a document are written once and stay
// one run (a place has four of them), so a single run is kept inside the object itself: an
// allocation of its own cost such a Text more than its bytes. Two or more runs live in one heap
// array, grown by doubling. The interface is the part of std::vector the sequences use.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/doc/stored.h"

namespace zarn_ui::doc::detail {

// A run of elements of a List or Text: the ids id.counter .. id.counter + len - 1 of one
// actor, each inserted right after the one before, all equally visible. What was typed in one
// go stays one run, its code points as UTF-8 in Object::chars, so a text costs about its own
// bytes instead of a record per character. A List keeps one element per run, for its value.
struct Element {
  OpId id;
  std::uint32_t len = 1;
  std::uint32_t slot = 0;  // Text: offset of the run's bytes in Object::chars; List: Object::values
  std::uint32_t bytes = 0; // Text: the run's UTF-8 length
  bool visible = true;

  OpId at(std::uint32_t offset) const { return OpId{id.counter + offset, id.actor}; }
  bool holds(OpId const& e) const {
    return e.actor == id.actor && e.counter >= id.counter && e.counter - id.counter < len;
  }
};

class Runs {
public:
  using iterator = Element*;
  using const_iterator = Element const*;

  Runs() { set_heap(nullptr, 0, 0); }
  Runs(Runs const& other) : Runs() { *this = other; }
  Runs& operator=(Runs const& other);
  Runs(Runs&& other) noexcept;
  Runs& operator=(Runs&& other) noexcept;
  ~Runs() { release(); }

  std::size_t size() const { return is_inline() ? 1 : heap().size; }
  bool empty() const { return size() == 0; }
  Element* data() { return is_inline() ? one() : heap().data; }
  Element const* data() const { return is_inline() ? one() : heap().data; }
  Element& operator[](std::size_t i) { return data()[i]; }
  Element const& operator[](std::size_t i) const { return data()[i]; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }

  void reserve(std::size_t n);
  iterator insert(const_iterator pos, Element const& e);
  void push_back(Element const& e) { (void)insert(end(), e); }
  iterator erase(const_iterator pos);

private:
  // The array of two or more runs (or none yet). `tag` lies where an inline Element keeps its
  // `visible` flag, which is 0 or 1 there: HEAP_TAG tells the two apart.
  struct Heap {
    Element* data;
    std::uint32_t size;
    std::uint32_t cap;
    std::byte unused[12];
    std::uint8_t tag;
  };
  static constexpr std::uint8_t HEAP_TAG = 2;
  static_assert(sizeof(Heap) <= sizeof(Element) && alignof(Heap) <= alignof(Element));
  static_assert(offsetof(Heap, tag) == offsetof(Element, visible) && sizeof(bool) == 1);

  bool is_inline() const {
    std::uint8_t b = 0;
    std::memcpy(&b, raw_ + offsetof(Element, visible), 1);
    return b != HEAP_TAG;
  }
  Element* one() { return std::launder(reinterpret_cast<Element*>(raw_)); }
  Element const* one() const { return std::launder(reinterpret_cast<Element const*>(raw_)); }
  Heap& heap() { return *std::launder(reinterpret_cast<Heap*>(raw_)); }
  Heap const& heap() const { return *std::launder(reinterpret_cast<Heap const*>(raw_)); }
  void set_heap(Element* data, std::size_t size, std::size_t cap);
  void set_one(Element const& e) { new (raw_) Element(e); }
  // Moves the runs into a heap array of at least `cap` (not below two) runs.
  void to_heap(std::size_t cap);
  void release();

  alignas(Element) std::byte raw_[sizeof(Element)];
};

} // namespace zarn_ui::doc::detail
