#include "shell/maps_window.h"

#include <algorithm>

#include "draw/frame_draw.h"
#include "input/focus.h"
#include "input/input.h"
#include "input/semantics.h"
#include "ui/attribution_sheet.h"

namespace maps {

void MapsWindow::tick(zarn_ui::State& state) {
  // The tiles the last frame showed stay in memory longest; those it lacked are asked for once
  // the tick's poll has taken the replies that arrived.
  app.tiles.touch_tiles(frame.tiles.shown);
  app.tick(state);
  app.tiles.request_tiles(frame.tiles.wanted);
  frame.tiles = {};
  tiles_to_ask_ = false;
}

zarn_ui::layout::NodeId MapsWindow::build_layout(zarn_ui::layout::LayoutTree& tree,
                                                 zarn_ui::Theme const& /*theme*/,
                                                 zarn_ui::widget::NodeWidgetMap& map) {
  return app.build_layout(tree, this, map);
}

void MapsWindow::apply_layout(zarn_ui::layout::LayoutTree const& tree, zarn_ui::Point origin,
                              zarn_ui::layout::NodeId node) {
  app.apply_layout(tree, origin, node);
}

void MapsWindow::draw(zarn_ui::Scene& scene, zarn_ui::Affine transform,
                      zarn_ui::widget::DrawCtx const& ctx) {
  lay_out_attribution_sheet(app.attribution_sheet, ctx.text, ctx.theme, app.window_rect());
  FrameLayout next;
  paint_frame(app, next, caches, scene, transform, ctx);
  frame = std::move(next);
  adopt_frame(app, frame);
  // A focus sent ahead by a key lands on what this frame placed; a scroll to show it needs one
  // more frame.
  refocus_frame_ = settle_focus(app, frame);
  tiles_to_ask_ = std::any_of(frame.tiles.wanted.begin(), frame.tiles.wanted.end(),
                              [&](TileKey key) { return app.tiles.would_request(key); });
}

bool MapsWindow::needs_frame() const {
  // A frame that lacked tiles is followed by one whose tick asks for them.
  return app.needs_frame() || tiles_to_ask_ || refocus_frame_;
}

std::optional<zarn_ui::Rect> MapsWindow::modal_rect() const {
  if (attribution_sheet_open(app.attribution_sheet)) {
    return app.attribution_sheet.dialog.box_rect;
  }
  if (app.offline_panel.open && !frame.offline.targets.empty()) {
    return frame.offline.targets.front().rect;
  }
  return std::nullopt;
}

void MapsWindow::handle_event(zarn_ui::Event const& event, zarn_ui::Modifiers modifiers,
                              zarn_ui::State* state, double scale, bool& handled) {
  handle_maps_event(app, frame, event, modifiers, state, scale, handled);
}

std::optional<zarn_ui::access::AccessNode> MapsWindow::accessibility_tree() const {
  return maps_accessibility_tree(app, frame);
}

zarn_ui::access::AccessPresentation MapsWindow::access_presentation() const {
  return maps_access_presentation(app, frame);
}

std::optional<zarn_ui::Rect>
MapsWindow::semantic_node_rect(std::span<std::size_t const> path) const {
  return maps_semantic_node_rect(app, frame, path);
}

bool MapsWindow::perform_semantic_action(zarn_ui::State& state, std::string_view id,
                                         zarn_ui::widget::SemanticArgument const& argument) {
  return maps_perform_semantic_action(app, frame, state, id, argument);
}

void MapsWindow::draw_nav_card(zarn_ui::Scene& scene, zarn_ui::Affine const& transform,
                               zarn_ui::widget::DrawCtx const& ctx) {
  // The card's own surface is painted after the window's frame: its rectangles join that
  // frame's record.
  paint_nav_card_surface(app, frame, scene, transform, ctx);
}

} // namespace maps
