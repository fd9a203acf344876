#pragma once
// MapsApp: the application's state and its operations. It holds the live model, all UI state,
// the ends of the worker channels, the tile cache and the action host, and answers the frame
// tick, layout, deadlines and resources. Painting and input live in the folders above, which the
// window (shell/maps_window.h) calls with the last frame record. Everything here runs on the UI
// thread; the operations are defined in one source file per concern (tick, requests, camera,
// operations, dispatch).

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/map_controls.h"
#include "app/requests.h"
#include "app/resource_surface/resources.h"
#include "base/channel.h"
#include "base/clock.h"
#include "doc/load.h"
#include "doc/save_notice.h"
#include "doc/stored_model.h"
#include "endpoint_editor/endpoint_editor.h"
#include "geo/projection.h"
#include "geo/screen_lines.h"
#include "location/location.h"
#include "model/actions.h"
#include "model/types.h"
#include "net/poi.h"
#include "offline_panel/panel_state.h"
#include "platform/actions/host.h"
#include "platform/scene/geometry.h"
#include "platform/surface/floating_placement.h"
#include "platform/surface/floating_surface.h"
#include "platform/widget/widget.h"
#include "platform/widgets/context_menu.h"
#include "platform/widgets/tooltip.h"
#include "sample/sample_data.h"
#include "sample/street_network.h"
#include "search_box/search_box.h"
#include "tiles/map_raster.h"
#include "tiles/tile_cache.h"
#include "ui/attribution_sheet.h"
#include "ui/suggestion_list.h"
#include "ui/ui_action.h"

namespace zarn_ui::doc {
class Document;
}

namespace maps {

/// The accessibility id of a saved place's row in the side panel: this prefix and the place's id.
inline constexpr std::string_view SAVED_PLACE_ID_PREFIX = "maps.place:";

struct FrameLayout;

/// Nearby places load this long after the map stops moving.
inline constexpr auto MAP_IDLE_DELAY = std::chrono::milliseconds(450);
/// At most this many points of interest of one answer are kept.
inline constexpr std::size_t MAX_NEARBY_POIS = 140;

/// What is known of the navigation card's life outside the window, beside its placement.
struct NavCardFlags {
  /// The card has left the window since the navigation started.
  bool left_window = false;
  /// The platform reports the card on the desktop.
  bool on_desktop = false;
  /// The card is to live on the desktop ("Float navigation").
  bool to_desktop = false;
  bool operator==(NavCardFlags const&) const = default;
};

/// The offline download's counters as the tick last saw them.
struct OfflineCounters {
  std::uint64_t download = 0; // which download
  std::uint32_t total = 0;
  std::uint32_t done = 0;
  std::uint32_t failed = 0;
  bool operator==(OfflineCounters const&) const = default;
};

class MapsApp {
public:
  MapsApp() : MapsApp(base::channel<ServiceResult>()) {}
  MapsApp(MapsApp&&) = default;

  // Owned members, in the order they are released.
  MapModel model;
  StreetNetwork road_network;
  zarn_actions::ActionHost actions;
  /// Hover tooltips of the map controls.
  zarn_ui::widget::TooltipHost tooltips;
  SearchBox search_box;
  EndpointEditor endpoints;
  ResultSender results_tx;
  base::Receiver<ServiceResult> results_rx;
  std::optional<base::Receiver<LocationResult>> location_rx;
  std::optional<zarn_actions::ActionCompletion> finished_action;
  TileCache tiles;
  std::vector<Poi> nearby_pois;
  std::optional<std::string> selected_poi;
  /// "More map options": Attribution, Offline maps, Licenses, Float navigation.
  zarn_ui::widget::ContextMenu overflow_menu;
  /// The attribution and licences sheet; closed at start.
  AttributionSheet attribution_sheet = new_attribution_sheet();
  OfflinePanel offline_panel;
  TrafficOverlay traffic;
  /// Whether the street network and traffic come in cached tiles, and the zoom of the frames.
  MapRaster map_raster;
  /// The zoom whose map the frame after its change was asked for (once per zoom).
  std::optional<double> map_settle_asked;
  /// The next request to the platform about the navigation card's surface.
  std::optional<zarn_ui::floating_surface::SurfaceSpec> surface_request;
  ServiceUrls services;
  /// The persisted fields as last copied from the document, shared by the tick and dispatch.
  DocBaseline doc_baseline;
  /// The document's model as the resource surface last loaded it, while the live model's copy
  /// lags behind the document (a change from outside before the next tick).
  StoredModel resource_model;
  /// Queries searched where no document was at hand (a published search); the next tick
  /// records them in the document as a search from the box is recorded at once.
  std::vector<std::string> unrecorded_searches;

