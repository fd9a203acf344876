#include "geo/clusters.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/saturate.h"

namespace maps {

namespace {

std::uint64_t cell_key(std::int64_t cx, std::int64_t cy) {
  return (static_cast<std::uint64_t>(cx) << 32) ^ (static_cast<std::uint64_t>(cy) & 0xffffffffu);
}

/// Cell -> the newest group whose first point lies in it, the others chained through `next`:
/// one flat table probed in place, not a node and a list per cell (nine lookups a point made
/// those the cost of clustering thousands of places).
class Cells {
public:
  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

  explicit Cells(std::size_t most) {
    std::size_t size = 16;
    while (size < 2 * most) {
      size *= 2;
    }
    keys_.resize(size);
    heads_.assign(size, NONE);
    mask_ = size - 1;
  }

  /// The newest group of the cell, or NONE.
  std::uint32_t head(std::uint64_t key) const { return heads_[slot(key)]; }
  /// Makes `group` the cell's newest; answers the one before it, or NONE.
  std::uint32_t push(std::uint64_t key, std::uint32_t group) {
    std::size_t const at = slot(key);
    keys_[at] = key;
    return std::exchange(heads_[at], group);
  }

private:
  // The slot holding `key`, or the empty one where it would go.
  std::size_t slot(std::uint64_t key) const {
    std::uint64_t h = key * 0x9e3779b97f4a7c15ull;
    h ^= h >> 32;
    std::size_t at = static_cast<std::size_t>(h) & mask_;
    while (heads_[at] != NONE && keys_[at] != key) {
      at = (at + 1) & mask_;
    }
    return at;
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> heads_;
  std::size_t mask_ = 0;
};

} // namespace

std::vector<PointCluster> cluster_points(std::span<zarn_ui::Point const> points, double spacing) {
  assert(spacing > 0.0);
  std::vector<PointCluster> clusters;
  std::vector<std::uint32_t> next; // per group, the one before it in its cell
  // A point's candidates lie in its own cell and the eight around it.
  Cells cells(points.size());
  double const limit2 = spacing * spacing;
  for (std::size_t i = 0; i < points.size(); ++i) {
    zarn_ui::Point const p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      continue;
    }
    std::int64_t const cx = base::saturating_cast<std::int64_t>(std::floor(p.x / spacing));
    std::int64_t const cy = base::saturating_cast<std::int64_t>(std::floor(p.y / spacing));
    std::uint32_t best = Cells::NONE;
    double best_d2 = limit2;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::uint32_t c = cells.head(cell_key(cx + dx, cy + dy)); c != Cells::NONE;
             c = next[c]) {
          double const ex = p.x - clusters[c].at.x;
          double const ey = p.y - clusters[c].at.y;
          double const d2 = ex * ex + ey * ey;
          // Of groups equally near, the oldest, as going through them in order would find.
          if (d2 < best_d2 || (d2 == best_d2 && d2 < limit2 && c < best)) {
            best_d2 = d2;
            best = c;
          }
        }
      }
    }
    if (best != Cells::NONE) {
      ++clusters[best].count;
      continue;
    }
    auto const group = static_cast<std::uint32_t>(clusters.size());
    next.push_back(cells.push(cell_key(cx, cy), group));
    clusters.push_back(PointCluster{p, i, 1});
  }
  return clusters;
}

} // namespace maps
