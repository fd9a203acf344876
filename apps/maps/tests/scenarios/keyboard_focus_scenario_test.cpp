// Keyboard-only sessions through the event path: Tab and the arrows reach every control the
// accessibility tree lists, the focus follows what the keys bring up, and the tree's focused
// node is where the next key goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "input/focus.h"
#include "input/semantics.h"
#include "scenario.h"
#include "ui/attribution_sheet.h"

namespace maps::test {
namespace {

using zarn_ui::Key;
using zarn_ui::NamedKey;
using zarn_ui::access::AccessNode;

std::string focus(Session& s) {
  return current_focus_id(s.app());
}

bool tab(Session& s, bool backwards = false, bool control = false) {
  zarn_ui::Modifiers mods;
  mods.shift = backwards;
  mods.control = control;
  bool const handled = s.send(Key{true, NamedKey::Tab, mods}, mods);
  s.frame();
  return handled;
}

/// Tabs until the focus comes back to the first control it reached; bounded, so a trap ends.
std::vector<std::string> tab_cycle(Session& s, bool backwards = false) {
  std::vector<std::string> seen;
  for (int i = 0; i < 120; ++i) {
    tab(s, backwards);
    if (!seen.empty() && focus(s) == seen.front()) {
      break;
    }
    seen.push_back(focus(s));
  }
  return seen;
}

/// Tabs until the focus is on a control whose id starts with `prefix`.
bool tab_to(Session& s, std::string_view prefix) {
  for (int i = 0; i < 120; ++i) {
    tab(s);
    if (focus(s).starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

/// The controls the tree lists now, by id.
std::vector<std::string> tree_controls(Session& s) {
  std::vector<std::string> ids;
  for (auto const& c : current_semantic_controls(s.app(), s.layout())) {
    ids.push_back(c.id);
  }
  return ids;
}

AccessNode const* tree_node(AccessNode const& root, std::string_view id) {
  for (auto const& child : root.children) {
    if (child.id_text == id) {
      return &child;
    }
  }
  return nullptr;
}

/// The ids of the tree's nodes that say they hold the focus.
std::vector<std::string> focused_nodes(Session& s) {
  std::vector<std::string> out;
  auto const tree = maps_accessibility_tree(s.app(), s.layout());
  if (tree) {
    for (auto const& child : tree->children) {
      if (child.focused) {
        out.push_back(child.id_text);
      }
    }
  }
  return out;
}

TEST(KeyboardFocus, TabReachesEveryControlTheTreeListsOnceEachWayAndWraps) {
  struct Case {
    char const* name;
    std::vector<std::string> switches;
    double height;
  } const cases[] = {
      // "Café Glück" is both a result and a saved place: two rows, two stops.
      {"explore, a saved place among the results", {"--panel=explore"}, 800},
      // The saved places and recent searches lie below the panel's fold.
      {"explore in a low window", {"--panel=explore"}, 640},
      {"directions", {"--panel=directions"}, 800},
      {"transit", {"--panel=transit"}, 800},
      {"nearby places", {"--pois"}, 640},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.switches, 1280, c.height);
    auto const listed = tree_controls(s);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size())
        << "two controls share an id";

    auto const order = tab_cycle(s);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size())
        << "Tab visited a control twice before wrapping";
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
              std::set<std::string>(listed.begin(), listed.end()));
    tab(s);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(focus(s), order[1 % order.size()]) << "Tab wraps to the start";

    // Shift+Tab walks the same ring the other way.
    std::vector<std::string> back;
    for (std::size_t i = 0; i < order.size(); ++i) {
      tab(s, true);
      back.push_back(focus(s));
    }
    std::vector<std::string> expected(order.rbegin(), order.rend());
    std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
    EXPECT_EQ(back, expected);
  }
}

TEST(KeyboardFocus, ARowBelowThePanelsFoldScrollsIntoViewWhenFocused) {
  Session s({"--panel=explore"}, 1280, 640);
  ASSERT_TRUE(tab_to(s, "maps.recent:"));
  std::string const row = focus(s);
  EXPECT_GT(s.app().panel_scroll, 0.0);
  // The next frame shows it whole, where the tree and the ring say it is.
  auto const tree = maps_accessibility_tree(s.app(), s.layout());
  ASSERT_TRUE(tree);
  AccessNode const* node = tree_node(*tree, row);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->bounds);
  EXPECT_DOUBLE_EQ(node->bounds->height(), 30.0);
  EXPECT_TRUE(node->focused);
  ASSERT_TRUE(s.app().focus_rect);
  EXPECT_EQ(s.app().focus_rect, node->bounds);

