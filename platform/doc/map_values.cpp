#include "platform/doc/map_values.h"

#include <algorithm>
#include <utility>

namespace zarn_ui::doc::detail {

MapValues::MapValues(MapValues&& other) noexcept
    : few_(std::move(other.few_)), chunked_(std::move(other.chunked_)),
      keys_(std::exchange(other.keys_, 0)) {
  other.few_.clear();
}

MapValues& MapValues::operator=(MapValues&& other) noexcept {
  if (this != &other) {
    few_ = std::move(other.few_);
    other.few_.clear();
    chunked_ = std::move(other.chunked_);
    keys_ = std::exchange(other.keys_, 0);
  }
  return *this;
}

MapValues& MapValues::operator=(MapValues const& other) {
  if (this != &other) {
    few_ = other.few_;
    chunked_ = other.chunked_ ? std::make_unique<std::vector<Chunk>>(*other.chunked_) : nullptr;
    keys_ = other.keys_;
  }
  return *this;
}

std::span<MapSlot const> MapValues::find(std::string_view key) const {
  auto const& chunk = chunk_for(key);
  auto const [first, last] = group(chunk, key);
  return {chunk.data() + first, last - first};
}

std::string_view MapValues::last_key() const {
  return chunks().back().back().key;
}

MapValues::Chunk const& MapValues::chunk_for(std::string_view key) const {
  if (!chunked_) {
    return few_;
  }
  // The first chunk whose last key is not below `key`; past every key, the last chunk.
  auto const& all = *chunked_;
  auto it = std::partition_point(all.begin(), all.end(),
                                 [&](Chunk const& c) { return c.back().key < key; });
  return it == all.end() ? all.back() : *it;
}

MapValues::Chunk& MapValues::chunk_for(std::string_view key) {
  return const_cast<Chunk&>(std::as_const(*this).chunk_for(key));
}

std::pair<std::size_t, std::size_t> MapValues::group(Chunk const& chunk, std::string_view key) {
  auto const first = std::partition_point(chunk.begin(), chunk.end(),
                                          [&](MapSlot const& s) { return s.key < key; });
  auto last = first;
  while (last != chunk.end() && last->key == key) {
    ++last;
  }
  return {static_cast<std::size_t>(first - chunk.begin()),
          static_cast<std::size_t>(last - chunk.begin())};
}

void MapValues::make_room(Chunk& chunk) {
  // A small map grows by a slot or two at a time: a saved place's seven keys would otherwise
  // leave a quarter of its array unused. A chunk grows no further than the one slot past CHUNK
  // that makes it split.
  if (chunk.size() == chunk.capacity()) {
    std::size_t const n = chunk.size();
    std::size_t const step = n < 4 ? 2 : n < 8 ? 1 : n / 2;
    chunk.reserve(std::min(n + step, CHUNK + 1));
  }
}

void MapValues::settle(Chunk& chunk) {
  if (chunk.size() > CHUNK) {
    std::size_t index = 0;
    if (chunked_) {
      index = static_cast<std::size_t>(&chunk - chunked_->data());
    } else {
      chunked_ = std::make_unique<std::vector<Chunk>>();
      chunked_->push_back(std::move(few_));
      few_ = Chunk{};
    }
    auto& all = *chunked_;
    // Split at the key boundary nearest the middle: a key's entries stay in one chunk.
    Chunk& full = all[index];
    std::size_t const middle = full.size() / 2;
    std::size_t cut = 0;
    for (std::size_t d = 0; d < middle && cut == 0; ++d) {
      if (full[middle - d].key != full[middle - d - 1].key) {
        cut = middle - d;
      } else if (middle + d + 1 < full.size() && full[middle + d + 1].key != full[middle + d].key) {
        cut = middle + d + 1;
      }
    }
    if (cut == 0) {
      return; // one key's entries fill the chunk (concurrent writers); it stays whole
    }
    // Both halves hold what they need: the one that grew past CHUNK would keep its room.
    Chunk upper(std::make_move_iterator(full.begin() + static_cast<std::ptrdiff_t>(cut)),
                std::make_move_iterator(full.end()));
    full.erase(full.begin() + static_cast<std::ptrdiff_t>(cut), full.end());
    full.shrink_to_fit();
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(index + 1), std::move(upper));
    return;
  }
  if (chunk.empty() && chunked_) {
    // Every chunk holds a key, which finding one relies on; the last goes back inline.
    chunked_->erase(chunked_->begin() + (&chunk - chunked_->data()));
    if (chunked_->size() <= 1) {
      few_ = chunked_->empty() ? Chunk{} : std::move(chunked_->front());
      chunked_.reset();
    }
  }
}

void MapValues::append(std::string_view key, std::vector<MapEntry> entries) {
  if (entries.empty()) {
    return;
  }
  Chunk* last = &chunks().back();
  if (last->size() + entries.size() > CHUNK && !last->empty()) {
    if (!chunked_) {
      chunked_ = std::make_unique<std::vector<Chunk>>();
      chunked_->push_back(std::move(few_));
      few_ = Chunk{};
    }
    chunked_->emplace_back().reserve(CHUNK);
    last = &chunked_->back();
  }
  for (auto& e : entries) {
    last->push_back(MapSlot{MapKey(key), std::move(e)});
  }
  ++keys_;
}

void MapValues::reserve(std::size_t keys) {
  if (!chunked_ && keys <= CHUNK) {
    few_.reserve(keys);
  }
}

} // namespace zarn_ui::doc::detail
