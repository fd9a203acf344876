#include "input/focus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/endpoints.h"
#include "app/maps_app.h"
#include "app/offline.h"
#include "endpoint_editor/endpoint_editor.h"
#include "input/control_specs.h"
#include "input/semantics.h"
#include "offline_panel/offline_panel.h"
#include "platform/launch/state.h"
#include "search_box/search_box.h"
#include "ui/attribution_sheet.h"

namespace maps {

namespace {

using zarn_ui::Key;
using zarn_ui::NamedKey;
using zarn_ui::Rect;

constexpr std::string_view SEARCH_ID = "maps.search";
constexpr std::string_view SEARCH_CLEAR_ID = "maps.search.clear";
constexpr std::string_view SEARCH_ROW_PREFIX = "maps.search-result:";
constexpr std::string_view ORIGIN_ID = "maps.route.origin";
constexpr std::string_view DEST_ID = "maps.route.destination";
constexpr std::string_view ENDPOINT_ROW_PREFIX = "maps.endpoint-result:";
constexpr std::string_view SWAP_ID = "maps.route.swap";
constexpr std::string_view OFFLINE_SEARCH_ID = "maps.offline.search";

constexpr std::string_view RESULT_ROW_PREFIX = "maps.result:";

/// Rows that read as one group: arrows move between them.
constexpr std::array<std::string_view, 9> ROW_GROUPS = {
    "maps.mode:",    "maps.search-result:", "maps.endpoint-result:",
    "maps.result:",  "maps.place:",         "maps.poi:",
    "maps.journey:", "maps.recent:",        "maps.transit-time:"};

/// Where a control comes in reading order: the search box above the panel, the panel, then what
/// floats over the map from its top right down to the card.
int reading_band(std::string_view id) {
  if (id == SEARCH_ID || id.starts_with(SEARCH_ROW_PREFIX)) {
    return 0;
  }
  if (id == SEARCH_CLEAR_ID) {
    return 1;
  }
  if (id.starts_with("maps.control:")) {
    return 3;
  }
  if (id == "maps.overflow") {
    return 4;
  }
  if (id == "maps.navigation.end") {
    return 5;
  }
  return 2;
}

std::string_view row_group(std::string_view id) {
  if (id.starts_with("maps.transit-time:delta:")) {
    return {}; // steps, not the leave-at / arrive-by pair
  }
  for (auto const prefix : ROW_GROUPS) {
    if (id.starts_with(prefix)) {
      return prefix;
    }
  }
  return {};
}

bool has_area(Rect const& r) {
  return std::isfinite(r.width()) && std::isfinite(r.height()) && r.width() > 0.0 &&
         r.height() > 0.0;
}

bool endpoint_editing(MapsApp const& app) {
  return app.endpoints.active == EndpointField::Origin ||
         app.endpoints.active == EndpointField::Destination;
}

std::vector<Place> const& endpoint_rows(MapsApp const& app) {
  return app.endpoints.active == EndpointField::Destination ? app.endpoints.dest_suggestions
                                                            : app.endpoints.origin_suggestions;
}

std::optional<std::size_t> row_index(std::vector<Place> const& rows, std::string_view place_id) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == place_id) {
      return i;
    }
  }
  return std::nullopt;
}

/// Where the controls of the side panel's scrolling content lay before the panel clipped them,
/// by id: rows scrolled away or below the fold are still reachable.
std::vector<std::pair<std::string, Rect>> content_rects(MapsApp const& app,
                                                        FrameLayout const& frame) {
  std::vector<std::pair<std::string, Rect>> out;
  if (!frame.panel_content) {
    return out;
  }
  PanelContent const& content = *frame.panel_content;
  for (std::size_t i = 0; i < content.targets.size(); ++i) {
    std::size_t const at = content.first_target + i;
    if (at >= frame.hit_targets.size()) {
      break;
    }
    if (auto const spec = ui_action_spec(app, frame.hit_targets[at].action)) {
      out.emplace_back(spec->id, content.targets[i]);
    }
  }
  if (frame.endpoints.origin_rect) {
    out.emplace_back(ORIGIN_ID, *frame.endpoints.origin_rect);
  }
  if (frame.endpoints.dest_rect) {
    out.emplace_back(DEST_ID, *frame.endpoints.dest_rect);
  }
  auto const& hits = frame.endpoints.hits;
  for (std::size_t i = 0; i < content.endpoint_hits.size() && i < hits.size(); ++i) {
    if (hits[i].kind == EndpointHitKind::Swap) {
      out.emplace_back(SWAP_ID, content.endpoint_hits[i]);
    }
  }
  return out;
}

