// Answers whose texts are each within what the readers accept, but whose composed texts are not:
// fed on the results channel as the request threads send them, they must be kept whole, and the
// status must never report an outcome the document refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/load.h"
#include "model/limits.h"
#include "net/geocode.h"
#include "net/routing.h"
#include "scenario.h"

namespace maps::test {
namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

/// A geocoder hit without a name, named after its street and house number.
std::string street_hit(int i, std::size_t road_bytes, std::size_t number_bytes) {
  return fmt::format(R"({{"osm_type":"way","osm_id":{},"lat":"48.{}","lon":"11.5",
    "display_name":"Somewhere {}, City","class":"highway","type":"residential",
    "address":{{"road":"{}","house_number":"{}"}}}})",
                     1000 + i, 130 + i, i, std::to_string(i) + std::string(road_bytes - 1, 'r'),
                     std::string(number_bytes, '7'));
}

std::vector<Place> stored_places(Session& s) {
  auto const model = load_model_from_doc(s.doc());
  return model ? model->places : std::vector<Place>{};
}

TEST(ComposedAnswerScenario, SearchHitsNamedByALongStreetAndNumberAreAllKept) {
  Session s({"--empty"}, 1280, 800);
  std::string answer = "[";
  for (int i = 0; i < 8; ++i) {
    answer += (i ? "," : "") + street_hit(i, 4000, 200);
  }
  answer += "]";
  auto places = parse_search_answer(answer);
  ASSERT_TRUE(places) << places.error();
  ASSERT_EQ(places->size(), 8u);
  ASSERT_TRUE(s.app().results_tx.send(result::Search{std::move(*places), "long road"}));
  s.frame();

  EXPECT_EQ(s.app().model.status, "8 results for \xE2\x80\x9Clong road\xE2\x80\x9D");
  auto const stored = stored_places(s);
  EXPECT_EQ(stored.size(), 8u) << "each result can be opened and saved";
  for (auto const& place : stored) {
    SCOPED_TRACE(place.id);
    EXPECT_LE(place.name.size(), MAX_PLACE_TEXT_BYTES);
    EXPECT_NE(place.name.find(std::string(3999, 'r') + " 777"), std::string::npos);
    EXPECT_TRUE(place.name.ends_with(ELLIPSIS));
  }
  // The first result is open: its card offers saving it.
  ASSERT_TRUE(s.app().model.selected);
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                          [&](Place const& p) { return p.id == *s.app().model.selected; }));
  EXPECT_TRUE(s.painted("Save"));
}

/// A road route of one roundabout step onto a street named with `name_bytes` bytes.
std::string roundabout_route(std::size_t name_bytes) {
  return fmt::format(R"({{"code":"Ok","routes":[{{"distance":1200.0,"duration":300.0,
    "geometry":{{"coordinates":[[11.56,48.13],[11.57,48.14],[11.58,48.14]]}},
    "legs":[{{"steps":[
      {{"maneuver":{{"type":"depart"}},"name":"A","distance":600.0}},
      {{"maneuver":{{"type":"roundabout","modifier":"right"}},"name":"{}","distance":600.0}},
      {{"maneuver":{{"type":"arrive"}},"name":"","distance":0.0}}]}}]}}]}})",
                     std::string(name_bytes, 'n'));
}

TEST(ComposedAnswerScenario, ARouteWhoseInstructionOutgrowsItsStreetNameReplacesTheEstimate) {
  Session s({"--panel=directions"}, 1280, 800);
  MapsApp& app = s.app();
  ASSERT_TRUE(app.model.origin && app.model.dest);
  auto route = parse_route_answer(roundabout_route(4090), *app.model.origin, *app.model.dest,
                                  app.model.mode);
  ASSERT_TRUE(route) << route.error();
  ASSERT_TRUE(app.results_tx.send(result::Route{std::move(*route)}));
  s.frame();

  EXPECT_EQ(app.model.status, "Route updated");
  ASSERT_TRUE(app.model.route);
  EXPECT_DOUBLE_EQ(app.model.route->distance_m, 1200.0) << "the estimate stayed";
  ASSERT_EQ(app.model.route->steps.size(), 3u);
  std::string const& roundabout = app.model.route->steps[1].instruction;
  EXPECT_LE(roundabout.size(), MAX_PLACE_TEXT_BYTES);
  EXPECT_TRUE(roundabout.starts_with("At the roundabout, take the exit onto nnn"));
  EXPECT_TRUE(roundabout.ends_with(ELLIPSIS));
  auto const stored = load_model_from_doc(s.doc());
  ASSERT_TRUE(stored && stored->route);
  EXPECT_DOUBLE_EQ(stored->route->distance_m, 1200.0);
}

// Should a text outgrow its limit anyway (an action from a caller that does not cut), the
// outcome says the route was not kept instead of "Route updated".
TEST(ComposedAnswerScenario, ARouteTheDocumentRefusesIsNotReportedAsUpdated) {
  Session s({"--panel=directions"}, 1280, 800);
  MapsApp& app = s.app();
  ASSERT_TRUE(app.model.route);
  double const estimate = app.model.route->distance_m;
  Route refused = *app.model.route;
  refused.distance_m = estimate + 1000.0;
  refused.steps[0].instruction = std::string(MAX_PLACE_TEXT_BYTES + 1, 'x');
  ASSERT_TRUE(app.results_tx.send(result::Route{std::move(refused)}));
  s.frame();

  EXPECT_EQ(app.model.status, "Route not kept (offline estimate shown): a route step's "
                              "instruction is longer than 4096 bytes");
  EXPECT_EQ(app.model.status_kind, StatusKind::Error);
  EXPECT_TRUE(probe::find_text_cmd(s.scene, "Route not kept", true)) << "the pill shows it";
  ASSERT_TRUE(app.model.route);
  EXPECT_DOUBLE_EQ(app.model.route->distance_m, estimate);
}

} // namespace
} // namespace maps::test
