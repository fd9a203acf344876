#include "platform/render/tile_surface_cache.h"

#include <malloc.h>

namespace zarn_ui::render {

namespace {

/// Tiles let go at rest worth giving the heap's pages back for: about a screen of pins.
constexpr std::size_t TRIM_AFTER_FREEING = std::size_t{4} << 20;

} // namespace

cairo_surface_t* TileSurfaceCache::find(std::string const& key, std::uint64_t stamp) {
  auto const it = index_.find(key);
  if (it == index_.end()) {
    return nullptr;
  }
  if (it->second->stamp != stamp) {
    drop(it->second);
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->surface;
}

void TileSurfaceCache::insert(std::string key, cairo_surface_t* surface, std::uint64_t stamp,
                              TileKeep keep) {
  if (surface == nullptr) {
    return;
  }
  if (auto const it = index_.find(key); it != index_.end()) {
    drop(it->second);
  }
  std::size_t const bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                            static_cast<std::size_t>(cairo_image_surface_get_height(surface));
  entries_.push_front(Entry{key, surface, bytes, stamp, keep});
  index_.emplace(std::move(key), entries_.begin());
  bytes_ += bytes;
  if (keep == TileKeep::WhileBusy) {
    while_busy_bytes_ += bytes;
  }
  ++renders_;
  while (bytes_ > max_bytes_ && entries_.size() > 1) {
    drop(std::prev(entries_.end()));
  }
}

std::size_t TileSurfaceCache::rest() {
  std::size_t const before = bytes_;
  for (auto it = entries_.begin(); it != entries_.end() && while_busy_bytes_ > 0;) {
    auto const next = std::next(it);
    if (it->keep == TileKeep::WhileBusy) {
      drop(it);
    }
    it = next;
  }
  std::size_t const freed = before - bytes_;
  // Surfaces are large blocks, but once some were freed malloc serves the next ones from its
  // heap, whose freed pages it keeps unless asked. Asking walks the whole heap, which a few
  // tiles are not worth: an idle window should cost no CPU.
  if (freed >= TRIM_AFTER_FREEING) {
    malloc_trim(0);
  }
  return freed;
}

void TileSurfaceCache::clear() {
  while (!entries_.empty()) {
    drop(entries_.begin());
  }
}

void TileSurfaceCache::drop(std::list<Entry>::iterator it) {
  bytes_ -= it->bytes;
  if (it->keep == TileKeep::WhileBusy) {
    while_busy_bytes_ -= it->bytes;
  }
  cairo_surface_destroy(it->surface);
  index_.erase(it->key);
  entries_.erase(it);
}

} // namespace zarn_ui::render
