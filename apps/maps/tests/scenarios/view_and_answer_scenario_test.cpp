// User sessions in which what the window shows must follow what happened: every change of the
// view asks for the places near it once the map rests, and service answers reach the user in
// the user's words, with frames drawn in between as the window loop runs them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/map_controls.h"
#include "app/nav_card.h"
#include "draw/chrome_draw.h"
#include "local_server.h"
#include "location/location.h"
#include "net/poi.h"
#include "net/transit.h"
#include "scenario.h"

namespace maps::test {
namespace {

using namespace std::chrono_literals;

/// One way the user starts a wait, the wait it arms and how long that wait is. The lengths are
/// written as numbers, so a wrong constant fails here.
struct Wait {
  char const* what;
  std::vector<std::string> switches;
  std::function<void(Session&)> act;
  std::function<std::optional<base::Instant>(MapsApp const&)> deadline;
  std::chrono::milliseconds length;
};

void PrintTo(Wait const& w, std::ostream* os) {
  *os << w.what;
}

std::optional<base::Instant> search_wait(MapsApp const& app) {
  return app.search_box.debounce;
}
std::optional<base::Instant> endpoint_wait(MapsApp const& app) {
  return app.endpoints.debounce;
}
std::optional<base::Instant> map_idle(MapsApp const& app) {
  return app.map_idle_deadline;
}

Wait const WAITS[] = {
    {"typing a search",
     {"--empty"},
     [](Session& s) {
       s.click(*s.search_item(SearchItem::field()));
       s.type("mar");
     },
     search_wait,
     280ms},
    {"typing an endpoint",
     {"--edit-from"},
     [](Session& s) { s.type("sen"); },
     endpoint_wait,
     280ms},
    {"dragging the map",
     {"--empty"},
     [](Session& s) {
       s.drag({900, 400}, {920, 400});
     },
     map_idle,
     450ms},
    {"picking a search result",
     {"--search"},
     [](Session& s) { s.click(*s.search_item(SearchItem::result(0))); },
     map_idle,
     450ms},
    {"fitting the plan with f",
     {"--panel=directions"},
     [](Session& s) { s.type("f"); },
     map_idle,
     450ms},
    {"a road route arriving",
     {"--panel=directions"},
     [](Session& s) {
       ASSERT_TRUE(s.app().model.route);
       ASSERT_TRUE(s.app().results_tx.send(result::Route{*s.app().model.route}));
       s.frame();
     },
     map_idle,
     450ms},
    {"a location fix",
     {"--empty"},
     [](Session& s) {
       auto [tx, rx] = base::channel<LocationResult>();
       s.app().location_rx = std::move(rx);
       s.app().locating = true;
       ASSERT_TRUE(tx.send(LocationFix{48.2, 11.6}));
       s.frame();
       EXPECT_EQ(s.app().model.center, (LatLon{48.2, 11.6}));
     },
     map_idle,
     450ms},
};

class WaitTest : public ::testing::TestWithParam<Wait> {};

TEST_P(WaitTest, IsArmedForItsLengthAndEndsThen) {
  Wait const& w = GetParam();
  Session s(w.switches, 1280, 800);
  s.app().map_idle_deadline.reset();
  w.act(s);
  ASSERT_TRUE(w.deadline(s.app())) << "nothing armed";
  EXPECT_EQ(*w.deadline(s.app()), s.clock.now() + w.length);
  s.wait(w.length - 1ms);
  EXPECT_TRUE(w.deadline(s.app()));
  s.wait(1ms);
  EXPECT_FALSE(w.deadline(s.app()));
}

INSTANTIATE_TEST_SUITE_P(UserSessions, WaitTest, ::testing::ValuesIn(WAITS), [](auto const& info) {
  std::string name;
  for (char const c : std::string(info.param.what)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
});

// After a jump the places near the new view are asked for once the map rests.
TEST(ViewScenario, PickingAResultAsksForThePlacesAroundIt) {
  Session s({"--search"}, 1280, 800);
  std::uint64_t const asked = s.app().places_generation;
  s.click(*s.search_item(SearchItem::result(0)));
  ASSERT_GE(s.app().model.zoom, 14.0);
  s.wait(450ms);
  EXPECT_EQ(s.app().places_generation, asked + 1);
  ASSERT_TRUE(s.app().places_box);
  auto const view = s.app().viewport_bounds();
  EXPECT_LE(s.app().places_box->south, view.south);
  EXPECT_GE(s.app().places_box->north, view.north);
}

// A fitted route lies in the map area the panel and the navigation card leave free, at the zoom
// that area's width allows.
TEST(ViewScenario, AFittedRouteLiesBesideThePanelAndClearOfTheCard) {
  struct Case {
    double width, height;
  } const cases[] = {{1280, 800}, {900, 700}, {1600, 1000}};
  for (auto const& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{}", c.width, c.height));
    Session s({"--panel=directions"}, c.width, c.height);
    MapsApp& app = s.app();
    ASSERT_FALSE(app.compact());
    // North-west to south-east: its end lies where the card docks.
    Route route = *app.model.route;
    route.geometry = {{48.16, 11.45}, {48.15, 11.52}, {48.12, 11.60}, {48.10, 11.70}};
    ASSERT_TRUE(app.results_tx.send(result::Route{route}));
    s.frame();
    ASSERT_EQ(app.model.route->geometry, route.geometry);
    ASSERT_TRUE(nav_card_visible_in_window(app));
    Rect const panel = app.side_panel_rect();
    Rect const card = nav_card_window_rect(app);
    Rect const window = app.window_rect();
    auto const projection = app.viewport_projection();
    double left = window.x1;
    double right = window.x0;
    for (LatLon const& p : route.geometry) {
      zarn_ui::Point const at = project_point(projection, p.lat, p.lon);
      SCOPED_TRACE(fmt::format("point at {:.0f},{:.0f}", at.x, at.y));
      EXPECT_GT(at.x, panel.x1) << "under the panel";
      EXPECT_FALSE(card.contains(at)) << "under the card";
      EXPECT_TRUE(window.contains(at));
      left = std::min(left, at.x);
      right = std::max(right, at.x);
    }
    // No narrower than the fit of the free width allows: the zoom is the fit's.
    EXPECT_GT(right - left, (window.width() - panel.x1 - 26) / 2);
  }
}

// The status line is drawn at every window width, beside the panel where the map has room and
// over the compact panel's foot where it has none, never under a control.
TEST(ViewScenario, TheStatusLineIsReadableAtEveryWidth) {
  std::string const status = "Map imagery unavailable offline \xE2\x80\x94 reconnect and try again";
  struct Case {
    double width;
    bool whole; // the text fits without a cut
  } const cases[] = {{1280, true}, {900, true},  {600, true},
                     {480, true},  {400, false}, {360, false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(fmt::format("{} wide", c.width));
    Session s({"--error"}, c.width, 700);
    ASSERT_EQ(s.app().model.status, status);
    auto const* painted =
        probe::find_text_cmd(s.scene, c.whole ? status : "Map imagery unav", !c.whole);
    ASSERT_NE(painted, nullptr) << "the status is not drawn, or cut to a word";
    Rect const pill = s.layout().status_rect;
    Rect const window = s.app().window_rect();
    EXPECT_EQ(pill.intersect(window), pill) << "it leaves the window";
    EXPECT_TRUE(pill.intersect(overflow_button_rect(window)).is_empty());
    for (MapControl const control : MAP_CONTROLS) {
      EXPECT_TRUE(pill.intersect(map_control_rect(s.layout().map_rect, control)).is_empty());
    }
  }
}

// The demonstration's clock reads Monday 09:00: an arrival on another day names it.
TEST(AnswerScenario, ARouteArrivingOnAnotherDaySaysWhichDay) {
  struct Case {
    double hours;
    char const* shown;
  } const cases[] = {
      {5.0, "Arrive 14:00"},
      {16.0, "Arrive Tue 01:00"},
      {156.05, "Arrive Sun 21:03"},
      {216.0, "Arrive 09:00 +9 d"},
  };
  Session s({"--panel=directions"}, 1280, 800);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.shown);
    Route route = *s.app().model.route;
    route.duration_s = c.hours * 3600.0;
    ASSERT_TRUE(s.app().results_tx.send(result::Route{route}));
    s.frame();
    ASSERT_EQ(s.app().model.status, "Route updated");
    EXPECT_TRUE(s.painted(c.shown));
  }
}

// A planner answer as it comes: a short name padded with spaces, a headsign with a space in
// front, and the query's own endpoints under the planner's placeholder names.
constexpr char const* LIVE_PLAN = R"({"itineraries":[{
  "duration":1800,"startTime":"2024-05-01T07:41:00Z","endTime":"2024-05-01T08:11:00Z",
  "transfers":0,"legs":[
   {"mode":"WALK","from":{"name":"START"},"to":{"name":"Yorckstr."},"duration":120,
    "startTime":"2024-05-01T07:41:00Z","endTime":"2024-05-01T07:43:00Z"},
   {"mode":"RAIL","routeShortName":"B  ","headsign":" Robinson","from":{"name":"Yorckstr. "},
    "to":{"name":"END"},"duration":1680,"intermediateStops":[{"name":"a"},{"name":"b"}],
    "startTime":"2024-05-01T07:43:00Z","endTime":"2024-05-01T08:11:00Z"}]}]})";

