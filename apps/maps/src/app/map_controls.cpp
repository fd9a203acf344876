#include "app/map_controls.h"

namespace maps {

namespace {

constexpr double CONTROL_TOPS[MAP_CONTROLS.size()] = {16.0, 56.0, 106.0, 156.0};

} // namespace

zarn_ui::Rect map_control_rect(zarn_ui::Rect const& map_rect, MapControl control) {
  double const top = map_rect.y0 + CONTROL_TOPS[static_cast<std::size_t>(control)];
  return {map_rect.x1 - 56.0, top, map_rect.x1 - 16.0, top + 40.0};
}

std::optional<MapControl> hit_map_control(zarn_ui::Rect const& map_rect, double x, double y) {
  for (MapControl const control : MAP_CONTROLS) {
    if (map_control_rect(map_rect, control).contains({x, y})) {
      return control;
    }
  }
  return std::nullopt;
}

} // namespace maps
