#pragma once
// Painting one frame of the main window, and the navigation card on its own surface. Painting
// reads the application and writes only the frame record (and its caches): what the frame
// learned about the screen is read afterwards by input, the accessibility tree and the tick.

#include "app/frame_layout.h"
#include "draw/draw_caches.h"
#include "platform/scene/scene.h"
#include "platform/widget/widget.h"

namespace maps {

class MapsApp;

/// The map layers, the side panel, the scale bar and imagery banner, and the map chrome on top,
/// in that order, with the frame's hit targets in the same order. `frame` starts empty.
void paint_frame(MapsApp const& app, FrameLayout& frame, DrawCaches& caches, zarn_ui::Scene& scene,
                 zarn_ui::Affine transform, zarn_ui::widget::DrawCtx const& ctx);

/// The navigation card on its own desktop surface, while it is out of the window.
void paint_nav_card_surface(MapsApp const& app, FrameLayout& frame, zarn_ui::Scene& scene,
                            zarn_ui::Affine const& transform, zarn_ui::widget::DrawCtx const& ctx);

} // namespace maps
