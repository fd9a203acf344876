#include "tiles/tile_grid.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "geo/geo.h"

namespace maps {

namespace {

// Far beyond any world column at zoom 19, yet small enough that adding a span cannot overflow.
constexpr std::int64_t MAX_TILE_INDEX = std::int64_t{1} << 40;

/// The inclusive tile ranges of a box at one zoom.
struct TileRange {
  std::uint32_t x_min, x_max, y_min, y_max;
};

TileRange box_range(GeoBox const& box, std::uint8_t z) {
  TileXY const a = tile_for(z, box.north, box.west);
  TileXY const b = tile_for(z, box.south, box.east);
  std::uint32_t const last = (std::uint32_t{1} << z) - 1;
  return TileRange{std::min(a.x, b.x), std::min(std::max(a.x, b.x), last), std::min(a.y, b.y),
                   std::min(std::max(a.y, b.y), last)};
}

/// The zoom range of a box listing; nothing when it is empty.
std::optional<std::pair<std::uint8_t, std::uint8_t>> zoom_range(std::uint8_t z0, std::uint8_t z1) {
  std::uint8_t const lo = std::min(z0, z1);
  std::uint8_t const hi = std::min(std::max(z0, z1), MAX_TILE_ZOOM);
  if (lo > hi) {
    return std::nullopt;
  }
  return std::pair{lo, hi};
}

/// How many iterations the view loop runs for a span: the span itself plus the two extra.
std::int64_t span_steps(double extent, double tile) {
  std::int64_t const span = base::saturating_cast<std::int64_t>(std::ceil(extent / tile));
  return std::clamp<std::int64_t>(span, -2, MAX_VISIBLE_SPAN) + 2;
}

} // namespace

std::vector<TilePlacement> visible_tiles(LatLon centre, double zoom, ViewRect viewport,
                                         ScreenPoint anchor) {
  // std::round rounds half away from zero.
  int const z = std::clamp(base::saturating_cast<int>(std::round(zoom)), 0, int{MAX_TILE_ZOOM});
  double const scale = std::exp2(zoom - z);
  double const tile = 256.0 * scale;
  std::int64_t const n = std::int64_t{1} << z;
  WorldPx const c = project_mercator(centre.lat, centre.lon, z);

  double const left = c.x - (anchor.x - viewport.x0) / scale;
  double const top = c.y - (anchor.y - viewport.y0) / scale;
  std::int64_t const c0 = std::clamp(base::saturating_cast<std::int64_t>(std::floor(left / 256.0)),
                                     -MAX_TILE_INDEX, MAX_TILE_INDEX);
  std::int64_t const r0 = std::clamp(base::saturating_cast<std::int64_t>(std::floor(top / 256.0)),
                                     -MAX_TILE_INDEX, MAX_TILE_INDEX);
  std::int64_t const column_steps = span_steps(viewport.x1 - viewport.x0, tile);
  std::int64_t const row_steps = span_steps(viewport.y1 - viewport.y0, tile);

  std::vector<TilePlacement> out;
  for (std::int64_t r = r0; r < r0 + row_steps; ++r) {
    if (r < 0 || r >= n) {
      continue;
    }
    double const y0 = (static_cast<double>(r) * 256.0 - c.y) * scale + anchor.y;
    for (std::int64_t col = c0; col < c0 + column_steps; ++col) {
      std::int64_t const wrapped = ((col % n) + n) % n;
      double const x0 = (static_cast<double>(col) * 256.0 - c.x) * scale + anchor.x;
      out.push_back(
          TilePlacement{TileKey{static_cast<std::uint32_t>(wrapped), static_cast<std::uint32_t>(r),
                                static_cast<std::uint8_t>(z)},
                        x0, y0, x0 + tile, y0 + tile});
    }
  }
  return out;
}

std::vector<TileKey> tiles_in_box(GeoBox box, std::uint8_t z0, std::uint8_t z1) {
  std::vector<TileKey> keys;
  auto zooms = zoom_range(z0, z1);
  if (!zooms) {
    return keys;
  }
  std::size_t const expected = std::min<std::size_t>(count_area_tiles(box, z0, z1), MAX_AREA_TILES);
  keys.reserve(expected);
  for (unsigned z = zooms->first; z <= zooms->second; ++z) {
    TileRange const range = box_range(box, static_cast<std::uint8_t>(z));
    for (std::uint64_t y = range.y_min; y <= range.y_max; ++y) {
      for (std::uint64_t x = range.x_min; x <= range.x_max; ++x) {
        if (keys.size() >= MAX_AREA_TILES) {
          return keys;
        }
        keys.push_back(TileKey{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint8_t>(z)});
      }
    }
  }
  return keys;
}

std::uint32_t count_area_tiles(GeoBox box, std::uint8_t z0, std::uint8_t z1) {
  auto zooms = zoom_range(z0, z1);
  if (!zooms) {
    return 0;
  }
  // At most 20 zooms of 2^19 * 2^19 tiles: the sum fits 64 bits.
  std::uint64_t total = 0;
  for (unsigned z = zooms->first; z <= zooms->second; ++z) {
    TileRange const range = box_range(box, static_cast<std::uint8_t>(z));
    total += (std::uint64_t{range.x_max} - range.x_min + 1) *
             (std::uint64_t{range.y_max} - range.y_min + 1);
  }
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

namespace {

GeoBox region_box(DownloadedRegion const& region) {
  return {std::min(region.min.lat, region.max.lat), std::min(region.min.lon, region.max.lon),
          std::max(region.min.lat, region.max.lat), std::max(region.min.lon, region.max.lon)};
}

} // namespace

std::vector<TileKey> region_tiles(DownloadedRegion const& region) {
  return tiles_in_box(region_box(region), region.z0, region.z1);
}

std::uint32_t region_tile_count(DownloadedRegion const& region) {
  return count_area_tiles(region_box(region), region.z0, region.z1);
}

bool region_holds(DownloadedRegion const& region, TileKey key) {
  auto const zooms = zoom_range(region.z0, region.z1);
  if (!zooms || key.z < zooms->first || key.z > zooms->second) {
    return false;
  }
  TileRange const range = box_range(region_box(region), key.z);
  return key.x >= range.x_min && key.x <= range.x_max && key.y >= range.y_min &&
         key.y <= range.y_max;
}

} // namespace maps
