// The frame. In the compact layout with the panel open, the map's own controls go under the
// panel's scrim.

#include "draw/frame_draw.h"

#include "app/maps_app.h"
#include "draw/chrome_draw.h"
#include "draw/map_layers.h"
#include "draw/nav_card_draw.h"
#include "draw/side_panel_draw.h"
#include "offline_panel/offline_panel.h"
#include "platform/text/text_renderer.h"
#include "platform/theme/theme.h"
#include "ui/paint.h"
#include "ui/palette.h"

namespace maps {

namespace {

/// The focused control as this frame painted it: a painted target by its action, a route field
/// by its slot, anything else where the focus last saw it.
std::optional<zarn_ui::Rect> focus_ring_rect(MapsApp const& app, FrameLayout const& frame) {
  if (app.offline_panel.open) {
    // The card reflows (a longer status, another area): the ring follows the control.
    for (auto const& c : offline_panel_specs(frame.offline)) {
      if (!app.offline_focus_id.empty() && c.control.id == app.offline_focus_id) {
        return c.control.rect;
      }
    }
    return app.focus_rect;
  }
  if (app.focus_action) {
    for (auto const& target : frame.hit_targets) {
      if (target.action == *app.focus_action) {
        return target.rect;
      }
    }
  }
  if (app.focus_id == "maps.route.origin" && frame.endpoints.origin_rect) {
    return frame.endpoints.origin_rect;
  }
  if (app.focus_id == "maps.route.destination" && frame.endpoints.dest_rect) {
    return frame.endpoints.dest_rect;
  }
  if (app.focus_id == "maps.route.swap") {
    for (auto const& hit : frame.endpoints.hits) {
      if (hit.kind == EndpointHitKind::Swap) {
        return hit.rect;
      }
    }
  }
  return app.focus_rect;
}

/// A 2-pixel ring in the focus colour just outside the control, between two 1-pixel bands of
/// the surface colour so that it keeps its contrast over the map as over the panel.
void draw_focus_ring(MapsApp const& app, FrameLayout const& frame, zarn_ui::Scene& scene,
                     zarn_ui::Affine const& t, zarn_ui::Theme const& theme) {
  if (!app.focus_visible || app.overflow_menu.is_open() ||
      attribution_sheet_open(app.attribution_sheet)) {
    return;
  }
  auto const rect = focus_ring_rect(app, frame);
  if (!rect || !(rect->width() > 0.0 && rect->height() > 0.0)) {
    return;
  }
  auto const grown = [&](double by) {
    return zarn_ui::Rect{rect->x0 - by, rect->y0 - by, rect->x1 + by, rect->y1 + by};
  };
  constexpr double RADIUS = 8.0;
  stroke_rounded_rect(scene, t, grown(2.0), RADIUS, theme.surface, 4.0);
  stroke_rounded_rect(scene, t, grown(2.0), RADIUS, theme.focus_border, FOCUS_RING_WIDTH);
}

} // namespace

void paint_frame(MapsApp const& app, FrameLayout& frame, DrawCaches& caches, zarn_ui::Scene& scene,
                 zarn_ui::Affine transform, zarn_ui::widget::DrawCtx const& ctx) {
  zarn_ui::Theme const& theme = ctx.theme;
  TextRenderer const& text = ctx.text;
  frame.map_rect = app.window_rect();
  MapPalette const palette = map_palette(theme);
  MapProjection const projection = app.viewport_projection();

  bool const imagery =
      draw_map_layers(app, frame, caches, scene, transform, text, theme, palette, projection);
  bool const under_scrim = map_under_scrim(app);
  if (under_scrim) {
    draw_map_overlays(app, scene, transform, text, theme, imagery);
    draw_map_controls_under_scrim(app, scene, transform, text, theme);
  }
  draw_side_panel(app, frame, scene, transform, text, theme);
  if (!under_scrim) {
    draw_map_overlays(app, scene, transform, text, theme, imagery);
  }
  draw_map_chrome(app, frame, scene, transform, text, theme);
  draw_focus_ring(app, frame, scene, transform, theme);
}

void paint_nav_card_surface(MapsApp const& app, FrameLayout& frame, zarn_ui::Scene& scene,
                            zarn_ui::Affine const& transform, zarn_ui::widget::DrawCtx const& ctx) {
  if (app.model.route && !app.nav_placement.is_in_window()) {
    draw_nav_card(app, frame, scene, transform, ctx.text, ctx.theme);
  }
}

} // namespace maps
