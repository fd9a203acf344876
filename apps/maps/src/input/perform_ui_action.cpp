#include "input/perform_ui_action.h"

#include <algorithm>
#include <cstdint>

#include "app/maps_app.h"
#include "app/overflow_menu.h"
#include "app/search.h"
#include "base/overloaded.h"
#include "platform/launch/state.h"

namespace maps {

namespace {

/// The transit time offset the UI keeps: 0 to 24 hours, in minutes.
constexpr std::int64_t MAX_TRANSIT_OFFSET = 1440;

void post(MapsApp& app, zarn_ui::doc::Document& doc, MapsAction::Value value) {
  app.dispatch_maps_action(doc, MapsAction{std::move(value)});
}

void perform_search_item(MapsApp& app, zarn_ui::doc::Document& doc, SearchItem const& item) {
  switch (item.kind) {
  case SearchItem::Kind::Field:
    app.search_box.editing = true;
    break;
  case SearchItem::Kind::Clear:
    clear_search_suggestions(app.search_box);
    app.model.query.clear();
    app.model.results.clear();
    break;
  case SearchItem::Kind::Result:
    pick_search_suggestion(app, &doc, item.index);
    break;
  case SearchItem::Kind::Inert:
    break;
  }
}

void post_transit_time(MapsApp& app, zarn_ui::doc::Document& doc, TransitTime time) {
  post(app, doc, MapsAction::SetTransitTime{time});
  app.refresh_transit_if_active();
}

void toggle_overflow_menu(MapsApp& app) {
  if (app.overflow_menu.is_open()) {
    app.overflow_menu.close();
  } else {
    open_overflow_menu(app);
  }
}

} // namespace

void perform_ui_action(MapsApp& app, zarn_ui::State& state, UiAction action) {
  zarn_ui::doc::Document& doc = state.document();
  using A = UiAction;
  // One case per action, no catch-all: an action added to UiAction does not compile until it
  // is handled here.
  std::visit(base::Overloaded{
                 [](A::None const&) {},
                 [&](A::Search const& v) { perform_search_item(app, doc, v.item); },
                 [&](A::TogglePanelCollapse const&) { app.panel_collapsed = !app.panel_collapsed; },
                 [&](A::BackToPlaces const&) {
                   app.model.panel = Panel::Explore;
                   reset_endpoint_editor(app.endpoints);
                   app.panel_scroll = 0.0;
                 },
                 [&](A::TravelMode const& v) {
                   if (app.model.mode == v.mode) {
                     return;
                   }
                   post(app, doc, MapsAction::SetTravelMode{v.mode});
                   app.model.panel = Panel::Directions;
                   if (v.mode == TravelMode::Transit) {
                     app.request_transit();
                   } else {
                     app.request_route();
                   }
                 },
                 [&](A::OpenSavedPlace const& v) { app.open_place(v.id); },
                 [&](A::OpenPoi const& v) {
                   auto const it = std::find_if(app.nearby_pois.begin(), app.nearby_pois.end(),
                                                [&](Poi const& p) { return p.id == v.id; });
                   if (it == app.nearby_pois.end()) {
                     return;
                   }
                   app.jump_to(it->pos);
                   app.selected_poi = v.id;
                   app.nav_open = true;
                 },
                 [&](A::ClosePoi const&) { app.selected_poi.reset(); },
                 [&](A::PoiDirections const&) { app.directions_to_poi(); },
                 [&](A::SearchAgain const& v) {
                   app.model.query = v.text;
                   app.submit_search(&doc);
                 },
                 [&](A::ClearRecents const&) { post(app, doc, MapsAction::ClearRecents{}); },
                 [&](A::ToggleNavigation const&) { app.nav_open = !app.nav_open; },
                 [&](A::CloseNavigation const&) { app.nav_open = false; },
                 [&](A::Directions const&) { app.open_directions(); },
                 [&](A::Transit const&) { app.open_transit(doc); },
                 [&](A::ToggleSaved const&) { app.toggle_saved_place(doc); },
                 [&](A::ClearRoute const&) { app.end_navigation(doc); },
                 [&](A::UseMyLocation const&) { app.start_locating(); },
                 [&](A::TransitTimeMode const& v) {
                   TransitTime time = app.model.transit_time;
                   time.mode = v.arrive ? TransitTimeMode::Arrive : TransitTimeMode::Depart;
                   post_transit_time(app, doc, time);
                 },
                 [&](A::TransitTimeDelta const& v) {
                   TransitTime time = app.model.transit_time;
                   // Widened so that no delta can overflow before the clamp.
                   std::int64_t const offset = std::clamp<std::int64_t>(
                       std::int64_t{time.offset_min} + std::int64_t{v.minutes}, 0,
                       MAX_TRANSIT_OFFSET);
                   time.offset_min = static_cast<std::int32_t>(offset);
                   post_transit_time(app, doc, time);
                 },
                 [&](A::LeaveNow const&) {
                   post_transit_time(app, doc, TransitTime{TransitTimeMode::Depart, 0});
                 },
                 [&](A::SelectJourney const& v) {
                   app.model.transit_choice = v.index;
                   app.fit_to_plan();
                 },
                 [&](A::Overflow const&) { toggle_overflow_menu(app); },
             },
             action.value);
}

} // namespace maps
