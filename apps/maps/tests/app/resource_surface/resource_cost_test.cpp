// The resource surface answers from the document as a fresh load would, but an unchanged document
// costs no load: the bus asks which actions are enabled after every busy frame, and a full load
// with thousands of saved places takes longer than a frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/maps_app.h"
#include "doc/load.h"
#include "model/json.h"
#include "model/ops.h"
#include "platform/launch/state.h"
#include "sdk/sdk_integration.h"

namespace maps {
namespace {

constexpr int SAVED = 40;

Place saved_place(int i) {
  Place p = new_place("osm-node-" + std::to_string(i), "Place " + std::to_string(i),
                      PlaceCategory::Cafe, 48.1 + i * 1e-4, 11.5, "");
  p.saved = true;
  return p;
}

/// A plain start whose document holds SAVED saved places and a platform that decodes
/// "maps.action" payloads sent from outside.
struct SavedPlaces : ::testing::Test {
  zarn_ui::App platform_app;
  std::unique_ptr<zarn_ui::State> state = zarn_ui::State::in_memory();
  MapsApp app =
      build_maps_app(default_map_model(), StreetNetwork{}, offline_tile_cache(), false, false);

  void SetUp() override {
    register_maps_action_decoder(platform_app.action_registry_mut());
    state->attach_registry(&platform_app.action_registry());
    std::vector<Place> places;
    for (int i = 0; i < SAVED; ++i) {
      places.push_back(saved_place(i));
    }
    app.tick(*state);
    app.dispatch_maps_action(state->document(), MapsAction{MapsAction::UpsertPlaces{places}});
    app.tick(*state);
  }

  void from_outside(MapsAction const& action) {
    std::string const payload = to_json_text(action);
    auto applied = state->apply_external({"maps.action", {payload.begin(), payload.end()}});
    ASSERT_TRUE(applied) << applied.error().display();
  }

  /// Every way the platform reads the resources, as the bus does after a frame.
  void ask_everything() {
    app.root_resources(*state);
    app.root_verbs(*state);
    app.resolve_resource(*state, "maps.place:osm-node-3");
    app.resolve_resource(*state, "maps.plan-settings");
  }