  // Plain members.
  std::optional<zarn_ui::layout::NodeId> layout_node;
  std::optional<LatLonBox> places_box;
  /// Where the navigation card is: in the window, on the desktop, or handing off.
  zarn_ui::surface::FloatingPlacement nav_placement;
  std::optional<std::uint32_t> nav_drag;
  std::array<double, 2> nav_card_size{360.0, 156.0};
  NavCardFlags nav_flags;
  bool traffic_on = false;
  /// The map control under the pointer.
  std::optional<MapControl> hot_control;
  std::optional<base::Instant> map_idle_deadline;
  /// Where the map was centred before the camera last moved onto an opened target; the route's
  /// default origin until the user moves the map.
  std::optional<LatLon> centre_before_jump;
  zarn_ui::Rect window_rect_;
  std::array<double, 2> pointer_pos{0.0, 0.0};
  std::array<double, 2> drag_last{0.0, 0.0};
  /// How far the side panel's content is scrolled.
  double panel_scroll = 0.0;
  zarn_ui::Rect detached_rect;
  std::uint64_t places_generation = 0;
  std::uint32_t jobs_in_flight = 0;
  /// The last transit lookup failed (its reason is in the status), rather than finding none.
  bool transit_failed = false;
  OfflineCounters last_offline_counters;
  bool pointer_down = false;
  bool map_press = false;
  bool map_dragged = false;
  bool doc_loaded = false;
  bool open_problem_shown = false; // a saved document that could not be opened was reported
  /// A status that stays until the user's next action (a saved document kept aside): put
  /// back over any other status meanwhile, and drawn whole over several lines.
  std::optional<std::string> held_status;
  SaveNotice save_notice; // a failing save on the status line
  bool live = true;
  bool locating = false;
  std::optional<zarn_actions::RequestId> pending_request;
  bool nav_open = false;
  bool panel_collapsed = false;
  bool nav_card_hover = false;
  bool reduce_motion = false;
  /// The keyboard focus of the main view by its control's accessibility id (empty: none; a saved
  /// place's row is SAVED_PLACE_ID_PREFIX and the place's id) and
  /// where that control was last seen. The open menu, sheet and offline panel hold their own
  /// focus and leave this one as it was, so it comes back when they close.
  std::string focus_id;
  std::optional<zarn_ui::Rect> focus_rect;
  /// The painted target's action when the focus is on one, so the ring follows it as it moves.
  std::optional<UiAction> focus_action;
  /// The focus ring shows only after a key moved or used the focus; a press hides it.
  bool focus_visible = false;
  /// The offline panel's focus by control id; empty: its search field.
  std::string offline_focus_id;
  /// Where the focus goes once the next frame has placed what a key brought up: the first row
  /// of the search results (else the panel's first control), or the side panel's first control.
  enum class FocusLanding : std::uint8_t { None, FirstResult, Panel };
  FocusLanding focus_landing = FocusLanding::None;

  /// "Now" for debounces and deadlines; tests replace it.
  base::Clock const* clock = &base::system_clock();
  /// How location requests reach the portal; tests point it at a private bus.
  LocationConfig location_config;

  // The frame (maps_app.cpp, tick.cpp, nav_card.cpp, resource_surface/), called by the window.
  void tick(zarn_ui::State& state);
  zarn_ui::layout::NodeId build_layout(zarn_ui::layout::LayoutTree& tree,
                                       zarn_ui::widget::Widget* owner,
                                       zarn_ui::widget::NodeWidgetMap& map);
  void apply_layout(zarn_ui::layout::LayoutTree const& tree, zarn_ui::Point origin,
                    zarn_ui::layout::NodeId node);
  zarn_ui::Rect window_rect() const { return window_rect_; }
  void set_reduce_motion(bool on) {
    reduce_motion = on;
    nav_placement.set_reduce_motion(on); // hand-offs end at once, not frozen half-way
  }
  /// The basemap's style follows the theme: its tiles are another set.
  void set_theme(zarn_ui::Theme const& theme);
  bool is_busy() const;
  bool needs_frame() const;
  std::optional<base::Instant> next_deadline() const;
  bool is_dragging_surface() const { return nav_drag.has_value(); }
  // Published actions (published_actions.cpp).
  std::vector<std::string> published_action_ids() const;
  zarn_ui::widget::InvokeResult invoke_action(std::uint8_t effect, std::string_view id,
                                              std::span<std::uint8_t const> argument);
  zarn_ui::widget::StartOutcome start_action(zarn_actions::RequestId const& request,
                                             std::uint8_t effect, std::string_view id,
                                             std::span<std::uint8_t const> argument);
  std::optional<zarn_actions::ActionCompletion>
  take_action_result(zarn_actions::RequestId const& request);
  std::optional<std::vector<zarn_ui::doc::ChangeHash>> take_host_record();
  std::vector<zarn_actions::Resource> root_resources(zarn_ui::State& state);
  zarn_actions::ResourcePage list_resources(zarn_ui::State& state, std::uint64_t cursor,
                                            std::uint64_t limit);
  std::optional<zarn_actions::Resource> resolve_resource(zarn_ui::State& state,
                                                         std::string_view id);
  /// The workspace's own verbs, for asking which published actions can run, without building
  /// its children.
  std::vector<zarn_actions::ActionSpec> root_verbs(zarn_ui::State& state);
  /// What a fresh load of the document's model answers now: the live model's copy of the
  /// fields and the live places when they are the stored ones, else a load made only when the
  /// document changed since the last one.
  StoredView stored_view(zarn_ui::State& state);
  /// The same but for the places, which may be left out: for readers of the other fields.
  MapModel const* stored_model_but_places(zarn_ui::State& state);
  /// Takes over the places that actions from outside wrote since the last tick, reading only
  /// those, when nothing else changed the document meanwhile; the tick's refresh does the rest.
  void take_external_place_writes(zarn_ui::State& state);
  // The navigation card's floating surface (nav_card.cpp).
  std::optional<zarn_ui::floating_surface::SurfaceSpec> take_surface_request();
  std::vector<zarn_ui::floating_surface::DetachedSurface> detached_surface() const;
  std::optional<zarn_ui::floating_surface::SurfaceSpec> surface_spec() const;
  void set_detached_rect(zarn_ui::Rect rect);
  void apply_placement_event(zarn_ui::floating_surface::PlacementEvent const& event);

