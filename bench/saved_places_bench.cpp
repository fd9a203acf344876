// Frames whose cost must follow the screen, not the user's saved places: the demo panning with
// 10 to 10,000 saved places strewn over the city (their pins on the map, their rows in the side
// panel), a steady frame with 10,000, and one change to a saved place (an upsert as another
// program makes it over the bus) with 10 and 4,000, each followed by its frame.

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/maps_app.h"
#include "doc/load.h"
#include "frames.h"
#include "strewn_places.h"

namespace {

using namespace maps;
using bench::Frames;
using bench::strewn_places;

void with_places(Frames& frames, std::size_t n) {
  frames.app().model.places = strewn_places(n, frames.app().model.center);
  frames.app().model.selected.reset();
}

/// range(0): saved places; range(1): 1 to pan, 0 for a steady camera.
void BM_SavedPlacesFrame(benchmark::State& state) {
  Frames frames({});
  with_places(frames, static_cast<std::size_t>(state.range(0)));
  bench::run(state, frames, state.range(1) != 0);
  state.counters["places"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SavedPlacesFrame)
    ->ArgNames({"places", "panning"})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

/// The saved document of a user with `n` saved places, as a start finds it on disk.
zarn_ui::doc::Bytes saved_document(std::size_t n) {
  Frames frames({});
  with_places(frames, n);
  frames.frame(); // the first tick writes the places to the document
  return frames.state().document().save_compacted();
}

/// range(0): saved places. The window's first frame over a document that holds them, as a
/// start draws it: the places the opener read from the document taken over, no pin set and no
/// kept tiles yet. One step of the UI thread, which should stay within a frame's budget.
void BM_SavedPlacesFirstFrame(benchmark::State& state) {
  auto const bytes = saved_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto frames = std::make_unique<Frames>(std::vector<std::string>{});
    auto loaded = zarn_ui::doc::Document::load(bytes);
    if (!loaded) {
      state.SkipWithError("the document did not load");
      break;
    }
    frames->state().document() = std::move(*loaded);
    // As the opener does on its own thread while the window opens.
    record_baseline(frames->state().document(), frames->app().doc_baseline, true);
    state.ResumeTiming();
    if (!frames->frame()) {
      state.SkipWithError("frame failed");
      break;
    }
    state.PauseTiming();
    if (frames->app().model.places.size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the places did not reach the model");
      break;
    }
    frames.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SavedPlacesFirstFrame)
    ->ArgName("places")
    ->Arg(10)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

/// range(0): saved places. A smooth zoom: every frame at a slightly different zoom, as a pinch
/// or an animated zoom draws them, in and out again.
void BM_SavedPlacesZoomFrame(benchmark::State& state) {
  Frames frames({});
  with_places(frames, static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < 3; ++i) {
    frames.frame();
  }
  double const start = frames.app().model.zoom;
  int step = 0;
  for (auto _ : state) {
    double const phase = (step++ % 200) / 100.0; // 0..2: in, then out
    frames.app().model.zoom = start + 0.5 * (phase < 1.0 ? phase : 2.0 - phase);
    if (!frames.frame()) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  state.counters["places"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SavedPlacesZoomFrame)
    ->ArgName("places")
    ->Arg(10)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

/// range(0): saved places. Each iteration presses Tab, as a keyboard user walks the panel's
/// rows, and draws the frame that shows the focus there; after 40 rows the focus starts over
/// from the map.
void BM_SavedPlacesTab(benchmark::State& state) {
  Frames frames({"--panel=explore"});
  with_places(frames, static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < 3; ++i) {
    frames.frame();
  }
  int presses = 0;
  for (auto _ : state) {
    if (++presses % 40 == 0) {
      frames.key(zarn_ui::NamedKey::Escape);
      frames.button(zarn_ui::Point{900, 400}, true);
      frames.button(zarn_ui::Point{900, 400}, false);
    }
    frames.key(zarn_ui::NamedKey::Tab);
    if (!frames.frame()) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  state.counters["places"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SavedPlacesTab)->ArgName("places")->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

/// range(0): saved places. Each iteration renames one of them on the document, as an upsert
/// over the bus does, and draws the frame that shows it.
void BM_SavedPlaceChange(benchmark::State& state) {
  Frames frames({});
  with_places(frames, static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < 3; ++i) { // seeds the document, warms the caches
    frames.frame();
  }
  Place changed = frames.app().model.places.front();
  int n = 0;
  for (auto _ : state) {
    changed.name = "Renamed place " + std::to_string(n++);
    MapsAction::UpsertPlaces upsert;
    upsert.places.push_back(changed);
    frames.app().dispatch_maps_action(frames.state().document(), MapsAction{std::move(upsert)});
    if (!frames.frame()) {
      state.SkipWithError("frame failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["places"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SavedPlaceChange)
    ->ArgName("places")
    ->Arg(10)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

} // namespace