std::optional<Rect> content_rect(std::vector<std::pair<std::string, Rect>> const& rects,
                                 std::string_view id) {
  for (auto const& [rect_id, rect] : rects) {
    if (rect_id == id) {
      return rect;
    }
  }
  return std::nullopt;
}

/// Scrolls the side panel so that a control of its content at `rect` (as the last frame placed
/// it) shows whole, or from its top when it is taller than the area; answers where it will be.
Rect scroll_into_view(MapsApp& app, FrameLayout const& frame, Rect const& rect) {
  if (!frame.panel_content || !frame.panel) {
    return rect;
  }
  PanelContent const& content = *frame.panel_content;
  double delta = 0.0;
  if (rect.y0 < content.area.y0) {
    delta = rect.y0 - content.area.y0;
  } else if (rect.y1 > content.area.y1) {
    delta = std::min(rect.y1 - content.area.y1, rect.y0 - content.area.y0);
  }
  double const scroll = std::clamp(content.scroll + delta, 0.0, frame.panel->max_offset());
  app.panel_scroll = scroll;
  double const moved = scroll - content.scroll;
  return {rect.x0, rect.y0 - moved, rect.x1, rect.y1 - moved};
}

/// The painted target that exposes this id, for the ring to follow.
std::optional<UiAction> target_action(MapsApp const& app, FrameLayout const& frame,
                                      std::string_view id) {
  for (auto const& target : frame.hit_targets) {
    if (auto const spec = ui_action_spec(app, target.action); spec && spec->id == id) {
      return target.action;
    }
  }
  return std::nullopt;
}

/// Gives `control` the main view's focus: a text field starts editing, a suggestion row is
/// highlighted in its still-edited field, and leaving a field ends its editing.
void focus_main(MapsApp& app, FrameLayout const& frame, SemanticControl const& control) {
  std::string_view const id = control.id;
  bool const search_part = id == SEARCH_ID || id.starts_with(SEARCH_ROW_PREFIX);
  if (!search_part && app.search_box.editing) {
    end_search_editing(app.search_box);
  }
  if (id == ORIGIN_ID || id == DEST_ID) {
    EndpointField const field = id == DEST_ID ? EndpointField::Destination : EndpointField::Origin;
    if (app.endpoints.active != field) {
      start_endpoint_edit(app, field);
    }
    app.endpoints.highlighted.reset();
  } else if (id.starts_with(ENDPOINT_ROW_PREFIX) && endpoint_editing(app)) {
    app.endpoints.highlighted =
        row_index(endpoint_rows(app), id.substr(ENDPOINT_ROW_PREFIX.size()));
  } else if (endpoint_editing(app)) {
    reset_endpoint_editor(app.endpoints);
  }
  if (id == SEARCH_ID) {
    app.search_box.editing = true;
    app.search_box.input.set_focused(true);
    app.search_box.highlighted.reset();
  } else if (id.starts_with(SEARCH_ROW_PREFIX)) {
    app.search_box.highlighted =
        row_index(app.search_box.suggestions, id.substr(SEARCH_ROW_PREFIX.size()));
  }
  app.focus_id = control.id;
  auto const unclipped = content_rect(content_rects(app, frame), id);
  app.focus_rect = unclipped ? scroll_into_view(app, frame, *unclipped) : control.rect;
  app.focus_action = target_action(app, frame, id);
}

void focus_control(MapsApp& app, FrameLayout const& frame, SemanticControl const& control) {
  if (app.offline_panel.open) {
    app.offline_focus_id = control.id;
    app.focus_rect = control.rect;
    // The area field edits only while it holds the focus: no caret or outline beside a ring.
    auto& field = app.offline_panel.search;
    if (control.id != OFFLINE_SEARCH_ID && field.editing()) {
      field.close();
    } else if (control.id == OFFLINE_SEARCH_ID && !field.editing()) {
      field.begin_edit();
    }
  } else {
    focus_main(app, frame, control);
  }
  app.focus_visible = true;
}

std::optional<std::size_t> position_of(std::vector<SemanticControl> const& order,
                                       std::string_view id) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].id == id) {
      return i;
    }
  }
  return std::nullopt;
}