  base::Instant now() const { return clock->now(); }

  // The frame tick (tick.cpp).
  void tick_doc(zarn_ui::doc::Document& doc);
  void endpoint_query_changed(EndpointEvent event);
  void rank_places(std::vector<Place>& places, std::string_view query) const;

  // Writing model changes (dispatch.cpp). A refused action's error says why it was not kept.
  base::Result<void> dispatch_maps_action(zarn_ui::doc::Document& doc, MapsAction const& action);

  // Camera and layout (camera.cpp).
  bool compact() const;
  double panel_width() const;
  zarn_ui::Rect side_panel_rect() const;
  zarn_ui::Rect search_bar_rect() const;
  std::optional<zarn_ui::Rect> compact_menu_rect() const;
  zarn_ui::Point window_center() const;
  MapProjection viewport_projection() const;
  LatLonBox viewport_bounds() const;
  LatLon origin_or_center() const;
  /// Every change of the view calls it (pans, zooms, jumps, fits, location fixes): the places
  /// near the view are asked for once it rests.
  void schedule_map_idle();
  void pan(double dx, double dy);
  /// Centres the map on an opened target, remembering where the user was looking.
  void jump_to(LatLon target);
  void zoom_by(double delta, double x, double y);
  void fit_camera(std::span<LatLon const> points);
  void fit_to_route();
  void fit_to_plan();
  std::vector<Poi> nearest_pois() const;

  // Search, directions and location (operations.cpp).
  std::vector<Place> local_suggestions(std::string_view text) const;
  std::vector<Place> local_matches(std::string_view text) const;
  LatLon route_origin();
  void destination_from_selection();
  void request_route();
  void request_transit();
  /// The local date-time now; the demo day's clock when live services are off.
  OffsetDateTime transit_now() const;
  /// The time options of a transit request: none for "depart now", else now plus the offset.
  TransitQuery transit_query() const;
  void start_locating();
  void set_traffic(bool on);
  /// Runs the search box's query; records it in the history through `doc` when there is one.
  void submit_search(zarn_ui::doc::Document* doc);
  void refresh_transit_if_active();
  void open_transit(zarn_ui::doc::Document& doc);
  void open_directions();
  void directions_to_poi();
  void open_place(std::string_view id);
  void select_poi(std::string_view id);
  void toggle_saved_place(zarn_ui::doc::Document& doc);
  void end_navigation(zarn_ui::doc::Document& doc);
  void run_map_control(MapControl control);
  void show_panel(Panel panel);

private:
  /// Origin and destination for planning: the destination from the selection when none is set,
  /// the origin written into the model; none without a destination.
  std::optional<std::pair<LatLon, LatLon>> plan_endpoints();

  explicit MapsApp(std::pair<ResultSender, base::Receiver<ServiceResult>> channel)
      : results_tx(std::move(channel.first)), results_rx(std::move(channel.second)) {
    results_rx.wake_ui_on_send(); // answers reach a sleeping window at once
  }

  void handle_result(zarn_ui::doc::Document& doc, ServiceResult result);
  void handle_location();
  void fire_search_debounce();
  void fire_map_idle();
  void fire_area_search_debounce();
  void poll_tiles(zarn_ui::doc::Document& doc);
  void fire_endpoint_debounce();
};

/// The string a published action's JSON argument holds; the decoder's error otherwise.
base::Result<std::string> decode_json_string(std::span<std::uint8_t const> bytes);

/// "2026-06-15T09:15:00+02:00": the local date-time with its offset.
std::string rfc3339(OffsetDateTime const& when);

/// What the application takes from the frame it just drew: the zoom the map was drawn at, the
/// navigation card's hover where the card is gone, and the panel's scroll within its content.
void adopt_frame(MapsApp& app, FrameLayout const& frame);

/// The application object around a model: channels, inputs and panels in their initial state.
MapsApp build_maps_app(MapModel model, StreetNetwork road_network, TileCache tiles, bool nav_open,
                       bool live);

/// The plain start: default model, no street network, the light tile cache with its worker,
/// live services.
MapsApp default_maps_app();

} // namespace maps
