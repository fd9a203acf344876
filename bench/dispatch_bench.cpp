// One dispatch as the UI makes it (MapsApp::dispatch_maps_action: the action host, the
// executor, the updater, the commit and the refresh of what the action wrote) on a document of
// 1,000 places. Goal: at most 0.2 ms per dispatch. A last case has the document changed from
// outside before every dispatch, which takes the full reload, for comparison. The largest call
// one action may be (MAX_ACTION_PLACES places, MAX_ACTION_TEXT_BYTES of text) is timed too, with
// the growth of the heap's peak per further byte of text it carried and per place.

#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/maps_app.h"
#include "doc/updaters.h"
#include "doc_dispatch.h"
#include "model/limits.h"
#include "platform/doc/document.h"

#include "counted_heap.h"

namespace {

using maps::MapsAction;
using zarn_ui::doc::Document;

constexpr int PLACES = 1'000;

maps::Place place(int i) {
  return maps::new_place("osm-node-" + std::to_string(100000 + i),
                         "Caf\xC3\xA9 am Platz " + std::to_string(i), maps::PlaceCategory::Cafe,
                         48.13 + i * 1e-4, 11.57 + i * 1e-4,
                         "Street " + std::to_string(i) + ", 80331 M\xC3\xBCnchen");
}

std::vector<maps::Place> stored_places() {
  std::vector<maps::Place> out;
  for (int i = 0; i < PLACES; ++i) {
    out.push_back(place(i));
  }
  return out;
}

struct Setup : bench::SeededApp {
  Setup() : SeededApp(stored_places()) {}
};

template <class Make> void run(benchmark::State& state, Make make) {
  Setup s;
  int n = 0;
  for (auto _ : state) {
    s.app->dispatch_maps_action(s.doc, make(n++));
  }
  state.counters["places"] = PLACES;
}

void BM_DispatchSetPlaceSaved(benchmark::State& state) {
  std::string const id = place(500).id;
  run(state, [&](int n) { return MapsAction{MapsAction::SetPlaceSaved{id, n % 2 == 0}}; });
}
BENCHMARK(BM_DispatchSetPlaceSaved)->Unit(benchmark::kMillisecond);

void BM_DispatchCommitSearch(benchmark::State& state) {
  run(state,
      [](int n) { return MapsAction{MapsAction::CommitSearch{"query " + std::to_string(n)}}; });
}
BENCHMARK(BM_DispatchCommitSearch)->Unit(benchmark::kMillisecond);

void BM_DispatchSetTravelMode(benchmark::State& state) {
  run(state, [](int n) {
    return MapsAction{
        MapsAction::SetTravelMode{n % 2 == 0 ? maps::TravelMode::Bike : maps::TravelMode::Car}};
  });
}
BENCHMARK(BM_DispatchSetTravelMode)->Unit(benchmark::kMillisecond);

// A search answer of 20 places, half of them new each time.
void BM_DispatchUpsertPlaces20(benchmark::State& state) {
  run(state, [](int n) {
    MapsAction::UpsertPlaces a;
    for (int i = 0; i < 20; ++i) {
      a.places.push_back(place(i < 10 ? 300 + i : PLACES + n * 10 + i));
    }
    return MapsAction{std::move(a)};
  });
}
BENCHMARK(BM_DispatchUpsertPlaces20)->Unit(benchmark::kMillisecond)->Iterations(500);

// The document changed from outside before each dispatch (another writer's change merged):
// the refresh reloads everything.
void BM_DispatchAfterOutsideChange(benchmark::State& state) {
  Setup s;
  Document other = s.doc.fork();
  std::string const id = place(500).id;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)maps::apply_action_to_doc(MapsAction{MapsAction::SetPlaceSaved{id, n % 2 == 0}}, other);
    (void)s.doc.merge(other);
    state.ResumeTiming();
    s.app->dispatch_maps_action(s.doc,
                                MapsAction{MapsAction::SetTravelMode{
                                    n % 2 == 0 ? maps::TravelMode::Bike : maps::TravelMode::Car}});
    ++n;
  }
  state.counters["places"] = PLACES;
}
BENCHMARK(BM_DispatchAfterOutsideChange)->Unit(benchmark::kMillisecond);

// The largest call one action may be: MAX_ACTION_PLACES new places whose names and addresses
// carry MAX_ACTION_TEXT_BYTES of text in all, on the document of 1,000 places, timed. Each
// iteration starts from that document again (outside the timing). The growth of the heap's
// peak during a dispatch (what it keeps and what it needs on the way) is measured for that call
// and for the same call with short names: what each further byte of text costs
// (`peak_growth_per_text_byte`), and what a place costs whatever its text (`peak_KiB_per_place`,
// the live model's copy and the document's objects, which the place limit bounds).
struct CallCost {
  std::size_t peak_growth = 0;
  std::size_t text_bytes = 0;
};

MapsAction::UpsertPlaces many_places(std::size_t per_text, int n, std::size_t& text_bytes) {
  MapsAction::UpsertPlaces a;
  text_bytes = 0;
  for (std::size_t i = 0; i < maps::MAX_ACTION_PLACES; ++i) {
    maps::Place p = place(PLACES + static_cast<int>(i) + n * 1000);
    p.name = std::string(per_text, 'n');
    p.address = std::string(per_text, 'a');
    text_bytes += p.id.size() + p.name.size() + p.address.size();
    a.places.push_back(std::move(p));
  }
  return a;
}

// One call on a fresh document; `timed` brackets the dispatch alone.
CallCost measure_call(std::size_t per_text, int n, std::function<void(bool)> const& timed) {
  timed(false);
  auto s = std::make_unique<Setup>();
  CallCost cost;
  MapsAction const action{many_places(per_text, n, cost.text_bytes)};
  std::size_t const before = heap_now.load();
  heap_peak.store(before);
  timed(true);
  s->app->dispatch_maps_action(s->doc, action);
  timed(false);
  cost.peak_growth = heap_peak.load() - before;
  s.reset();
  timed(true);
  return cost;
}

void BM_DispatchLargestCall(benchmark::State& state) {
  std::size_t const per_text = maps::MAX_ACTION_TEXT_BYTES / (2 * maps::MAX_ACTION_PLACES) - 8;
  auto const timed = [&](bool on) { on ? state.ResumeTiming() : state.PauseTiming(); };
  int n = 0;
  CallCost largest;
  CallCost short_texts;
  for (auto _ : state) {
    auto const cost = measure_call(per_text, n, timed);
    largest.text_bytes = cost.text_bytes;
    largest.peak_growth = std::max(largest.peak_growth, cost.peak_growth);
    ++n;
  }
  auto const untimed = [](bool) {};
  for (int i = 0; i < 3; ++i, ++n) {
    auto const cost = measure_call(8, n, untimed);
    short_texts.text_bytes = cost.text_bytes;
    short_texts.peak_growth = std::max(short_texts.peak_growth, cost.peak_growth);
  }
  auto const extra_text = static_cast<double>(largest.text_bytes - short_texts.text_bytes);
  state.counters["text_KiB"] = static_cast<double>(largest.text_bytes) / 1024;
  state.counters["peak_growth_per_text_byte"] =
      (static_cast<double>(largest.peak_growth) - static_cast<double>(short_texts.peak_growth)) /
      extra_text;
  state.counters["peak_KiB_per_place"] = static_cast<double>(short_texts.peak_growth) / 1024 /
                                         static_cast<double>(maps::MAX_ACTION_PLACES);
}
BENCHMARK(BM_DispatchLargestCall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