void move_focus(MapsApp& app, FrameLayout const& frame, bool backwards) {
  auto const order = focus_order(app, frame);
  if (order.empty()) {
    return;
  }
  auto const at = position_of(order, current_focus_id(app));
  std::size_t next = 0;
  if (!at) {
    next = backwards ? order.size() - 1 : 0;
  } else if (backwards) {
    next = *at == 0 ? order.size() - 1 : *at - 1;
  } else {
    next = *at + 1 == order.size() ? 0 : *at + 1;
  }
  focus_control(app, frame, order[next]);
}

/// Arrows within the focused control's group; false when it has none.
bool move_in_group(MapsApp& app, FrameLayout const& frame, bool backwards) {
  std::string const focus = current_focus_id(app);
  std::string_view const group = row_group(focus);
  if (group.empty()) {
    return false;
  }
  auto const order = focus_order(app, frame);
  auto const at = position_of(order, focus);
  if (!at) {
    return false;
  }
  std::size_t i = *at;
  while (backwards ? i > 0 : i + 1 < order.size()) {
    i = backwards ? i - 1 : i + 1;
    if (row_group(order[i].id) == group) {
      focus_control(app, frame, order[i]);
      return true;
    }
  }
  return true; // the end of the group: the focus stays, and the map does not pan instead
}

/// Enter or Space on the focused control.
bool activate(MapsApp& app, FrameLayout const& frame, zarn_ui::State* state) {
  std::string const id = current_focus_id(app);
  if (id.empty() || state == nullptr) {
    return false;
  }
  app.focus_visible = true;
  if (app.offline_panel.open) {
    for (auto const& c : offline_panel_specs(frame.offline)) {
      if (c.control.id == id) {
        OfflinePanelAction const action = c.action; // performing may rebuild the list
        (void)perform_offline_action(app, action, state);
        return true;
      }
    }
    return false;
  }
  if (id == SEARCH_ID) {
    app.search_box.editing = true;
    app.search_box.input.set_focused(true);
    return true;
  }
  bool const done = maps_perform_semantic_action(app, frame, *state, id, {});
  if (app.search_box.editing) {
    app.focus_id = SEARCH_ID; // clearing the search hands the keyboard to the field
  }
  return done;
}

bool offline_search_focused(MapsApp const& app) {
  return app.offline_focus_id.empty() || app.offline_focus_id == OFFLINE_SEARCH_ID;
}

} // namespace

bool is_space_bar(Key const& key) {
  auto const* text = std::get_if<std::string>(&key.key);
  return (text != nullptr && *text == " ") || (std::holds_alternative<NamedKey>(key.key) &&
                                               std::get<NamedKey>(key.key) == NamedKey::Space);
}

std::vector<SemanticControl> focus_order(MapsApp const& app, FrameLayout const& frame) {
  auto controls = current_semantic_controls(app, frame);
  if (app.offline_panel.open) {
    std::erase_if(controls, [](SemanticControl const& c) {
      return c.attributes.hidden || !has_area(c.rect);
    });
    return controls;
  }
  // A row of the panel's content keeps its place in the reading order while it is scrolled away
  // or below the fold: it reads where it lies at no scroll, below the panel's header.
  auto const rects = content_rects(app, frame);
  double const scroll = frame.panel_content ? frame.panel_content->scroll : 0.0;
  struct Entry {
    SemanticControl control;
    Rect reads_at;
  };
  std::vector<Entry> entries;
  for (auto& c : controls) {
    auto const unclipped = content_rect(rects, c.id);
    Rect const area = unclipped ? *unclipped : c.rect;
    if (c.attributes.hidden || !has_area(area)) {
      continue;
    }
    Rect const reads_at =
        unclipped ? Rect{area.x0, area.y0 + scroll, area.x1, area.y1 + scroll} : area;
    if (unclipped) {
      c.rect = area;
    }
    entries.push_back({std::move(c), reads_at});
  }
  std::stable_sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) {
    int const band_a = reading_band(a.control.id);
    int const band_b = reading_band(b.control.id);
    if (band_a != band_b) {
      return band_a < band_b;
    }
    if (band_a != 2) {
      return false; // painting order
    }
    // The panel reads by lines, then from the left.
    if (std::abs(a.reads_at.y0 - b.reads_at.y0) >= 1.0) {
      return a.reads_at.y0 < b.reads_at.y0;
    }
    return a.reads_at.x0 < b.reads_at.x0;
  });
  std::vector<SemanticControl> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    out.push_back(std::move(e.control));
  }
  return out;
}

