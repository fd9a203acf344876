#pragma once
// Saved places for the benchmarks that measure what owning many of them costs.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "model/types.h"

namespace bench {

/// `n` saved places spread evenly at random over about 12 x 11 km around `centre`, the same ones
/// on every run.
inline std::vector<maps::Place> strewn_places(std::size_t n, maps::LatLon centre) {
  std::mt19937 rng(28);
  std::uniform_real_distribution<double> lat(-0.05, 0.05);
  std::uniform_real_distribution<double> lon(-0.08, 0.08);
  std::vector<maps::Place> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    maps::Place p =
        maps::new_place("saved-" + std::to_string(i), "Saved place " + std::to_string(i),
                        static_cast<maps::PlaceCategory>(i % maps::PLACE_CATEGORY_NAMES.size()),
                        centre.lat + lat(rng), centre.lon + lon(rng),
                        "Street " + std::to_string(i) + ", 80331 M\xC3\xBCnchen");
    p.saved = true;
    out.push_back(std::move(p));
  }
  return out;
}

} // namespace bench
