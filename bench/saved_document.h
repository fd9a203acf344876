#pragma once
// The document of a user with many saved places, as the application would have saved it, for
// the benchmarks that start a window on it.

#include <filesystem>
#include <string>
#include <utility>

#include "app/maps_app.h"
#include "platform/doc/persist.h"
#include "window_harness.h"

namespace bench {

/// Writes the document of a user with `n` saved places, spread over Munich, into `data` (an
/// XDG data folder).
inline void write_document(std::filesystem::path const& data, int n) {
  maps::MapModel model = maps::default_map_model();
  for (int i = 0; i < n; ++i) {
    maps::Place p = maps::new_place(
        "osm-node-" + std::to_string(100000 + i), "Caf\xC3\xA9 am Platz " + std::to_string(i),
        static_cast<maps::PlaceCategory>(i % maps::PLACE_CATEGORY_NAMES.size()),
        48.08 + (i % 100) * 0.001, 11.50 + (i / 100) * 0.004,
        "Street " + std::to_string(i) + ", 80331 M\xC3\xBCnchen");
    p.saved = true;
    model.places.push_back(std::move(p));
  }
  auto persistence = zarn_ui::persist::Persistence::open_at({data / "test.zarn.maps", {}, {}, {}});
  auto app =
      maps::build_maps_app(std::move(model), maps::StreetNetwork{},
                           maps::tile_cache_without_worker("/nonexistent/tiles"), false, false);
  app.tick_doc(persistence.document()); // seeds the document
  if (auto saved = persistence.save_now(); !saved) {
    throw Failure("the document could not be written: " + saved.error());
  }
}

} // namespace bench
