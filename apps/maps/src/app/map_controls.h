#pragma once
// The floating map controls at the map's right edge (zoom in and out, locate, traffic): where
// each is laid out and which one a point hits.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/scene/geometry.h"

namespace maps {

/// The floating map controls, top to bottom.
enum class MapControl : std::uint8_t { ZoomIn, ZoomOut, Locate, Traffic };
inline constexpr std::array<MapControl, 4> MAP_CONTROLS = {MapControl::ZoomIn, MapControl::ZoomOut,
                                                           MapControl::Locate, MapControl::Traffic};

/// 40 × 40 at the map's right edge (x1 − 56 to x1 − 16); zoom in and out touch, a 10-pixel gap
/// precedes Locate and Traffic.
zarn_ui::Rect map_control_rect(zarn_ui::Rect const& map_rect, MapControl control);

/// The first control, top to bottom, whose rectangle holds the point (half-open); none when no
/// control does.
std::optional<MapControl> hit_map_control(zarn_ui::Rect const& map_rect, double x, double y);

} // namespace maps
