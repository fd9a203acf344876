// What the user's saved places cost on the UI thread, 10 against 10,000, along the path the
// window takes for its bus: every frame is followed by the question which published actions are
// enabled (as the bus asks after each busy frame), and a change arrives as a bus call applied
// to the document before the frame that shows it. The figures: a drag frame and a batch of 500
// places with its frame (two windows side by side, a step of each in turn), one change (an
// upsert of one place) with its frame, the idle second after a change (one enabled check, as
// the bus makes at most once a second), and the heap held per saved place (while the map moves
// and once the window rests). Also the first drag frame after a rest.

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/maps_app.h"
#include "frames.h"
#include "model/json.h"
#include "model/limits.h"
#include "platform/bus/app_bus.h"
#include "platform/bus/bus_apply.h"
#include "sdk/sdk_integration.h"
#include "shell/launch_record.h"
#include "strewn_places.h"

namespace {

using namespace maps;
using bench::Frames;
using bench::strewn_places;

/// A plain start whose document holds `n` saved places, upserted as another program does over
/// the bus, with the bus's view of the published actions.
class OwnedData {
public:
  explicit OwnedData(std::size_t n) {
    register_maps_action_decoder(platform_.action_registry_mut());
    frames_.state().attach_registry(&platform_.action_registry());
    actions_ = zarn_ui::bus::published_signatures(frames_.window(), published_action_signatures());
    frames_.frame();
    places_ = strewn_places(n, frames_.app().model.center);
    // As many calls as one action may carry places, each followed by its frame.
    for (std::size_t from = 0; from < n; from += MAX_ACTION_PLACES) {
      auto const to = std::min(n, from + MAX_ACTION_PLACES);
      MapsAction::UpsertPlaces upsert;
      upsert.places.assign(places_.begin() + static_cast<std::ptrdiff_t>(from),
                           places_.begin() + static_cast<std::ptrdiff_t>(to));
      if (!call(MapsAction{std::move(upsert)})) {
        throw std::runtime_error("the bus refused the saved places");
      }
      frame();
    }
    for (int i = 0; i < 3; ++i) { // takes the places over, warms the caches
      frame();
    }
    if (frames_.app().model.places.size() < n) {
      throw std::runtime_error("the saved places did not reach the model");
    }
  }

  /// A "maps.action" call as the bus hands it to the UI thread.
  bool call(MapsAction const& action) {
    zarn_ui::bus::ApplyContext const ctx{frames_.window(), frames_.state(), actions_, "bench", {}};
    auto reply = zarn_ui::bus::apply(
        zarn_ui::bus::request::DispatchAction{"maps.action", to_json_text(action)}, ctx);
    return !reply.error();
  }

  /// The enabled-action check the bus makes after a busy frame, or once a second when idle.
  void enabled_check() {
    benchmark::DoNotOptimize(
        zarn_ui::bus::action_enabled(frames_.window(), frames_.state(), actions_));
  }

  bool frame() {
    bool const ok = frames_.frame();
    enabled_check();
    return ok;
  }

