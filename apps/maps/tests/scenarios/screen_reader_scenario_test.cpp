// What a screen reader gets from the window as a user drives it: the tree as the bus presents
// it, the status announced whatever covers the map, the texts a sighted user reads (a row's
// details under the row), rows scrolled away not showing, the frame read panel first, and the
// offline panel's focus ring where its controls are.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/offline.h"
#include "draw/chrome_draw.h"
#include "input/focus.h"
#include "model/ops.h"
#include "offline_panel/offline_panel.h"
#include "platform/a11y/atspi_codes.h"
#include "platform/a11y/tree_export.h"
#include "platform/theme/theme.h"
#include "sample/sample_data.h"
#include "scenario.h"
#include "ui/labels.h"

namespace maps::test {
namespace {

namespace a11y = zarn_ui::a11y;
namespace access = zarn_ui::access;
using access::AccessNode;
using zarn_ui::Key;
using zarn_ui::NamedKey;

/// The tree as the accessibility bus presents it.
AccessNode bus_tree(Session& s) {
  return a11y::present_for_bus(s.window().accessibility_tree(), s.window().access_presentation())
      .value_or(AccessNode{});
}

a11y::ExportedTree exported(Session& s) {
  return a11y::export_tree(bus_tree(s), {0.0, 0.0}, s.app().window_rect());
}

void walk(AccessNode const& n, std::function<void(AccessNode const&)> const& visit) {
  for (auto const& c : n.children) {
    visit(c);
    walk(c, visit);
  }
}

AccessNode const* find(AccessNode const& root, std::function<bool(AccessNode const&)> const& pick) {
  AccessNode const* found = nullptr;
  walk(root, [&](AccessNode const& n) {
    if (found == nullptr && pick(n)) {
      found = &n;
    }
  });
  return found;
}

AccessNode const* named(AccessNode const& root, std::string_view name) {
  return find(root, [&](AccessNode const& n) { return n.name == name; });
}

std::vector<std::string> child_names(AccessNode const& n) {
  std::vector<std::string> out;
  for (auto const& c : n.children) {
    out.push_back(c.name.value_or(""));
  }
  return out;
}

void tab(Session& s, bool backwards = false) {
  zarn_ui::Modifiers mods;
  mods.shift = backwards;
  s.send(Key{true, NamedKey::Tab, mods}, mods);
  s.frame();
}

void tab_to(Session& s, std::string_view id) {
  for (int i = 0; i < 40 && current_focus_id(s.app()) != id; ++i) {
    tab(s);
  }
  ASSERT_EQ(current_focus_id(s.app()), id);
}

std::optional<zarn_ui::Rect> offline_control_rect(Session& s, std::string_view id) {
  for (auto const& c : offline_panel_specs(s.layout().offline)) {
    if (c.control.id == id) {
      return c.control.rect;
    }
  }
  return std::nullopt;
}

/// The focus rings in the last frame.
std::vector<zarn_ui::Rect> rings(Session& s) {
  std::vector<zarn_ui::Rect> out;
  for (auto const& st : probe::strokes_of<zarn_ui::RoundedRect>(s.scene)) {
    if (st.width == FOCUS_RING_WIDTH && st.color == zarn_ui::Theme::light().focus_border) {
      out.push_back(st.shape.rect);
    }
  }
  return out;
}

TEST(ScreenReaderStatus, AStatusIsAnnouncedWhateverCoversTheMap) {
  struct Case {
    char const* what;
    std::vector<std::string> switches;
    std::function<void(Session&)> act;
    std::string status;
  } const cases[] = {
      {"the offline panel's download in the demonstration",
       {},
       [](Session& s) {
         s.type("m");
         ASSERT_TRUE(s.app().offline_panel.open);
         auto const download = offline_control_rect(s, "maps.offline.download");
         ASSERT_TRUE(download);
         s.click(download->center());
       },
       "Downloads are off in the demonstration"},
      {"a warning while the attribution sheet is open",
       {"--attribution"},
       [](Session& s) {
         set_status(s.app().model, "Location unavailable", StatusKind::Warning);
         s.frame();
       },
       "Location unavailable"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.switches, 1280, 800);
    a11y::ExportedTree const before = exported(s);
    c.act(s);
    ASSERT_EQ(s.app().model.status, c.status);
    a11y::ExportedTree const after = exported(s);
    auto const events = a11y::tree_changes(before, after);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](a11y::TreeEvent const& e) {
      return e.member == "Announcement" && e.value == c.status;
    })) << "not announced";
    auto const tree = bus_tree(s);
    auto const* status = named(tree, c.status);
    ASSERT_NE(status, nullptr) << "the tree under \"" << tree.name.value_or("") << "\" lacks it";
    EXPECT_EQ(status->role, access::ROLE_STATUS);
    EXPECT_TRUE(status->live);
  }
}

