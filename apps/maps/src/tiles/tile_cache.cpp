#include "tiles/tile_cache.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "tiles/disk_cache.h"

namespace maps {

namespace fs = std::filesystem;

zarn_ui::SharedImage TileCache::tile_in_memory(TileKey key) const {
  auto it = tiles.find(key);
  return it == tiles.end() ? nullptr : it->second;
}

std::optional<AncestorTile> TileCache::ancestor_in_memory(TileKey key) const {
  for (unsigned level = 1; level <= ANCESTOR_LEVELS && level <= key.z; ++level) {
    TileKey const parent{key.x >> level, key.y >> level, static_cast<std::uint8_t>(key.z - level)};
    auto it = tiles.find(parent);
    if (it != tiles.end()) {
      return AncestorTile{it->second, parent, static_cast<std::uint8_t>(level)};
    }
  }
  return std::nullopt;
}

zarn_ui::SharedImage TileCache::cached_tile(TileKey key) {
  zarn_ui::SharedImage image = tile_in_memory(key);
  if (image) {
    touch_tile(key);
  }
  return image;
}

std::optional<AncestorTile> TileCache::ancestor_tile(TileKey key) {
  std::optional<AncestorTile> ancestor = ancestor_in_memory(key);
  if (ancestor) {
    touch_tile(ancestor->key);
  }
  return ancestor;
}

void TileCache::touch_tiles(std::span<TileKey const> keys) {
  for (TileKey const& key : keys) {
    if (tiles.contains(key)) {
      touch_tile(key);
    }
  }
}

void TileCache::request_tiles(std::span<TileKey const> keys) {
  for (TileKey const& key : keys) {
    request_tile(key);
  }
}

void TileCache::touch_tile(TileKey key) {
  // Every frame touches the visible tiles, so they sit at the recent end: search from there.
  auto it = std::find(lru.rbegin(), lru.rend(), key);
  if (it != lru.rend()) {
    if (it == lru.rbegin()) {
      return; // already the most recent
    }
    lru.erase(std::next(it).base());
  }
  lru.push_back(key);
}

bool TileCache::would_request(TileKey key) const {
  if (tiles.contains(key) || pending.contains(key) || !request_tx) {
    return false;
  }
  auto it = backoff.find(key);
  return it == backoff.end() || it->second.retry_at <= clock->now();
}

void TileCache::request_tile(TileKey key) {
  if (tiles.contains(key) || pending.contains(key)) {
    return;
  }
  if (auto it = backoff.find(key); it != backoff.end() && it->second.retry_at > clock->now()) {
    if (!view_retry_at || it->second.retry_at < *view_retry_at) {
      view_retry_at = it->second.retry_at;
    }
    return;
  }
  if (!request_tx) {
    return;
  }
  if (send_request(TileRequest{TileRequest::Kind::Load, key})) {
    pending.insert(key);
  }
}

std::optional<base::Instant> TileCache::next_retry() const {
  if (!view_retry_at) {
    return std::nullopt;
  }
  return *view_retry_at + RETRY_GATHERING;
}

void TileCache::poll_tile_replies() {
  // The frame after this poll lists again which back-offs its view waits on.
  view_retry_at.reset();
  if (!reply_rx) {
    return;
  }
  std::vector<TileReply> replies;
  bool worker_gone = false;
  for (;;) {
    auto next = reply_rx->try_recv();
    if (auto* reply = std::get_if<TileReply>(&next)) {
      replies.push_back(std::move(*reply));
      continue;
    }
    worker_gone = std::get<base::RecvError>(next) == base::RecvError::Closed;
    break;
  }

  for (auto& reply : replies) {
    if (reply.server_pause && (!server_pause || server_pause->until < reply.server_pause->until)) {
      server_pause = reply.server_pause;
    }
    if (reply.kind == TileReply::Kind::Prefetched) {
      // A reply of an earlier download (or after a clear) is not this download's progress.
      if (offline_outstanding.erase(reply.key) != 0) {
        ++offline_done;
        if (!reply.ok) {
          ++offline_failed;
          offline_failed_keys.push_back(reply.key);
        }
      }
      continue;
    }
    auto& loaded = reply;
    pending.erase(loaded.key);
    if (!loaded.image) {
      base::Instant const now = clock->now();
      auto it = backoff.find(loaded.key);
      base::Duration const delay =
          it == backoff.end() ? base::Duration(BACKOFF_FIRST_DELAY)
                              : std::min(it->second.delay * 2, base::Duration(BACKOFF_MAX_DELAY));
      base::Instant retry_at = now + delay;
      if (loaded.server_pause) {
        // Not before the server's pause ends (measured on this cache's clock).
        auto const left = loaded.server_pause->until - std::chrono::steady_clock::now();
        retry_at = std::max(retry_at, now + std::chrono::duration_cast<base::Duration>(left));
      }
      backoff[loaded.key] = TileBackoff{retry_at, delay};
      if (backoff.size() > BACKOFF_PRUNE_LIMIT) {
        std::erase_if(backoff, [&](auto const& entry) { return entry.second.retry_at <= now; });
        if (backoff.size() > BACKOFF_PRUNE_LIMIT) {
          backoff.clear();
        }
      }
      continue;
    }
    backoff.erase(loaded.key);
    auto [it, inserted] = tiles.insert_or_assign(loaded.key, std::move(loaded.image));
    if (inserted) {
      lru.push_back(loaded.key);
    } else {
      touch_tile(loaded.key);
    }
    while (tiles.size() > TILE_MEMORY_LIMIT && !lru.empty()) {
      tiles.erase(lru.front());
      lru.pop_front();
    }
  }
  if (offline_outstanding.empty()) {
    offline_keys.clear();
  }

  if (worker_gone) {
    // Nothing will answer any more: end the waits instead of staying busy for ever.
    request_tx.reset();
    reply_rx.reset();
    pending.clear();
    fail_outstanding();
  }
}

std::uint32_t TileCache::download_area(GeoBox box, std::uint8_t z0, std::uint8_t z1) {
  return start_download(tiles_in_box(box, z0, z1));
}

std::uint32_t TileCache::retry_failed_tiles() {
  if (!offline_download_complete() || offline_failed_keys.empty()) {
    return 0;
  }
  return start_download(std::move(offline_failed_keys));
}

std::uint32_t TileCache::start_download(std::vector<TileKey> keys) {
  ++offline_downloads;
  offline_keys = std::move(keys);
  auto const total = static_cast<std::uint32_t>(offline_keys.size());
  offline_total = total;
  offline_done = 0;
  offline_failed = 0;
  offline_failed_keys.clear();
  offline_outstanding.clear();
  if (!request_tx) {
    offline_done = offline_total;
    offline_keys.clear();
    return total;
  }
  offline_outstanding.insert(offline_keys.begin(), offline_keys.end());
  send_outstanding();
  return total;
}

bool TileCache::offline_download_complete() const {
  return offline_total != 0 && offline_done >= offline_total;
}

void TileCache::send_outstanding() {
  for (TileKey const& key : offline_keys) {
    if (!offline_outstanding.contains(key)) {
      continue;
    }
    if (!send_request(TileRequest{TileRequest::Kind::Prefetch, key})) {
      // No worker takes it: it is given up now, so the download still completes.
      offline_outstanding.erase(key);
      ++offline_done;
      ++offline_failed;
      offline_failed_keys.push_back(key);
    }
  }
  if (offline_outstanding.empty()) {
    offline_keys.clear();
  }
}

bool TileCache::send_request(TileRequest request) {
  if (!request_tx || !request_tx->send(request)) {
    return false;
  }
  if (worker_waker) {
    worker_waker->wake();
  }
  return true;
}

void TileCache::fail_outstanding() {
  auto const left = static_cast<std::uint32_t>(offline_outstanding.size());
  offline_done += left;
  offline_failed += left;
  for (TileKey const& key : offline_keys) {
    if (offline_outstanding.contains(key)) {
      offline_failed_keys.push_back(key);
    }
  }
  offline_outstanding.clear();
  offline_keys.clear();
}

std::uint64_t TileCache::delete_region_tiles(std::vector<TileKey> const& keys) {
  for (TileKey const& key : keys) {
    tiles.erase(key);
  }
  std::erase_if(lru, [&](TileKey const& key) { return !tiles.contains(key); });
  if (!owns_disk) {
    return 0;
  }
  // Tiles of these keys still queued for a download would come back once their files are gone:
  // they are given up (answered, not failed), and the worker is replaced so the queue goes too.
  bool abandoned = false;
  for (TileKey const& key : keys) {
    if (offline_outstanding.erase(key) != 0) {
      ++offline_done;
      abandoned = true;
    }
  }
  if (abandoned && request_tx) {
    restart_worker();
    pending.clear();
    send_outstanding();
  }
  std::uint64_t freed = 0;
  for (TileKey const& key : keys) {
    fs::path const file = cache_dir / tile_cache_path(key);
    std::error_code ec;
    std::uintmax_t const size = fs::file_size(file, ec);
    if (!ec) {
      freed += size;
    }
    fs::remove(file, ec);
  }
  if (disk_ledger) {
    disk_ledger->removed(freed);
  }
  return freed;
}

std::uint64_t TileCache::clear_tile_cache() {
  // A download still queued at the worker would fill the cleared folder again.
  if (owns_disk && request_tx && !offline_outstanding.empty()) {
    restart_worker();
  }
  tiles.clear();
  lru.clear();
  pending.clear();
  backoff.clear();
  offline_total = 0;
  offline_done = 0;
  offline_failed = 0;
  offline_outstanding.clear();
  offline_keys.clear();
  offline_failed_keys.clear();
  if (!owns_disk) {
    return 0;
  }
  fs::path const dir = cache_root.value_or(cache_dir);
  std::uint64_t const bytes = cache_disk_usage(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (disk_ledger) {
    disk_ledger->cleared();
  }
  return bytes;
}

std::uint64_t TileCache::tile_cache_disk_usage() const {
  return cache_disk_usage(cache_root.value_or(cache_dir));
}

std::optional<std::uint64_t> TileCache::disk_usage_or_measure() {
  if (disk_ledger) {
    if (auto total = disk_ledger->total()) {
      return total;
    }
    disk_ledger->measure();
    return std::nullopt;
  }
  if (disk_measuring) {
    return std::nullopt;
  }
  if (!disk_usage_tx) {
    auto [tx, rx] = base::channel<std::uint64_t>();
    rx.wake_ui_on_send();
    disk_usage_tx = std::move(tx);
    disk_usage_rx = std::move(rx);
  }
  try {
    std::thread([tx = *disk_usage_tx, dir = cache_root.value_or(cache_dir)] {
      (void)tx.send(cache_disk_usage(dir));
    }).detach();
    disk_measuring = true;
  } catch (std::system_error const&) {
    (void)disk_usage_tx->send(0); // no thread to measure with: the panel shows nothing cached
  }
  return std::nullopt;
}

std::optional<std::uint64_t> TileCache::take_disk_usage() {
  if (!disk_usage_rx) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> latest;
  for (;;) {
    auto next = disk_usage_rx->try_recv();
    if (auto* bytes = std::get_if<std::uint64_t>(&next)) {
      latest = *bytes;
      disk_measuring = false;
      continue;
    }
    return latest;
  }
}

void TileCache::keep_regions(std::vector<DownloadedRegion> const& regions) {
  if (regions == kept_regions) {
    return;
  }
  kept_regions = regions;
  if (disk_ledger) {
    disk_ledger->keep(regions);
  }
}

void TileCache::set_dark_basemap(bool to_dark) {
  if (to_dark == dark) {
    return;
  }
  dark = to_dark;
  if (cache_root) {
    cache_dir = *cache_root / (dark ? "dark" : "light");
  }
  tiles.clear();
  lru.clear();
  pending.clear();
  backoff.clear();
  if (!request_tx) {
    return;
  }
  // The download's unanswered tiles go to the new worker.
  restart_worker();
  send_outstanding();
}

void TileCache::restart_worker() {
  // Dropping the old ends stops the old worker after the request in hand (its reply can no
  // longer be sent), and with it everything still queued for it.
  auto ends =
      start_tile_worker(cache_dir, dark ? server.dark : server.light, server.tile_px, disk_ledger);
  std::shared_ptr<HttpWaker> const old_waker = std::move(worker_waker);
  if (ends) {
    request_tx = std::move(ends->requests);
    reply_rx = std::move(ends->replies);
    worker_waker = std::move(ends->waker);
  } else {
    request_tx.reset();
    reply_rx.reset();
    worker_waker.reset();
  }
  if (old_waker) {
    old_waker->wake(); // with its ends gone, the old worker stops at once
  }
}

namespace {

TileCache cache_over(fs::path dir, base::Clock const& clock) {
  TileCache cache;
  cache.cache_dir = std::move(dir);
  cache.clock = &clock;
  return cache;
}

void attach_worker(TileCache& cache, std::string const& base_url) {
  cache.owns_disk = true;
  auto [tx, rx] = base::channel<std::uint64_t>();
  rx.wake_ui_on_send();
  cache.disk_ledger = std::make_shared<DiskLedger>(cache.cache_root.value_or(cache.cache_dir), tx);
  cache.disk_usage_tx = std::move(tx);
  cache.disk_usage_rx = std::move(rx);
  if (auto ends =
          start_tile_worker(cache.cache_dir, base_url, cache.server.tile_px, cache.disk_ledger)) {
    cache.request_tx = std::move(ends->requests);
    cache.reply_rx = std::move(ends->replies);
    cache.worker_waker = std::move(ends->waker);
  }
}

} // namespace

TileCache tile_cache_with_worker(fs::path cache_dir, std::string base_url) {
  TileCache cache = cache_over(std::move(cache_dir), base::system_clock());
  cache.server = tile_server();
  cache.server.light = base_url;
  attach_worker(cache, base_url);
  return cache;
}

TileCache light_tile_cache(fs::path root, TileServer server, base::Clock const& clock) {
  TileCache cache = cache_over(root / "light", clock);
  cache.cache_root = std::move(root);
  cache.server = std::move(server);
  attach_worker(cache, cache.server.light);
  return cache;
}

TileCache default_tile_cache() {
  return light_tile_cache(tile_cache_dir());
}

TileCache tile_cache_without_worker(fs::path dir, base::Clock const& clock) {
  return cache_over(std::move(dir), clock);
}

TileCache offline_tile_cache() {
  return tile_cache_without_worker(tile_cache_dir());
}

} // namespace maps