TEST(AnswerScenario, LiveTransitLegsReadAsTheUserKnowsThem) {
  Session s({"--panel=transit"}, 1280, 800);
  std::string const origin = s.app().model.origin_name;
  std::string const dest = s.app().model.dest_name;
  ASSERT_FALSE(origin.empty());
  ASSERT_FALSE(dest.empty());
  auto plan = parse_transit_plan(LIVE_PLAN);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_TRUE(s.app().results_tx.send(result::Transit{std::move(*plan)}));
  s.frame();
  s.frame();
  ASSERT_EQ(s.app().model.transit.size(), 1u);
  EXPECT_TRUE(s.painted("Train B \xE2\x86\x92 Robinson"));
  EXPECT_TRUE(s.painted(fmt::format("to Yorckstr.")));
  EXPECT_TRUE(s.painted(fmt::format("Yorckstr. \xE2\x86\x92 alight {} \xC2\xB7 2 stops", dest)));
  EXPECT_EQ(s.app().model.transit[0].legs[0].from_name, origin);
  // The built-in journeys draw their arrow once.
  Session demo({"--panel=transit"}, 1280, 800);
  EXPECT_TRUE(probe::find_text_cmd(demo.scene, "\xE2\x86\x92 \xE2\x86\x92", true) == nullptr);
  bool arrow = false;
  for (auto const* t : probe::text_cmds(demo.scene)) {
    arrow = arrow || t->text.find(" \xE2\x86\x92 ") != std::string::npos;
    EXPECT_EQ(t->text.find("\xE2\x86\x92 \xE2\x86\x92"), std::string::npos) << t->text;
    EXPECT_EQ(t->text.find("\xE2\x86\x92  "), std::string::npos) << t->text;
  }
  EXPECT_TRUE(arrow);
}

