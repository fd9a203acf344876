#include "draw/place_pins.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace maps {
namespace {

MapModel places_model(int n) {
  MapModel m = default_map_model();
  for (int i = 0; i < n; ++i) {
    m.places.push_back(new_place("p" + std::to_string(i), "Place", PlaceCategory::Museum,
                                 48.1 + i * 0.01, 11.5 + i * 0.01, ""));
  }
  return m;
}

// A frame's pins cost a comparison when nothing they show changed: the set (clusters, tiles,
// badge texts) is the very one of the previous frame, and only a change that moves or recolours a
// pin, or a new zoom, makes another.
TEST(PlacePins, TheSetIsRemadeOnlyWhenWhatThePinsShowChanged) {
  struct Case {
    char const* name;
    std::function<void(MapModel&, double&)> change;
    bool remade;
  } const cases[] = {
      {"nothing", [](MapModel&, double&) {}, false},
      {"a name", [](MapModel& m, double&) { m.places[1].name = "Renamed"; }, false},
      {"the saved flag", [](MapModel& m, double&) { m.places[1].saved = true; }, false},
      {"the camera centre", [](MapModel& m, double&) { m.center.lat += 0.01; }, false},
      {"a position", [](MapModel& m, double&) { m.places[1].pos.lat += 0.001; }, true},
      {"a category", [](MapModel& m, double&) { m.places[1].category = PlaceCategory::Cafe; },
       true},
      {"a new place",
       [](MapModel& m, double&) {
         m.places.push_back(new_place("new", "New", PlaceCategory::Park, 48.0, 11.0, ""));
       },
       true},
      {"the selection", [](MapModel& m, double&) { m.selected = "p2"; }, true},
      {"the zoom", [](MapModel&, double& zoom) { zoom += 1.0; }, true},
  };
  TextRenderer const text;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    MapModel model = places_model(5);
    double zoom = 12.0;
    PinLayer layer;
    auto const first = place_pin_set(layer, text, model, zoom);
    EXPECT_EQ(place_pin_set(layer, text, model, zoom).get(), first.get()) << "a frame at rest";
    c.change(model, zoom);
    auto const next = place_pin_set(layer, text, model, zoom);
    EXPECT_EQ(next.get() != first.get(), c.remade);
  }
}

// While the zoom changes, a set made close by serves: its pins, moved to the frame's zoom, lie
// where the set made at that zoom puts them.
TEST(PlacePins, AZoomingFrameKeepsASetMadeCloseByAndMovesItsPins) {
  TextRenderer const text;
  MapModel const model = places_model(5); // far apart: no clusters
  PinLayer layer;
  auto const made = place_pin_set(layer, text, model, 12.0, 0.125);
  EXPECT_EQ(place_pin_set(layer, text, model, 12.1, 0.125).get(), made.get());
  EXPECT_NE(place_pin_set(layer, text, model, 12.2, 0.125).get(), made.get());

  PinLayer exact_layer;
  auto const exact = place_pin_set(exact_layer, text, model, 12.1);
  ASSERT_EQ(exact->pins.size(), made->pins.size());
  double const k = std::exp2(12.1 - made->zoom);
  for (std::size_t i = 0; i < made->pins.size(); ++i) {
    EXPECT_NEAR(made->pins[i].world_x * k, exact->pins[i].world_x, 1e-6);
    EXPECT_NEAR(made->pins[i].world_y * k, exact->pins[i].world_y, 1e-6);
  }
}

} // namespace
} // namespace maps