  Frames& frames() { return frames_; }
  std::vector<Place>& places() { return places_; }

private:
  zarn_ui::App platform_;
  Frames frames_{{}};
  std::vector<zarn_ui::bus::ActionSignature> actions_;
  std::vector<Place> places_;
};

/// The windows of a side-by-side figure: 10 saved places, then 10,000.
constexpr std::array<std::size_t, 2> SIDE_BY_SIDE{10, 10000};

/// Times `step(window)` on two windows in turn, the one that goes first alternating, so that
/// both meet the same machine: separate runs of each drift apart on a busy one. Adds the
/// seconds each spent to `total`; false when a step failed.
template <typename Step>
bool side_by_side(std::array<OwnedData*, 2> const& windows, int round, std::array<double, 2>& total,
                  Step&& step) {
  for (int k = 0; k < 2; ++k) {
    std::size_t const w = static_cast<std::size_t>((k + round) % 2);
    auto const start = std::chrono::steady_clock::now();
    if (!step(*windows[w])) {
      return false;
    }
    total[w] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return true;
}

/// Reports what two windows spent side by side: each one's milliseconds per step, and the
/// ratio of the second's to the first's.
void report_side_by_side(benchmark::State& state, std::array<double, 2> const& total) {
  auto const steps = static_cast<double>(state.iterations());
  state.counters["ms_places_10"] = total[0] * 1e3 / steps;
  state.counters["ms_places_10000"] = total[1] * 1e3 / steps;
  // Nothing measured reads as no figure, never as a ratio that meets its goal.
  state.counters["ratio"] =
      total[0] > 0.0 ? total[1] / total[0] : std::numeric_limits<double>::quiet_NaN();
}

/// A drag, the map moving a few pixels each frame, in a window with 10 saved places and one
/// with 10,000, a frame of each in turn.
void BM_OwnedDragSideBySide(benchmark::State& state) {
  OwnedData few(SIDE_BY_SIDE[0]);
  OwnedData many(SIDE_BY_SIDE[1]);
  std::array<double, 2> total{};
  int round = 0;
  for (auto _ : state) {
    double const dir = (round / bench::PAN_FRAMES) % 2 == 0 ? 1.0 : -1.0;
    if (!side_by_side({&few, &many}, round++, total, [&](OwnedData& owned) {
          owned.frames().pan(bench::PAN_STEP_PX * dir, bench::PAN_STEP_Y_PX * dir);
          return owned.frame();
        })) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  report_side_by_side(state, total);
}
BENCHMARK(BM_OwnedDragSideBySide)->Iterations(1000)->Unit(benchmark::kMillisecond);

/// range(0): saved places. The first frame of a drag after the window rested and let its pin
/// tiles go: the tiles in view are painted again.
void BM_OwnedDragAfterRest(benchmark::State& state) {
  OwnedData owned(static_cast<std::size_t>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    owned.frames().rest();
    state.ResumeTiming();
    double const dir = (step++ / bench::PAN_FRAMES) % 2 == 0 ? 1.0 : -1.0;
    owned.frames().pan(bench::PAN_STEP_PX * dir, bench::PAN_STEP_Y_PX * dir);
    if (!owned.frame()) {
      state.SkipWithError("frame failed");
      break;
    }
  }
}
BENCHMARK(BM_OwnedDragAfterRest)
    ->ArgName("places")
    ->Arg(10)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

/// range(0): saved places. One place renamed by a bus call, then the frame that shows it.
void BM_OwnedChange(benchmark::State& state) {
  OwnedData owned(static_cast<std::size_t>(state.range(0)));
  Place changed = owned.places().front();
  int n = 0;
  for (auto _ : state) {
    changed.name = "Renamed place " + std::to_string(n++);
    if (!owned.call(MapsAction{MapsAction::UpsertPlaces{{changed}}}) || !owned.frame()) {
      state.SkipWithError("the change failed");
      break;
    }
  }
}
BENCHMARK(BM_OwnedChange)->ArgName("places")->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

/// 500 more places saved at once by another program, as one bus call (the most one action may
/// carry), with the frame that shows them: in a window with 10 saved places and one with
/// 10,000, side by side.
void BM_OwnedBatchSideBySide(benchmark::State& state) {
  MapsAction::UpsertPlaces upsert;
  upsert.places = strewn_places(MAX_ACTION_PLACES, default_map_model().center);
  for (auto& p : upsert.places) {
    p.id = "batch-" + p.id;
  }
  MapsAction const batch{std::move(upsert)};
  std::array<double, 2> total{};
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Windows of their own each time, so that every batch meets as many places as they say;
    // the one that steps first is made last, so that each in turn finds the caches warm.
    std::array<std::unique_ptr<OwnedData>, 2> windows;
    for (int k = 1; k >= 0; --k) {
      std::size_t const w = static_cast<std::size_t>((k + round) % 2);
      windows[w] = std::make_unique<OwnedData>(SIDE_BY_SIDE[w]);
    }
    state.ResumeTiming();
    if (!side_by_side({windows[0].get(), windows[1].get()}, round++, total,
                      [&](OwnedData& owned) { return owned.call(batch) && owned.frame(); })) {
      state.SkipWithError("the change failed");
      break;
    }
    state.PauseTiming();
    windows = {};
    state.ResumeTiming();
  }
  report_side_by_side(state, total);
}
BENCHMARK(BM_OwnedBatchSideBySide)->Iterations(10)->Unit(benchmark::kMillisecond);

/// range(0): saved places. A second of an idle window after its last change: the bus's one
/// enabled check on a document that did not change.
void BM_OwnedIdleSecond(benchmark::State& state) {
  OwnedData owned(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    owned.enabled_check();
  }
}
BENCHMARK(BM_OwnedIdleSecond)
    ->ArgName("places")
    ->Arg(10)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

/// The heap in use, with the large blocks malloc maps on their own (a list of thousands of places
/// may be one of them; they count as much as the rest).
std::size_t heap_in_use() {
  auto const info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

/// range(0): saved places. The heap the application holds for them once drawn (live model,
/// document, indexes and caches), per place beyond the 10 of the baseline: what a window with
/// `n` places holds beyond one with 10, as two processes would differ. A first window pays what
/// the process keeps once (fonts, glyphs, sprites), so that neither measured window does.
void BM_OwnedHeapPerPlace(benchmark::State& state) {
  auto const places = static_cast<std::size_t>(state.range(0));
  double per_place = 0.0;
  double moving_per_place = 0.0;
  double tiles_per_place = 0.0;
  for (auto _ : state) {
    malloc_trim(0);
    // Without the benchmark's own lists of the places it sent.
    OwnedData warm(10);
    std::vector<Place>().swap(warm.places());
    auto const before = heap_in_use();
    OwnedData baseline(10);
    std::vector<Place>().swap(baseline.places());
    auto const with_ten = heap_in_use();
    OwnedData owned(places);
    std::vector<Place>().swap(owned.places());
    auto const with_n = heap_in_use();
    double const window_with_ten = static_cast<double>(with_ten) - static_cast<double>(before);
    double const window_with_n = static_cast<double>(with_n) - static_cast<double>(with_ten);
    double const extra = static_cast<double>(places - 10) * 1024.0;
    moving_per_place = (window_with_n - window_with_ten) / extra;
    // Of which the tiles of pixels kept between frames, which grow with the pins in view.
    tiles_per_place = (static_cast<double>(owned.frames().kept_tile_bytes()) -
                       static_cast<double>(baseline.frames().kept_tile_bytes())) /
                      extra;
    // Once both windows rest, without the tiles they paint again cheaply.
    baseline.frames().rest();
    auto const ten_rested = heap_in_use();
    owned.frames().rest();
    auto const n_rested = heap_in_use();
    double const freed_ten = static_cast<double>(with_n) - static_cast<double>(ten_rested);
    double const freed_n = static_cast<double>(ten_rested) - static_cast<double>(n_rested);
    per_place = ((window_with_n - freed_n) - (window_with_ten - freed_ten)) / extra;
  }
  state.counters["KiB_per_place"] = per_place;
  state.counters["moving_KiB_per_place"] = moving_per_place;
  state.counters["tiles_KiB_per_place"] = tiles_per_place;
}
BENCHMARK(BM_OwnedHeapPerPlace)
    ->ArgName("places")
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
