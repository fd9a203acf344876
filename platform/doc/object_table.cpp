#include "platform/doc/object_table.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zarn_ui::doc::detail {

ObjectTable& ObjectTable::operator=(ObjectTable const& other) {
  if (this == &other) {
    return *this;
  }
  blocks_.clear();
  for (std::size_t b = 0; b < other.blocks_.size(); ++b) {
    blocks_.push_back(std::make_unique<Object[]>(BLOCK));
    std::size_t const used = std::min(BLOCK, other.count_ - b * BLOCK);
    for (std::size_t i = 0; i < used; ++i) {
      blocks_.back()[i] = other.blocks_[b][i];
    }
  }
  slots_ = other.slots_;
  count_ = other.count_;
  return *this;
}

Object* ObjectTable::add(OpId const& id) {
  if (find(id) != nullptr) {
    return nullptr;
  }
  if (count_ >= std::numeric_limits<std::uint32_t>::max() - 1) {
    throw std::bad_alloc(); // as the allocator would long before
  }
  if (count_ == blocks_.size() * BLOCK) {
    blocks_.push_back(std::make_unique<Object[]>(BLOCK));
  }
  if (!fits(count_ + 1)) {
    grow_index(count_ + 1);
  }
  place(id, static_cast<std::uint32_t>(count_ + 1));
  return &at(count_++);
}

void ObjectTable::reserve(std::size_t n) {
  blocks_.reserve((n + BLOCK - 1) / BLOCK);
  if (!fits(n)) {
    grow_index(n);
  }
}

void ObjectTable::clear() {
  blocks_.clear();
  slots_.clear();
  count_ = 0;
}

void ObjectTable::place(OpId const& id, std::uint32_t number) {
  std::size_t i = home(id);
  while (slots_[i].number != 0) {
    i = next(i);
  }
  slots_[i] = Slot{id.counter, id.actor, number};
}

void ObjectTable::grow_index(std::size_t objects) {
  // Two thirds full after growing: a lookup probes a few slots, and a snapshot's objects cost
  // half as much index again, not up to three times as much.
  std::size_t const size = std::max<std::size_t>(16, objects + objects / 2);
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  for (Slot const& s : old) {
    if (s.number != 0) {
      place(OpId{s.counter, s.actor}, s.number);
    }
  }
}

} // namespace zarn_ui::doc::detail
