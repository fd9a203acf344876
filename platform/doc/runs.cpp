#include "platform/doc/runs.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zarn_ui::doc::detail {

static_assert(std::is_trivially_copyable_v<Element>);

namespace {

Element* allocate(std::size_t n) {
  return static_cast<Element*>(::operator new(n * sizeof(Element)));
}

} // namespace

void Runs::set_heap(Element* data, std::size_t size, std::size_t cap) {
  assert(size <= UINT32_MAX && cap <= UINT32_MAX);
  Heap h{};
  h.data = data;
  h.size = static_cast<std::uint32_t>(size);
  h.cap = static_cast<std::uint32_t>(cap);
  h.tag = HEAP_TAG;
  new (raw_) Heap(h);
}

void Runs::release() {
  if (!is_inline()) {
    ::operator delete(heap().data);
  }
}

Runs& Runs::operator=(Runs const& other) {
  if (this == &other) {
    return *this;
  }
  release();
  if (other.is_inline()) {
    set_one(*other.one());
  } else if (other.heap().size == 0) {
    set_heap(nullptr, 0, 0);
  } else {
    auto const n = other.heap().size;
    Element* data = allocate(n);
    std::memcpy(data, other.heap().data, n * sizeof(Element));
    set_heap(data, n, n);
  }
  return *this;
}

Runs::Runs(Runs&& other) noexcept {
  std::memcpy(raw_, other.raw_, sizeof raw_);
  other.set_heap(nullptr, 0, 0);
}

Runs& Runs::operator=(Runs&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_heap(nullptr, 0, 0);
  }
  return *this;
}

void Runs::to_heap(std::size_t cap) {
  auto const n = size();
  cap = std::max<std::size_t>({cap, n, 2});
  Element* data = allocate(cap);
  if (n > 0) {
    std::memcpy(data, this->data(), n * sizeof(Element));
  }
  release();
  set_heap(data, n, cap);
}

void Runs::reserve(std::size_t n) {
  if (n > 1 && (is_inline() || heap().cap < n)) {
    to_heap(n);
  }
}

Runs::iterator Runs::insert(const_iterator pos, Element const& e) {
  auto const at = static_cast<std::size_t>(pos - data());
  auto const n = size();
  if (n == 0 && !is_inline() && heap().cap == 0) {
    set_one(e);
    return one();
  }
  Element const copy = e; // `e` may be one of the runs, which move below
  if (is_inline() || heap().size == heap().cap) {
    to_heap(n * 2);
  }
  Heap& h = heap();
  std::memmove(h.data + at + 1, h.data + at, (n - at) * sizeof(Element));
  h.data[at] = copy;
  ++h.size;
  return h.data + at;
}

Runs::iterator Runs::erase(const_iterator pos) {
  auto const at = static_cast<std::size_t>(pos - data());
  if (is_inline()) {
    set_heap(nullptr, 0, 0);
    return data();
  }
  Heap& h = heap();
  std::memmove(h.data + at, h.data + at + 1, (h.size - at - 1) * sizeof(Element));
  --h.size;
  return h.data + at;
}

} // namespace zarn_ui::doc::detail