TEST(ScreenReaderTexts, WhatTheScreenShowsIsReadUnderItsSection) {
  enum class Match { Exact, Prefix, Contains };
  struct Case {
    char const* what;
    std::vector<std::string> switches;
    std::string row; // the control the text reads under (a name, or an id prefix ending in
                     // ':'); empty: the window or panel itself
    std::string text;
    Match match = Match::Exact;
  } const cases[] = {
      {"route summary", {"--panel=directions"}, "", "6 min \xC2\xB7 3.3 km"},
      {"arrival time", {"--panel=directions"}, "", "Arrive 09:06"},
      {"time control", {"--panel=directions"}, "", "Now"},
      {"journey times", {"--panel=transit"}, "Journey option 1", " \xE2\x80\x93 ", Match::Contains},
      {"journey duration", {"--panel=transit"}, "Journey option 1", " min", Match::Contains},
      {"journey changes", {"--panel=transit"}, "Journey option 1", "direct", Match::Exact},
      {"journey legs", {"--panel=transit"}, "Journey option 1", "walk ", Match::Prefix},
      {"nearby distance", {"--pois", "--panel=explore"}, "maps.poi:", "1.8 km"},
      {"nearby category",
       {"--pois", "--panel=explore"},
       "maps.poi:",
       "Museum \xC2\xB7 ",
       Match::Prefix},
      {"offline zoom range", {"--offline"}, "", "z15\xE2\x80\x93z17"},
      {"offline estimate", {"--offline"}, "", "\xE2\x89\x88 ", Match::Prefix},
      {"offline area row",
       {"--offline"},
       "",
       "M\xC3\xBCnchen Altstadt, z13\xE2\x80\x93z16",
       Match::Prefix},
      {"offline disk use", {"--offline"}, "", "Cached on disk: ", Match::Prefix},
      {"navigation instruction", {}, "", "Navigation", Match::Exact},
      {"navigation remaining", {}, "", " remaining", Match::Contains},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.switches, 1280, 800);
    auto const tree = bus_tree(s);
    AccessNode const* section = &tree;
    if (!c.row.empty()) {
      section = find(tree, [&](AccessNode const& n) {
        return n.name == c.row || (c.row.ends_with(':') && n.id_text.starts_with(c.row));
      });
      ASSERT_NE(section, nullptr) << "no " << c.row;
    }
    auto const matches = [&](AccessNode const& n) {
      std::string const name = n.name.value_or("");
      bool const hit = c.match == Match::Prefix     ? name.starts_with(c.text)
                       : c.match == Match::Contains ? name.find(c.text) != std::string::npos
                                                    : name == c.text;
      return hit && (n.role == access::ROLE_LABEL || n.role == access::ROLE_HEADING);
    };
    auto const* label = find(*section, matches);
    ASSERT_NE(label, nullptr) << "\"" << c.text << "\" is not read; the section reads: "
                              << testing::PrintToString(child_names(*section));
    ASSERT_TRUE(label->bounds);
  }
}

/// Where `name` is read among `names`; names.size() when it is not read.
std::ptrdiff_t reading_position(std::vector<std::string> const& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) - names.begin();
}

/// Where `name` is read among `names`, which must read it.
std::ptrdiff_t read_at(std::vector<std::string> const& names, std::string_view name) {
  auto const at = reading_position(names, name);
  EXPECT_LT(at, static_cast<std::ptrdiff_t>(names.size())) << name << " is not read";
  return at;
}

TEST(ScreenReaderTexts, ThePlaceCardReadsItsCategoryAndAddress) {
  Session s({"--panel=explore"}, 1280, 800);
  Place const* place = selected_place(s.app().model);
  ASSERT_NE(place, nullptr) << "the demo selects a place";
  auto const tree = bus_tree(s);
  auto const names = child_names(tree);
  auto const heading = reading_position(names, place->name);
  auto const category = reading_position(names, category_label(place->category));
  auto const address = reading_position(names, place->address);
  ASSERT_LT(address, static_cast<std::ptrdiff_t>(names.size())) << "the address is not read";
  ASSERT_LT(category, static_cast<std::ptrdiff_t>(names.size())) << "the category is not read";
  EXPECT_LT(heading, category);
  EXPECT_LT(category, address);
}

