#pragma once
// The tile grid: which tiles cover a view, a box or a downloaded area, counted without listing
// them where a box may be any size. Pure functions of the Web Mercator tiling, any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/types.h"
#include "tiles/tile_types.h"

namespace maps {

/// Highest zoom drawn or downloaded.
inline constexpr std::uint8_t MAX_TILE_ZOOM = 19;
/// Rows or columns listed for one view at most (a zoom far below 0 would otherwise list
/// millions of sub-pixel tiles).
inline constexpr std::int64_t MAX_VISIBLE_SPAN = 256;
/// Keys listed for one box at most (about 48 MiB of keys); a box of a stored region can be any
/// size, and its listing must not exhaust memory.
inline constexpr std::size_t MAX_AREA_TILES = std::size_t{1} << 22;

/// One visible tile and its screen rectangle in logical pixels.
struct TilePlacement {
  TileKey key;
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

struct ViewRect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
};

/// A box in degrees, not wrapped across the antimeridian.
struct GeoBox {
  double south = 0.0;
  double west = 0.0;
  double north = 0.0;
  double east = 0.0;
};

/// The tiles covering `viewport` when `centre` is drawn at `anchor`: the integer zoom nearest to
/// `zoom` (0 to 19), scaled by 2^(zoom - z); two extra rows and columns past the view; columns
/// wrap around the antimeridian, rows outside the world are skipped. Row by row, west to east.
std::vector<TilePlacement> visible_tiles(LatLon centre, double zoom, ViewRect viewport,
                                         ScreenPoint anchor);

/// Every tile of `box` at zooms min(z0, z1) .. min(max(z0, z1), 19), zoom by zoom, north to
/// south, west to east; at most MAX_AREA_TILES keys.
std::vector<TileKey> tiles_in_box(GeoBox box, std::uint8_t z0, std::uint8_t z1);

/// How many tiles `tiles_in_box` covers, computed without listing them (saturating).
std::uint32_t count_area_tiles(GeoBox box, std::uint8_t z0, std::uint8_t z1);

/// The tiles of a downloaded area (its corners normalised).
std::vector<TileKey> region_tiles(DownloadedRegion const& region);
/// How many tiles `region_tiles` lists, computed without listing them.
std::uint32_t region_tile_count(DownloadedRegion const& region);

/// Whether `region_tiles(region)` holds `key`, without listing them.
bool region_holds(DownloadedRegion const& region, TileKey key);

} // namespace maps
