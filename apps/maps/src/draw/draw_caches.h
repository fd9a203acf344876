#pragma once
// What painting keeps between frames to draw the next one faster: the map raster's data and pin
// set, and the route's projected line. None of it changes what a frame shows; the window owns
// it beside the last frame record.

#include "geo/screen_lines.h"
#include "tiles/map_raster.h"

namespace maps {

struct DrawCaches {
  MapRasterCache raster;
  /// The route's screen line, kept between frames of one zoom level.
  ScreenLine route_line;
};

} // namespace maps