TEST(ScreenReaderOrder, TheFrameReadsThePanelBeforeTheMap) {
  Session s({"--pois", "--panel=explore"}, 1280, 800);
  auto const names = child_names(bus_tree(s));
  auto const at = [&](std::string_view name) { return read_at(names, name); };
  EXPECT_LT(at("Search places"), at("Places"));
  EXPECT_LT(at("Places"), at("NEARBY"));
  EXPECT_LT(at("NEARBY"), at("SAVED"));
  EXPECT_LT(at("SAVED"), at("Zoom in"));
  EXPECT_LT(at("Zoom in"), at("Zoom out"));

  s.type("m");
  ASSERT_TRUE(s.app().offline_panel.open);
  auto const panel = child_names(bus_tree(s));
  auto const in_panel = [&](std::string_view name) { return read_at(panel, name); };
  EXPECT_LT(in_panel("Close offline maps"), in_panel("Detail (zoom levels)"));
  EXPECT_LT(in_panel("Detail (zoom levels)"), in_panel("Decrease download detail"));
  EXPECT_LT(in_panel("Decrease download detail"), in_panel("Increase download detail"));
  EXPECT_LT(in_panel("Increase download detail"), in_panel("Downloaded areas"));
  EXPECT_LT(in_panel("Downloaded areas"), in_panel("Download selected area"));
}

TEST(ScreenReaderTexts, RouteStepsScrolledAwayAreNotShowing) {
  Session s({"--panel=directions"}, 1280, 560);
  auto const tree = exported(s);
  std::size_t shown = 0;
  std::size_t hidden = 0;
  for (auto const& n : tree.nodes) {
    if (!n.id_text.starts_with("maps.step:")) {
      continue;
    }
    SCOPED_TRACE(n.name);
    bool const showing = n.has_state(a11y::atspi_state::SHOWING);
    (showing ? shown : hidden) += 1;
    // What shows lies in the panel's scrolling area.
    if (showing) {
      EXPECT_LE(n.bounds.y1, s.app().side_panel_rect().y1);
    }
  }
  EXPECT_GT(shown, 0u);
  EXPECT_GT(hidden, 0u) << "every step reports showing in a window this low";
}

TEST(OfflinePanelFocus, TheCloseButtonHasItsRingAndItsOwnExtents) {
  Session s({}, 1280, 800);
  s.type("m");
  ASSERT_TRUE(s.app().offline_panel.open);
  tab_to(s, "maps.offline.close");
  auto const close = offline_control_rect(s, "maps.offline.close");
  ASSERT_TRUE(close);
  EXPECT_LT(close->width(), 60.0) << "the close control is the whole window";
  auto const tree = bus_tree(s);
  auto const* node = named(tree, "Close offline maps");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->bounds, close);
  auto const drawn = rings(s);
  ASSERT_EQ(drawn.size(), 1u) << "no ring around the close button";
  EXPECT_TRUE(drawn[0].contains(close->center()));
}

TEST(OfflinePanelFocus, TheRingFollowsTheDownloadButtonWhenThePanelReflows) {
  Session s({}, 1280, 800);
  s.type("m");
  ASSERT_TRUE(s.app().offline_panel.open);
  tab_to(s, "maps.offline.download");
  auto const before = offline_control_rect(s, "maps.offline.download");
  ASSERT_TRUE(before);
  // Another area on the list pushes the buttons down.
  s.app().model.regions = sample_regions();
  s.frame();
  auto const after = offline_control_rect(s, "maps.offline.download");
  ASSERT_TRUE(after);
  ASSERT_NE(before->y0, after->y0) << "the card did not reflow";
  auto const drawn = rings(s);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(drawn[0].contains(after->center())) << "the ring stayed where the button was";
}

TEST(OfflinePanelFocus, TheAreaFieldEditsOnlyWhileItHasTheFocus) {
  Session s({}, 1280, 800);
  s.type("m");
  ASSERT_TRUE(s.app().offline_panel.open);
  ASSERT_TRUE(s.app().offline_panel.search.editing());
  tab(s);
  ASSERT_NE(current_focus_id(s.app()), "maps.offline.search");
  EXPECT_FALSE(s.app().offline_panel.search.editing()) << "caret and outline beside the ring";
  auto const tree = bus_tree(s);
  auto const* field =
      find(tree, [](AccessNode const& n) { return n.id_text == "maps.offline.search"; });
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->focused);

  tab(s, true);
  ASSERT_EQ(current_focus_id(s.app()), "maps.offline.search");
  EXPECT_TRUE(s.app().offline_panel.search.editing());
  s.type("x");
  EXPECT_EQ(s.app().offline_panel.search.text(), "x");
}

} // namespace
} // namespace maps::test