// The transit panel tells a lookup that failed from one the service answered with none; the
// status line keeps the failure's reason.
TEST(AnswerScenario, AFailedTransitLookupIsNotReportedAsNoneFound) {
  constexpr char const* NONE_FOUND = "No public-transport itineraries found.";
  constexpr char const* NOT_LOADED = "Departures could not be loaded.";
  struct Case {
    char const* what;
    base::Result<std::vector<TransitJourney>> answer;
    char const* panel;
    char const* not_panel;
    char const* status;
  } const cases[] = {
      {"the lookup failed", base::fail("HTTP 502 Bad Gateway"), NOT_LOADED, NONE_FOUND,
       "Transit lookup failed: HTTP 502 Bad Gateway"},
      {"the service found none", std::vector<TransitJourney>{}, NONE_FOUND, NOT_LOADED,
       "No transit options found"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({"--panel=transit"}, 1280, 800);
    s.app().request_transit(); // asked again: the demonstration's journeys are gone
    ASSERT_TRUE(s.app().model.transit.empty());
    ASSERT_TRUE(s.app().results_tx.send(result::Transit{c.answer}));
    s.frame();
    EXPECT_EQ(s.app().model.status, c.status);
    EXPECT_TRUE(s.painted(c.panel));
    EXPECT_FALSE(s.painted(c.not_panel));
    // Asking again forgets the failure.
    s.app().request_transit();
    s.frame();
    EXPECT_FALSE(s.painted(NOT_LOADED));
  }
}

TEST(AnswerScenario, APlacesQueryTheServiceGaveUpOnIsToldInTheUsersWords) {
  Session s({}, 1280, 800);
  auto answer = parse_pois(read_fixture("overpass_runtime_error.json"));
  ASSERT_TRUE(
      s.app().results_tx.send(result::NearbyPlaces{std::move(answer), s.app().places_generation}));
  s.frame();
  EXPECT_EQ(s.app().model.status, "Places unavailable: the places service timed out");
  EXPECT_TRUE(s.painted(s.app().model.status));
}

} // namespace
} // namespace maps::test