std::string current_focus_id(MapsApp const& app) {
  if (app.offline_panel.open) {
    return offline_search_focused(app) ? std::string(OFFLINE_SEARCH_ID) : app.offline_focus_id;
  }
  if (endpoint_editing(app)) {
    auto const& rows = endpoint_rows(app);
    auto const& highlighted = app.endpoints.highlighted;
    if (highlighted && *highlighted < rows.size()) {
      return std::string(ENDPOINT_ROW_PREFIX) + rows[*highlighted].id;
    }
    return std::string(app.endpoints.active == EndpointField::Destination ? DEST_ID : ORIGIN_ID);
  }
  SearchBox const& box = app.search_box;
  if (box.editing) {
    if (box.highlighted && *box.highlighted < box.suggestions.size() &&
        search_suggestions_shown(box, app.model.query)) {
      return std::string(SEARCH_ROW_PREFIX) + box.suggestions[*box.highlighted].id;
    }
    return std::string(SEARCH_ID);
  }
  return app.focus_id;
}

bool focus_key(MapsApp& app, FrameLayout const& frame, zarn_ui::State* state, Key const& key) {
  auto const* named = std::get_if<NamedKey>(&key.key);
  if (named == nullptr) {
    // The window delivers the space bar as typed text.
    return is_space_bar(key) &&
           focus_key(app, frame, state, Key{key.pressed, NamedKey::Space, key.modifiers});
  }
  bool const text_focused = app.search_box.editing || endpoint_editing(app) ||
                            (app.offline_panel.open && offline_search_focused(app));
  switch (*named) {
  case NamedKey::Tab:
    if (key.modifiers.control || key.modifiers.alt || key.modifiers.super) {
      return false;
    }
    move_focus(app, frame, key.modifiers.shift);
    return true;
  case NamedKey::Enter:
  case NamedKey::Space:
    return !text_focused && activate(app, frame, state);
  case NamedKey::ArrowLeft:
  case NamedKey::ArrowUp:
    return !text_focused && move_in_group(app, frame, true);
  case NamedKey::ArrowRight:
  case NamedKey::ArrowDown:
    return !text_focused && move_in_group(app, frame, false);
  default:
    return false;
  }
}

bool settle_focus(MapsApp& app, FrameLayout const& frame) {
  using Landing = MapsApp::FocusLanding;
  Landing const landing = std::exchange(app.focus_landing, Landing::None);
  if (landing == Landing::None || app.offline_panel.open || app.overflow_menu.is_open() ||
      attribution_sheet_open(app.attribution_sheet)) {
    refresh_focus_rect(app, frame); // where this frame put the focused control
    return false;
  }
  auto const order = focus_order(app, frame);
  SemanticControl const* pick = nullptr;
  if (landing == Landing::FirstResult) {
    auto const row = std::find_if(order.begin(), order.end(), [](SemanticControl const& c) {
      return c.id.starts_with(RESULT_ROW_PREFIX);
    });
    pick = row != order.end() ? &*row : nullptr;
  }
  if (pick == nullptr) {
    Rect const panel = app.side_panel_rect();
    auto const first = std::find_if(order.begin(), order.end(), [&](SemanticControl const& c) {
      zarn_ui::Point const centre{(c.rect.x0 + c.rect.x1) / 2, (c.rect.y0 + c.rect.y1) / 2};
      return reading_band(c.id) == 2 && panel.contains(centre);
    });
    pick = first != order.end() ? &*first : nullptr;
  }
  if (pick == nullptr) {
    refresh_focus_rect(app, frame);
    return false;
  }
  double const scroll = app.panel_scroll;
  focus_control(app, frame, *pick);
  return app.panel_scroll != scroll;
}

void refresh_focus_rect(MapsApp& app, FrameLayout const& frame) {
  if (!app.focus_visible) {
    return; // no ring to place; pointer moves stay cheap
  }
  std::string const id = current_focus_id(app);
  app.focus_rect.reset();
  if (id.empty()) {
    return;
  }
  for (auto const& c : current_semantic_controls(app, frame)) {
    if (c.id == id) {
      app.focus_rect = c.rect;
      break;
    }
  }
  if (!app.offline_panel.open) {
    app.focus_action = target_action(app, frame, id);
  }
}

} // namespace maps
