#include "platform/doc/runs.h"

#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_ui::doc::detail {
namespace {

bool same(Element const& a, Element const& b) {
  return a.id == b.id && a.len == b.len && a.slot == b.slot && a.bytes == b.bytes &&
         a.visible == b.visible;
}

void expect_same(Runs const& runs, std::vector<Element> const& ref) {
  ASSERT_EQ(runs.size(), ref.size());
  std::size_t i = 0;
  for (auto const& e : runs) {
    EXPECT_TRUE(same(e, ref[i])) << "run " << i;
    ++i;
  }
}

// Random inserts, erases, reserves, copies and moves, as a sequence's edits make them, against
// a plain vector: the moves between one inline run and the heap array (both ways, hidden runs
// included, whose flag sits where the array's tag does) keep every run as it was.
TEST(Runs, KeepWhatAVectorKeepsThroughInlineAndHeapStorage) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Runs runs;
    std::vector<Element> ref;
    for (int step = 0; step < 40; ++step) {
      auto const pick = rng() % 10;
      if (pick < 5 || ref.empty()) {
        Element e{OpId{rng() % 1000 + 1, static_cast<std::uint32_t>(rng() % 4)},
                  static_cast<std::uint32_t>(rng() % 9 + 1), static_cast<std::uint32_t>(rng()),
                  static_cast<std::uint32_t>(rng() % 30), rng() % 2 == 0};
        auto const at = rng() % (ref.size() + 1);
        if (!ref.empty() && rng() % 4 == 0) {
          // One of its own runs, passed by reference, as a split passes it.
          auto const from = rng() % ref.size();
          runs.insert(runs.begin() + at, runs[from]);
          Element const copy = ref[from];
          ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(at), copy);
          expect_same(runs, ref);
          continue;
        }
        auto const it = runs.insert(runs.begin() + at, e);
        EXPECT_TRUE(same(*it, e));
        ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(at), e);
      } else if (pick < 8) {
        auto const at = rng() % ref.size();
        runs.erase(runs.begin() + at);
        ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (pick == 8) {
        runs.reserve(rng() % 6);
      } else {
        Runs copy = runs;
        Runs moved = std::move(copy);
        runs = moved;
        moved = std::move(runs);
        runs = std::move(moved);
      }
      expect_same(runs, ref);
      if (testing::Test::HasFailure()) {
        return;
      }
    }
  }
}

} // namespace
} // namespace zarn_ui::doc::detail
