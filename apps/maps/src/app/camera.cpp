// The camera: pan, zoom about a point, fitting to points and plans; the layout rectangles the
// map viewport and the side panel derive from; the visible bounds; the nearby places to list.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/maps_app.h"
#include "app/nav_card.h"
#include "geo/geo.h"

namespace maps {

namespace {

constexpr double COMPACT_WIDTH = 720.0;
constexpr double OUTER_MARGIN = 16.0;
constexpr double FIT_MARGIN = 70.0;
constexpr double FIT_MIN_WIDTH = 200.0;
constexpr double FIT_ZOOM_CAP = 16.5;
constexpr double MIN_ZOOM = 3.0;
constexpr double MAX_ZOOM = 19.0;
constexpr std::size_t NEAREST_POIS = 10;
/// Room kept between fitted points and the navigation card.
constexpr double CARD_CLEARANCE = 8.0;

double distance_from(LatLon a, LatLon b) {
  return haversine_m(a.lat, a.lon, b.lat, b.lon);
}

// The points in world pixels at `zoom`, relative to the middle of their box, and that box; none
// for points that are not all finite.
struct FitShape {
  std::vector<zarn_ui::Point> points;
  Rect box;
  WorldPx mid;
};

std::optional<FitShape> fit_shape(std::span<LatLon const> points, double zoom) {
  std::vector<WorldPx> world;
  world.reserve(points.size());
  Rect box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (auto const& p : points) {
    WorldPx const px = project_mercator(p.lat, p.lon, zoom);
    if (!std::isfinite(px.x) || !std::isfinite(px.y)) {
      return std::nullopt;
    }
    world.push_back(px);
    box = {std::min(box.x0, px.x), std::min(box.y0, px.y), std::max(box.x1, px.x),
           std::max(box.y1, px.y)};
  }
  if (world.empty()) {
    return std::nullopt;
  }
  WorldPx const mid{(box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0};
  FitShape out{{}, {box.x0 - mid.x, box.y0 - mid.y, box.x1 - mid.x, box.y1 - mid.y}, mid};
  out.points.reserve(world.size());
  for (auto const& px : world) {
    out.points.push_back({px.x - mid.x, px.y - mid.y});
  }
  return out;
}

// Where the middle of the points' box goes on the screen: the middle of `area`, moved up or left
// (the least of the two) just so far that no point lies under the navigation card, when the box
// still keeps OUTER_MARGIN inside `area` then; else up and left as far as that margin allows.
zarn_ui::Point fit_target(FitShape const& shape, Rect const& area,
                          std::optional<Rect> const& card) {
  zarn_ui::Point target = area.center();
  if (!card) {
    return target;
  }
  Rect const covered{card->x0 - CARD_CLEARANCE, card->y0 - CARD_CLEARANCE,
                     card->x1 + CARD_CLEARANCE, card->y1 + CARD_CLEARANCE};
  bool const hidden = std::any_of(shape.points.begin(), shape.points.end(), [&](auto const& p) {
    return covered.contains({p.x + target.x, p.y + target.y});
  });
  if (!hidden) {
    return target;
  }
  double const up = shape.box.y1 + target.y - covered.y0;
  double const left = shape.box.x1 + target.x - covered.x0;
  bool const up_fits = shape.box.y0 + target.y - up >= area.y0 + OUTER_MARGIN;
  bool const left_fits = shape.box.x0 + target.x - left >= area.x0 + OUTER_MARGIN;
  if (up_fits && (!left_fits || up <= left)) {
    target.y -= up;
  } else if (left_fits) {
    target.x -= left;
  } else {
    // No room to clear it: as far up and left as the margins allow, so that less lies under it.
    target.y -= std::clamp(shape.box.y0 + target.y - (area.y0 + OUTER_MARGIN), 0.0, up);
    target.x -= std::clamp(shape.box.x0 + target.x - (area.x0 + OUTER_MARGIN), 0.0, left);
  }
  return target;
}

// The camera centre that puts the points where fit_target says.
std::optional<LatLon> fitted_centre(std::span<LatLon const> points, double zoom, Rect const& area,
                                    std::optional<Rect> const& card, zarn_ui::Point window_centre) {
  auto const shape = fit_shape(points, zoom);
  if (!shape) {
    return std::nullopt;
  }
  zarn_ui::Point const target = fit_target(*shape, area, card);
  // screen = world - world(centre) + window centre, solved for the centre.
  return unproject_mercator(shape->mid.x - target.x + window_centre.x,
                            shape->mid.y - target.y + window_centre.y, zoom);
}

} // namespace

bool MapsApp::compact() const {
  return window_rect_.width() < COMPACT_WIDTH;
}

double MapsApp::panel_width() const {
  double const w = window_rect_.width();
  if (compact()) {
    return std::min(w - 2 * OUTER_MARGIN, 384.0);
  }
  return std::clamp(0.42 * w, 300.0, 384.0);
}

zarn_ui::Rect MapsApp::side_panel_rect() const {
  auto const& r = window_rect_;
  return {r.x0 + OUTER_MARGIN, r.y0 + 74.0, r.x0 + OUTER_MARGIN + panel_width(),
          r.y1 - OUTER_MARGIN};
}

zarn_ui::Rect MapsApp::search_bar_rect() const {
  auto const& r = window_rect_;
  if (compact()) {
    return {r.x0 + 66.0, r.y0 + 16.0, std::max(r.x1 - 66.0, r.x0 + 186.0), r.y0 + 64.0};
  }
  return {r.x0 + OUTER_MARGIN, r.y0 + 16.0, r.x0 + OUTER_MARGIN + panel_width(), r.y0 + 64.0};
}

std::optional<zarn_ui::Rect> MapsApp::compact_menu_rect() const {
  if (!compact()) {
    return std::nullopt;
  }
  auto const& r = window_rect_;
  return zarn_ui::Rect{r.x0 + 16.0, r.y0 + 16.0, r.x0 + 56.0, r.y0 + 64.0};
}

zarn_ui::Point MapsApp::window_center() const {
  return {(window_rect_.x0 + window_rect_.x1) / 2.0, (window_rect_.y0 + window_rect_.y1) / 2.0};
}

MapProjection MapsApp::viewport_projection() const {
  auto const c = window_center();
  return MapProjection::make(model.center.lat, model.center.lon, model.zoom, c.x, c.y);
}

LatLonBox MapsApp::viewport_bounds() const {
  auto const p = viewport_projection();
  LatLon const a = unproject_point(p, window_rect_.x0, window_rect_.y0);
  LatLon const b = unproject_point(p, window_rect_.x1, window_rect_.y1);
  return {std::min(a.lat, b.lat), std::min(a.lon, b.lon), std::max(a.lat, b.lat),
          std::max(a.lon, b.lon)};
}

LatLon MapsApp::origin_or_center() const {
  return model.origin.value_or(model.center);
}

void MapsApp::schedule_map_idle() {
  map_idle_deadline = now() + MAP_IDLE_DELAY;
}

void MapsApp::jump_to(LatLon target) {
  if (!centre_before_jump) {
    centre_before_jump = model.center;
  }
  model.center = target;
  schedule_map_idle();
}

void MapsApp::pan(double dx, double dy) {
  centre_before_jump.reset();
  WorldPx const w = project_mercator(model.center.lat, model.center.lon, model.zoom);
  model.center = unproject_mercator(w.x - dx, w.y - dy, model.zoom);
  schedule_map_idle();
}

void MapsApp::zoom_by(double delta, double x, double y) {
  centre_before_jump.reset();
  auto const before = viewport_projection();
  LatLon const anchor = unproject_point(before, x, y);
  model.zoom = std::clamp(model.zoom + delta, MIN_ZOOM, MAX_ZOOM);
  auto const after = viewport_projection();
  zarn_ui::Point const moved = project_point(after, anchor.lat, anchor.lon);
  WorldPx const w = project_mercator(model.center.lat, model.center.lon, model.zoom);
  model.center = unproject_mercator(w.x + (moved.x - x), w.y + (moved.y - y), model.zoom);
  schedule_map_idle();
}

void MapsApp::fit_camera(std::span<LatLon const> points) {
  double const w = window_rect_.width();
  double const beside_panel = panel_width() + 2 * OUTER_MARGIN + 10.0;
  double width = compact() ? w - 2 * OUTER_MARGIN : w - beside_panel;
  width = std::max(width, FIT_MIN_WIDTH);
  auto const fit = fit_view_to_points(points, width, window_rect_.height(), FIT_MARGIN);
  if (!fit) {
    return;
  }
  model.center = fit->center;
  model.zoom = std::min(fit->zoom, FIT_ZOOM_CAP);
  // The zoom leaves room for the points beside the panel; the centre has to put them there too,
  // not in the window's middle, where the panel would cover their left part.
  Rect area = window_rect_;
  if (!compact()) {
    area.x0 = std::min(area.x0 + beside_panel - OUTER_MARGIN, area.x1 - FIT_MIN_WIDTH);
  }
  std::optional<Rect> card;
  if (nav_card_visible_in_window(*this)) {
    card = nav_card_window_rect(*this);
  }
  if (auto const centre = fitted_centre(points, model.zoom, area, card, window_center())) {
    model.center = *centre;
  }
  schedule_map_idle();
}

void MapsApp::fit_to_route() {
  if (model.route) {
    fit_camera(model.route->geometry);
  }
}

void MapsApp::fit_to_plan() {
  if (model.route && model.route->geometry.size() >= 2) {
    fit_camera(model.route->geometry);
    return;
  }
  if (model.transit_choice < model.transit.size()) {
    std::vector<LatLon> points;
    for (auto const& leg : model.transit[model.transit_choice].legs) {
      points.insert(points.end(), leg.geometry.begin(), leg.geometry.end());
    }
    if (points.size() >= 2) {
      fit_camera(points);
      return;
    }
  }
  std::vector<LatLon> ends;
  if (model.origin) {
    ends.push_back(*model.origin);
  }
  if (model.dest) {
    ends.push_back(*model.dest);
  }
  if (ends.size() == 2) {
    fit_camera(ends);
  }
}

std::vector<Poi> MapsApp::nearest_pois() const {
  LatLon const ref = origin_or_center();
  std::vector<std::pair<double, std::size_t>> order;
  order.reserve(nearby_pois.size());
  for (std::size_t i = 0; i < nearby_pois.size(); ++i) {
    order.emplace_back(distance_from(nearby_pois[i].pos, ref), i);
  }
  std::stable_sort(order.begin(), order.end(), [](auto const& a, auto const& b) {
    return std::isnan(b.first) ? !std::isnan(a.first) : (!std::isnan(a.first) && a.first < b.first);
  });
  std::vector<Poi> out;
  for (std::size_t k = 0; k < order.size() && k < NEAREST_POIS; ++k) {
    out.push_back(nearby_pois[order[k].second]);
  }
  if (selected_poi) {
    bool const listed =
        std::any_of(out.begin(), out.end(), [&](Poi const& p) { return p.id == *selected_poi; });
    auto const it = std::find_if(nearby_pois.begin(), nearby_pois.end(),
                                 [&](Poi const& p) { return p.id == *selected_poi; });
    if (!listed && it != nearby_pois.end()) {
      if (out.size() >= NEAREST_POIS) {
        out.pop_back();
      }
      out.insert(out.begin(), *it);
    }
  }
  return out;
}

} // namespace maps
