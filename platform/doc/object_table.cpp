#include "platform/doc/object_table.h"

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
  if (2 * (count_ + 1) > slots_.size()) {
    grow_index(count_ + 1);
  }
  place(id, static_cast<std::uint32_t>(count_ + 1));
  return &at(count_++);
}

void ObjectTable::reserve(std::size_t n) {
  blocks_.reserve((n + BLOCK - 1) / BLOCK);
  if (2 * n > slots_.size()) {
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
    i = (i + 1) & (slots_.size() - 1);
  }
  slots_[i] = Slot{id.counter, id.actor, number};
}

void ObjectTable::grow_index(std::size_t objects) {
  std::size_t size = 16;
  while (size < 2 * objects) {
    size *= 2;
  }
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  for (Slot const& s : old) {
    if (s.number != 0) {
      place(OpId{s.counter, s.actor}, s.number);
    }
  }
}

} // namespace zarn_ui::doc::detail
