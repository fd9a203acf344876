#include "input/shortcuts.h"

#include <optional>
#include <string>
#include <variant>

#include "app/maps_app.h"
#include "app/offline.h"
#include "input/input.h"

namespace maps {

namespace {

using zarn_ui::Key;
using zarn_ui::NamedKey;

/// The character a key produced, when it is exactly one.
std::optional<char> key_char(Key const& key) {
  auto const* text = std::get_if<std::string>(&key.key);
  if (text == nullptr || text->size() != 1) {
    return std::nullopt;
  }
  return (*text)[0];
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Escape without a focused control: the point of interest, else the compact panel, else the
/// selected place.
void escape(MapsApp& app) {
  if (app.selected_poi) {
    app.selected_poi.reset();
  } else if (app.compact() && app.nav_open) {
    app.nav_open = false;
  } else {
    app.model.selected.reset();
  }
}

} // namespace

bool run_shortcut(MapsApp& app, zarn_ui::doc::Document* doc, Key const& key, bool shortcut_held) {
  if (auto const* named = std::get_if<NamedKey>(&key.key)) {
    switch (*named) {
    case NamedKey::ArrowDown:
      app.pan(0.0, KEY_PAN_STEP);
      return true;
    case NamedKey::ArrowLeft:
      app.pan(-KEY_PAN_STEP, 0.0);
      return true;
    case NamedKey::ArrowRight:
      app.pan(KEY_PAN_STEP, 0.0);
      return true;
    case NamedKey::ArrowUp:
      app.pan(0.0, -KEY_PAN_STEP);
      return true;
    case NamedKey::Escape:
      escape(app);
      return true;
    default:
      return false;
    }
  }
  auto const c = key_char(key);
  if (!c) {
    return false;
  }
  auto const center = app.window_center();
  switch (lower(*c)) {
  case '/':
    // As a toolkit's field focused from the keyboard: its whole text is selected, so typing
    // replaces the last query.
    app.search_box.editing = true;
    app.search_box.input.set_focused(true);
    app.search_box.input.select_all();
    return true;
  case '+':
  case '=':
    app.zoom_by(KEY_ZOOM_STEP, center.x, center.y);
    return true;
  case '-':
  case '_':
    app.zoom_by(-KEY_ZOOM_STEP, center.x, center.y);
    return true;
  case 'd':
    app.open_directions();
    return true;
  case 't':
    if (doc != nullptr) {
      app.open_transit(*doc);
    }
    return true;
  case 'f':
    app.fit_to_plan();
    return true;
  case 's':
    if (shortcut_held) {
      return false;
    }
    if (doc != nullptr) {
      app.toggle_saved_place(*doc);
    }
    return true;
  case '1':
    app.show_panel(Panel::Explore);
    return true;
  case '2':
    app.show_panel(Panel::Directions);
    return true;
  case 'm':
    open_offline_maps(app);
    return true;
  default:
    return false;
  }
}

} // namespace maps
