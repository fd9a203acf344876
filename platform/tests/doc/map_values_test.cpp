#include "platform/doc/map_values.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zarn_ui::doc::detail {
namespace {

using Reference = std::map<std::string, std::vector<MapEntry>, std::less<>>;

bool precedes(OpId const& a, OpId const& b) {
  return a.counter != b.counter ? a.counter < b.counter : a.actor < b.actor;
}

void expect_same(MapValues const& map, Reference const& ref) {
  ASSERT_EQ(map.size(), ref.size());
  auto it = ref.begin();
  map.for_each([&](std::string_view key, std::span<MapSlot const> entries) {
    ASSERT_NE(it, ref.end());
    EXPECT_EQ(key, it->first);
    ASSERT_EQ(entries.size(), it->second.size()) << key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].key.view(), key);
      EXPECT_EQ(entries[i].entry.id, it->second[i].id) << key;
      EXPECT_EQ(entries[i].entry.value, it->second[i].value) << key;
    }
    ++it;
  });
  EXPECT_EQ(it, ref.end());
  if (!ref.empty()) {
    EXPECT_EQ(map.last_key(), ref.rbegin()->first);
  }
}

// Random puts, overwrites, concurrent values and deletions over a few hundred keys, so that
// the map splits into chunks, empties some of them and keeps keys with several values at
// chunk edges, checked against a plain ordered map after every step.
TEST(MapValues, KeepsWhatAPlainOrderedMapKeepsThroughSplitsAndRemovals) {
  std::mt19937 rng(20261213);
  MapValues map;
  Reference ref;
  std::uint64_t counter = 0;
  for (int step = 0; step < 6000; ++step) {
    // Keys grow in number at first, then are mostly overwritten and removed.
    int const pool = step < 3000 ? 50 + step / 10 : 350;
    // Some keys are too long to be kept inline.
    int const n = std::uniform_int_distribution(0, pool)(rng);
    std::string const key = fmt::format("k{:04}{}", n, n % 7 == 0 ? "-a-long-member-id" : "");
    auto& entries = ref[key];
    int const roll = std::uniform_int_distribution(0, 9)(rng);
    std::vector<OpId> overwritten;
    if (roll < 7) { // a put over every value there (a plain edit)
      for (auto const& e : entries) {
        overwritten.push_back(e.id);
      }
    } else if (roll == 7 && !entries.empty()) { // a delete of the winner only
      overwritten.push_back(entries.back().id);
    } // else a concurrent put: it overwrites nothing
    std::optional<MapEntry> added;
    if (roll != 7) {
      // Concurrent puts may arrive with lower ids than the values already there.
      std::uint64_t const c = roll == 9 && counter > 5 ? counter - 5 : ++counter;
      // Strings too, which a map entry keeps on the heap.
      added = MapEntry{OpId{c, static_cast<std::uint32_t>(step % 3 + 1)},
                       step % 4 == 0 ? Stored{fmt::format("value {}", step)}
                                     : Stored{std::int64_t{step}}};
    }
    auto const named = [&](OpId const& id) {
      return std::find(overwritten.begin(), overwritten.end(), id) != overwritten.end();
    };
    std::erase_if(entries, [&](MapEntry const& e) { return named(e.id); });
    if (added) {
      auto at = std::find_if(entries.begin(), entries.end(),
                             [&](MapEntry const& e) { return !precedes(e.id, added->id); });
      entries.insert(at, *added);
    }
    if (entries.empty()) {
      ref.erase(key);
    }
    map.update(key, named, added ? &*added : nullptr, precedes);
    if (step % 97 == 0 || step == 5999) {
      ASSERT_NO_FATAL_FAILURE(expect_same(map, ref)) << "step " << step;
      for (auto const& [k, v] : ref) {
        ASSERT_EQ(map.find(k).size(), v.size()) << k;
      }
      EXPECT_TRUE(map.find("absent").empty());
    }
  }
  ASSERT_GT(ref.size(), 200u);

  MapValues const copy = map;
  expect_same(copy, ref);

  // Every key removed, then one put again: the emptied map still finds and takes keys.
  MapValues emptied = map;
  for (auto const& [k, v] : ref) {
    emptied.update(
        k, [](OpId const&) { return true; }, nullptr, precedes);
  }
  EXPECT_TRUE(emptied.empty());
  EXPECT_TRUE(emptied.find("k0001").empty());
  MapEntry const again{OpId{++counter, 1}, Stored{true}};
  emptied.update(
      "k0001", [](OpId const&) { return false; }, &again, precedes);
  expect_same(emptied, Reference{{"k0001", {again}}});

  // A moved-from map is empty, not one that still counts the keys it gave away.
  MapValues moved = std::move(emptied);
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_TRUE(emptied.empty()); // NOLINT(bugprone-use-after-move): what a move leaves is the point

  // What a snapshot reads back: the same keys appended in order.
  MapValues appended;
  appended.reserve(ref.size());
  for (auto const& [k, v] : ref) {
    appended.append(k, v);
  }
  expect_same(appended, ref);
}

} // namespace
} // namespace zarn_ui::doc::detail