  // Back up to the place card's first button, scrolled away above: the panel scrolls back.
  double const scrolled = s.app().panel_scroll;
  for (int i = 0; i < 40 && focus(s) != "maps.directions"; ++i) {
    tab(s, true);
  }
  ASSERT_EQ(focus(s), "maps.directions");
  EXPECT_LT(s.app().panel_scroll, scrolled);
  auto const again = maps_accessibility_tree(s.app(), s.layout());
  AccessNode const* button = tree_node(*again, focus(s));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->bounds);
  EXPECT_DOUBLE_EQ(button->bounds->height(), 34.0);
}

TEST(KeyboardFocus, UpAndDownMoveAlongEachListAndLeaveTheMapStill) {
  struct Case {
    char const* list;
    std::vector<std::string> switches;
  } const cases[] = {
      {"maps.result:", {"--panel=explore"}},
      {"maps.place:", {"--panel=explore"}},
      {"maps.recent:", {"--panel=explore"}},
      {"maps.poi:", {"--pois"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.list);
    Session s(c.switches, 1280, 800);
    ASSERT_TRUE(tab_to(s, c.list));
    std::string const first = focus(s);
    auto const centre = s.app().model.center;
    s.key(NamedKey::ArrowDown);
    EXPECT_TRUE(focus(s).starts_with(c.list)) << focus(s);
    EXPECT_NE(focus(s), first);
    s.key(NamedKey::ArrowUp);
    EXPECT_EQ(focus(s), first);
    s.key(NamedKey::ArrowUp); // the list's first row: the focus stays
    EXPECT_EQ(focus(s), first);
    EXPECT_EQ(s.app().model.center.lat, centre.lat) << "an arrow on a row panned the map";
    EXPECT_EQ(s.app().model.center.lon, centre.lon);
  }
}

TEST(KeyboardFocus, EnterInTheSearchFieldHandsTheFocusToTheFirstResult) {
  Session s({"--panel=explore"}, 1280, 800);
  s.type("/");
  s.type("Marienplatz");
  s.key(NamedKey::Enter);
  ASSERT_FALSE(s.app().search_box.editing);
  ASSERT_FALSE(s.app().model.results.empty());
  std::string const first_row = "maps.result:" + s.app().model.results.front().id;
  EXPECT_EQ(focus(s), first_row);
  EXPECT_EQ(focused_nodes(s), std::vector<std::string>{first_row})
      << "the field no longer takes keys, so it must not say it has the focus";

  // The row takes no letters: "d" is the shortcut, as the tree's focus says it would be.
  std::string const query = s.app().model.query;
  s.type("d");
  EXPECT_EQ(s.app().model.query, query);
  EXPECT_EQ(s.app().model.panel, Panel::Directions);
}

TEST(KeyboardFocus, APanelAKeyOpensTakesTheFocus) {
  struct Case {
    char const* name;
    char const* use; // the control used
    Key key;
    Panel panel;
    char const* lands_on;
  } const cases[] = {
      {"Space on Directions", "maps.directions", Key{true, std::string(" "), {}}, Panel::Directions,
       "maps.panel.back"},
      {"Enter on Back to places", "maps.panel.back", Key{true, NamedKey::Enter, {}}, Panel::Explore,
       "maps.panel-collapse"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({c.panel == Panel::Directions ? "--panel=explore" : "--panel=directions"}, 1280, 800);
    ASSERT_TRUE(tab_to(s, c.use));
    s.send(c.key);
    s.frame();
    ASSERT_EQ(s.app().model.panel, c.panel);
    EXPECT_EQ(focus(s), c.lands_on);
    EXPECT_EQ(focused_nodes(s), std::vector<std::string>{c.lands_on});
    tab(s);
    EXPECT_NE(focus(s), "maps.search") << "Tab went on from the new panel, not from the start";
  }
}

TEST(KeyboardFocus, ClosingTheSheetOrTheMenuGivesTheFocusBackToItsButton) {
  struct Case {
    char const* name;
    std::vector<std::string> switches;
    std::function<void(Session&)> close;
  } const cases[] = {
      {"Escape on the sheet it opened with",
       {"--attribution"},
       [](Session& s) { s.key(NamedKey::Escape); }},
      {"Escape on the menu", {"--menu"}, [](Session& s) { s.key(NamedKey::Escape); }},
      {"a press beside the menu",
       {"--menu"},
       [](Session& s) {
         s.click({700, 400});
       }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.switches, 1280, 800);
    c.close(s);
    ASSERT_FALSE(attribution_sheet_open(s.app().attribution_sheet));
    ASSERT_FALSE(s.app().overflow_menu.is_open());
    EXPECT_EQ(focus(s), "maps.overflow");
    EXPECT_EQ(focused_nodes(s), std::vector<std::string>{"maps.overflow"});
  }
}

TEST(KeyboardFocus, SwapIsANamedTabStopThatSwapsTheEnds) {
  Session s({"--panel=directions"}, 1280, 800);
  auto const tree = maps_accessibility_tree(s.app(), s.layout());
  ASSERT_TRUE(tree);
  AccessNode const* swap = tree_node(*tree, "maps.route.swap");
  ASSERT_NE(swap, nullptr);
  ASSERT_TRUE(swap->bounds);
  EXPECT_EQ(swap->name, "Swap start and destination");
  EXPECT_GT(swap->bounds->width(), 0.0);

  auto const dest = s.app().model.dest;
  ASSERT_TRUE(dest);
  ASSERT_TRUE(tab_to(s, "maps.route.swap"));
  s.key(NamedKey::Enter);
  EXPECT_EQ(s.app().model.origin, dest);
  EXPECT_NE(s.app().model.dest, dest);
  EXPECT_EQ(focus(s), "maps.route.swap");

  // And from the tree, as a screen reader's "press".
  EXPECT_TRUE(s.window().perform_semantic_action(*s.state, "maps.route.swap", {}));
  s.frame();
  EXPECT_EQ(s.app().model.dest, dest);
}

TEST(KeyboardFocus, TogglesAreNamedForWhatTheyDoNext) {
  struct Case {
    char const* id;
    double width;
    char const* before;
    char const* after;
  } const cases[] = {
      {"maps.panel-collapse", 1280, "Collapse panel", "Expand panel"},
      {"maps.navigation", 700, "Close map navigation", "Open map navigation"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    Session s({"--panel=explore"}, c.width, 800);
    auto const label = [&] {
      auto const tree = maps_accessibility_tree(s.app(), s.layout());
      AccessNode const* node = tree ? tree_node(*tree, c.id) : nullptr;
      return node != nullptr ? node->name : std::string("(not in the tree)");
    };
    EXPECT_EQ(label(), c.before);
    ASSERT_TRUE(tab_to(s, c.id));
    s.key(NamedKey::Enter);
    EXPECT_EQ(label(), c.after);
  }
}

TEST(KeyboardFocus, ControlTabIsLeftToOthers) {
  struct Case {
    char const* name;
    std::function<void(Session&)> place_focus;
    char const* focused;
  } const cases[] = {
      {"on a button", [](Session& s) { ASSERT_TRUE(tab_to(s, "maps.control:zoom-in")); },
       "maps.control:zoom-in"},
      {"in the search field", [](Session& s) { s.type("/"); }, "maps.search"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({"--panel=explore"}, 1280, 800);
    c.place_focus(s);
    ASSERT_EQ(focus(s), c.focused);
    tab(s, false, true);
    tab(s, true, true);
    EXPECT_EQ(focus(s), c.focused) << "Control+Tab moved the focus as Tab does";
  }
}

} // namespace
} // namespace maps::test

namespace maps::test {
namespace {

// A user with 10,000 saved places: the panel realizes the rows near its view, not one per place
// (a row per place each frame made every Tab press take over a second), and the keys still walk
// the whole list, the focused row scrolled into view, also after the wheel took the view away.
TEST(KeyboardFocus, TheKeysWalkALongSavedListThatOnlyRealizesRowsNearTheView) {
  Session s({"--panel=explore"}, 1280, 800);
  s.app().model.places.clear();
  for (int i = 0; i < 10'000; ++i) {
    Place p =
        new_place("saved-" + std::to_string(i), "Saved place " + std::to_string(i),
                  PlaceCategory::Cafe, 48.13 + i * 1e-5, 11.57, "Street " + std::to_string(i));
    p.saved = true;
    s.app().model.places.push_back(std::move(p));
  }
  s.app().model.selected.reset();
  s.app().model.results.clear(); // the saved list opens the panel's content
  s.frame();
  EXPECT_LT(s.layout().hit_targets.size(), 300u);

  ASSERT_TRUE(tab_to(s, SAVED_PLACE_ID_PREFIX));
  ASSERT_EQ(focus(s), "maps.place:saved-0");
  auto const shows_focus = [&] {
    auto const& content = s.layout().panel_content;
    return content && s.app().focus_rect && s.app().focus_rect->y0 >= content->area.y0 &&
           s.app().focus_rect->y1 <= content->area.y1;
  };
  for (int i = 1; i <= 40; ++i) {
    tab(s);
    ASSERT_EQ(focus(s), "maps.place:saved-" + std::to_string(i));
    ASSERT_TRUE(shows_focus()) << i;
  }
  s.key(zarn_ui::NamedKey::ArrowDown);
  EXPECT_EQ(focus(s), "maps.place:saved-41");
  EXPECT_TRUE(shows_focus());

  // The wheel takes the view a thousand rows down; the keys go on from the focused row.
  for (int i = 0; i < 20; ++i) {
    s.wheel(zarn_ui::Point{200, 500}, -150.0f);
  }
  ASSERT_GT(s.app().panel_scroll, 1000 * 48.0);
  tab(s);
  EXPECT_EQ(focus(s), "maps.place:saved-42");
  EXPECT_TRUE(shows_focus());
  tab(s, true);
  tab(s, true);
  EXPECT_EQ(focus(s), "maps.place:saved-40");
  EXPECT_LT(s.layout().hit_targets.size(), 300u);

  // The view far down the list and the focus back in the search field: Tab enters the list at
  // its first row, as it does with a short list, and Shift+Tab from below at its last.
  s.send(zarn_ui::Key{true, zarn_ui::NamedKey::Escape, {}});
  s.frame();
  for (int i = 0; i < 20; ++i) {
    s.wheel(zarn_ui::Point{200, 500}, -150.0f);
  }
  s.type("/");
  ASSERT_TRUE(tab_to(s, SAVED_PLACE_ID_PREFIX));
  EXPECT_EQ(focus(s), "maps.place:saved-0");
  EXPECT_TRUE(shows_focus());
  for (int i = 0; i < 120 && focus(s).starts_with(SAVED_PLACE_ID_PREFIX); ++i) {
    tab(s, true); // up out of the list, round the window and back from below
  }
  for (int i = 0; i < 120 && !focus(s).starts_with(SAVED_PLACE_ID_PREFIX); ++i) {
    tab(s, true);
  }
  EXPECT_EQ(focus(s), "maps.place:saved-9999");
  EXPECT_TRUE(shows_focus());
}

} // namespace
} // namespace maps::test
