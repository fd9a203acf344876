#pragma once
// MapsWindow: what the platform drives. It owns the application, the record of the last frame
// drawn and painting's caches, and answers the widget and floating-surface interfaces by
// calling the application (state and operations), draw/ (painting, which fills a fresh frame
// record) and input/ (events, focus and the accessibility tree, which read the last one).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/frame_layout.h"
#include "app/maps_app.h"
#include "draw/draw_caches.h"
#include "platform/surface/floating_surface.h"
#include "platform/widget/widget.h"

namespace maps {

class MapsWindow final : public zarn_ui::widget::Widget,
                         public zarn_ui::floating_surface::FloatingSurfaceDelegate {
public:
  MapsWindow() = default;
  explicit MapsWindow(MapsApp app) : app(std::move(app)) {}
  MapsWindow(MapsWindow&&) = default;

  MapsApp app;
  /// What the last frame drawn learned about the screen.
  FrameLayout frame;
  DrawCaches caches;

  // Widget interface.
  std::string_view type_name() const override { return "MapsApp"; }
  std::string_view widget_id() const override { return "maps_app"; }
  void tick(zarn_ui::State& state) override;
  zarn_ui::layout::NodeId build_layout(zarn_ui::layout::LayoutTree& tree,
                                       zarn_ui::Theme const& theme,
                                       zarn_ui::widget::NodeWidgetMap& map) override;
  void apply_layout(zarn_ui::layout::LayoutTree const& tree, zarn_ui::Point origin,
                    zarn_ui::layout::NodeId node) override;
  void draw(zarn_ui::Scene& scene, zarn_ui::Affine transform,
            zarn_ui::widget::DrawCtx const& ctx) override;
  zarn_ui::Rect window_rect() const override { return app.window_rect(); }
  void set_reduce_motion(bool on) override { app.set_reduce_motion(on); }
  void set_theme(zarn_ui::Theme const& theme) override { app.set_theme(theme); }
  bool is_busy() const override { return app.is_busy(); }
  bool needs_frame() const override;
  std::optional<base::Instant> next_deadline() const override { return app.next_deadline(); }
  std::optional<zarn_ui::Rect> modal_rect() const override;
  void handle_event(zarn_ui::Event const& event, zarn_ui::Modifiers modifiers,
                    zarn_ui::State* state, double scale, bool& handled) override;
  bool is_dragging_surface() const override { return app.is_dragging_surface(); }
  std::vector<std::string> published_action_ids() const override {
    return app.published_action_ids();
  }
  zarn_ui::widget::InvokeResult invoke_action(std::uint8_t effect, std::string_view id,
                                              std::span<std::uint8_t const> argument) override {
    return app.invoke_action(effect, id, argument);
  }
  zarn_ui::widget::StartOutcome start_action(zarn_actions::RequestId const& request,
                                             std::uint8_t effect, std::string_view id,
                                             std::span<std::uint8_t const> argument) override {
    return app.start_action(request, effect, id, argument);
  }
  std::optional<zarn_actions::ActionCompletion>
  take_action_result(zarn_actions::RequestId const& request) override {
    return app.take_action_result(request);
  }
  std::optional<std::vector<zarn_ui::doc::ChangeHash>> take_host_record() override {
    return app.take_host_record();
  }
  std::vector<zarn_actions::Resource> root_resources(zarn_ui::State& state) override {
    return app.root_resources(state);
  }
  zarn_actions::ResourcePage list_resources(zarn_ui::State& state, std::uint64_t cursor,
                                            std::uint64_t limit) override {
    return app.list_resources(state, cursor, limit);
  }
  std::optional<zarn_actions::Resource> resolve_resource(zarn_ui::State& state,
                                                         std::string_view id) override {
    return app.resolve_resource(state, id);
  }
  std::vector<zarn_actions::ActionSpec> root_verbs(zarn_ui::State& state) override {
    return app.root_verbs(state);
  }
  std::optional<zarn_ui::access::AccessNode> accessibility_tree() const override;
  zarn_ui::access::AccessPresentation access_presentation() const override;
  std::optional<zarn_ui::Rect> semantic_node_rect(std::span<std::size_t const> path) const override;
  bool perform_semantic_action(zarn_ui::State& state, std::string_view id,
                               zarn_ui::widget::SemanticArgument const& argument) override;

  // The navigation card's floating surface.
  zarn_ui::floating_surface::FloatingSurfaceDelegate* as_floating_surface_mut() override {
    return this;
  }
  zarn_ui::floating_surface::FloatingSurfaceDelegate const* as_floating_surface() const override {
    return this;
  }
  std::optional<zarn_ui::floating_surface::SurfaceSpec> take_surface_request() override {
    return app.take_surface_request();
  }
  void draw_nav_card(zarn_ui::Scene& scene, zarn_ui::Affine const& transform,
                     zarn_ui::widget::DrawCtx const& ctx) override;
  std::vector<zarn_ui::floating_surface::DetachedSurface> detached_surface() const override {
    return app.detached_surface();
  }
  std::optional<zarn_ui::floating_surface::SurfaceSpec> surface_spec() const override {
    return app.surface_spec();
  }
  void set_detached_rect(zarn_ui::Rect rect) override { app.set_detached_rect(rect); }
  void apply_placement_event(zarn_ui::floating_surface::PlacementEvent const& event) override {
    app.apply_placement_event(event);
  }

private:
  /// The last frame lacked tiles that the next tick can ask for.
  bool tiles_to_ask_ = false;
  bool refocus_frame_ = false;
};

} // namespace maps