  /// Whether the surface's model is the one a fresh load of the document gives, and (after a
  /// tick) the live places too.
  void expect_fresh(bool live_too = true) {
    auto const fresh = load_model_from_doc(state->document());
    StoredView const view = app.stored_view(*state);
    MapModel const* stored = view.fields;
    ASSERT_TRUE(fresh && stored);
    EXPECT_EQ(fresh->places, std::vector<Place>(view.places.begin(), view.places.end()));
    if (live_too) {
      EXPECT_EQ(fresh->places, app.model.places) << "the live places hold nothing of their own";
    }
    EXPECT_EQ(fresh->recents, stored->recents);
    EXPECT_EQ(fresh->route, stored->route);
    EXPECT_EQ(fresh->transit, stored->transit);
    EXPECT_EQ(fresh->mode, stored->mode);
    EXPECT_EQ(fresh->transit_time, stored->transit_time);
    EXPECT_EQ(fresh->origin, stored->origin);
    EXPECT_EQ(fresh->origin_name, stored->origin_name);
    EXPECT_EQ(fresh->dest, stored->dest);
    EXPECT_EQ(fresh->dest_name, stored->dest_name);
    EXPECT_EQ(fresh->regions, stored->regions);
  }
};

TEST_F(SavedPlaces, AnUnchangedDocumentIsNeverLoadedAgain) {
  auto const loads = full_model_loads();
  for (int frame = 0; frame < 5; ++frame) {
    app.tick(*state);
    ask_everything();
  }
  EXPECT_EQ(full_model_loads(), loads) << "ticks and resource calls on an unchanged document";
}

TEST_F(SavedPlaces, AChangeFromOutsideShowsAtOnceAndCostsOneLoad) {
  Place moved = saved_place(SAVED);
  moved.name = "Arrived from outside";
  from_outside(MapsAction{MapsAction::UpsertPlaces{{moved}}});

  auto const loads = full_model_loads();
  ask_everything();
  ask_everything();
  EXPECT_EQ(full_model_loads(), loads + 1) << "one load for the new heads, then reused";
  auto const found = app.resolve_resource(*state, "maps.place:" + moved.id);
  ASSERT_TRUE(found) << "the resources follow the document before the next tick";
  EXPECT_EQ(found->title, "Arrived from outside");
  expect_fresh(false);

  app.tick(*state); // the live model takes the change over: its own load
  auto const after_tick = full_model_loads();
  ask_everything();
  EXPECT_EQ(full_model_loads(), after_tick) << "the live model's copy serves again";
  expect_fresh();
}

// Another program upserting or unsaving a place over the bus: the next tick reads only the
// places it named, and the live model ends as a full load would have left it.
TEST_F(SavedPlaces, PlaceWritesFromOutsideAreTakenOverWithoutALoad) {
  Place renamed = saved_place(5);
  renamed.name = "Renamed from outside";
  from_outside(MapsAction{MapsAction::UpsertPlaces{{renamed, saved_place(SAVED + 1)}}});
  from_outside(MapsAction{MapsAction::SetPlaceSaved{"osm-node-7", false}});
  auto const loads = full_model_loads();
  app.tick(*state);
  EXPECT_EQ(full_model_loads(), loads);
  auto const fresh = load_model_from_doc(state->document());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(app.model.places, fresh->places);

  // Another kind of write from outside still reaches the live model, by the full comparison.
  auto const before_search = full_model_loads();
  from_outside(MapsAction{MapsAction::CommitSearch{"from outside"}});
  app.tick(*state);
  EXPECT_EQ(app.model.recents, std::vector<std::string>{"from outside"});
  EXPECT_EQ(full_model_loads(), before_search + 1);
}

TEST_F(SavedPlaces, TheAppsOwnChangesCostNoLoad) {
  auto const loads = full_model_loads();
  app.dispatch_maps_action(state->document(),
                           MapsAction{MapsAction::SetPlaceSaved{"osm-node-3", false}});
  ask_everything();
  EXPECT_FALSE(app.resolve_resource(*state, "maps.place:osm-node-3")) << "no longer saved";
  app.dispatch_maps_action(state->document(), MapsAction{MapsAction::CommitSearch{"bakery"}});
  ask_everything();
  EXPECT_EQ(full_model_loads(), loads);
  expect_fresh();
}

// The live places stand for the stored ones only while they hold nothing of their own: a place
// opened from the map (kept in the live model alone) or a live edit of a saved one never
// reaches the resources, which answer what the document holds.
TEST_F(SavedPlaces, TheLiveModelsOwnPlacesStayOutOfTheResources) {
  auto const place_3 = [](MapModel& m) -> Place& { return *find_place(m, "osm-node-3"); };
  struct Case {
    char const* name;
    std::function<void(MapModel&)> edit;
  } const cases[] = {
      {"a place of the live model alone",
       [](MapModel& m) { upsert_place(m, saved_place(SAVED + 7)); }},
      {"a saved place renamed in the live model",
       [&](MapModel& m) { place_3(m).name = "Renamed live"; }},
      {"a saved place unsaved in the live model", [&](MapModel& m) { place_3(m).saved = false; }},
  };
  auto const children = [&] {
    auto const roots = app.root_resources(*state);
    EXPECT_EQ(roots.size(), 1u);
    std::vector<std::string> titles;
    for (auto const& child : roots.at(0).children) {
      titles.push_back(child.title);
    }
    return titles;
  };
  app.tick(*state);
  auto const stored = children();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    MapModel const kept = app.model;
    c.edit(app.model);
    EXPECT_EQ(children(), stored);
    auto const found = app.resolve_resource(*state, "maps.place:osm-node-3");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Place 3");
    EXPECT_FALSE(app.resolve_resource(*state, "maps.place:osm-node-" + std::to_string(SAVED + 7)));
    expect_fresh(false);
    app.model = kept;
  }
}

TEST_F(SavedPlaces, RootVerbsAreTheWorkspaceVerbs) {
  struct Case {
    char const* name;
    bool live;
    std::vector<MapsAction> changes;
  } const cases[] = {
      {"offline, no recents", false, {}},
      {"live, with recents", true, {MapsAction{MapsAction::CommitSearch{"museum"}}}},
      {"recents cleared", true, {MapsAction{MapsAction::ClearRecents{}}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    app.live = c.live;
    for (auto const& change : c.changes) {
      app.dispatch_maps_action(state->document(), change);
    }
    auto const roots = app.root_resources(*state);
    ASSERT_EQ(roots.size(), 1u);
    auto const verbs = app.root_verbs(*state);
    ASSERT_EQ(verbs.size(), roots[0].actions.size());
    for (std::size_t i = 0; i < verbs.size(); ++i) {
      auto const& full = roots[0].actions[i];
      EXPECT_EQ(verbs[i].verb, full.verb);
      EXPECT_EQ(verbs[i].label, full.label);
      ASSERT_EQ(verbs[i].contract.has_value(), full.contract.has_value());
      if (full.contract) {
        EXPECT_EQ(verbs[i].contract->unavailable.has_value(),
                  full.contract->unavailable.has_value());
      }
    }
  }
}

} // namespace
} // namespace maps
