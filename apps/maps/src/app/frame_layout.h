#pragma once
// What one drawn frame learned about the screen: where its pressable areas, texts, fields and
// cards went, how far the side panel's content reaches and which tiles the view wanted. Painting
// writes a fresh record and nothing else; the window keeps the last one, and input, the
// accessibility tree and the next tick read it.

#include <optional>
#include <vector>

#include "endpoint_editor/endpoint_editor.h"
#include "offline_panel/panel_state.h"
#include "platform/scene/geometry.h"
#include "search_box/search_box.h"
#include "tiles/tile_cache.h"
#include "ui/ui_action.h"

namespace maps {

/// The navigation card's pressable parts where they were painted (in the window or on its own
/// surface); empty when the card was not painted.
struct NavCardRects {
  zarn_ui::Rect end_button;
  zarn_ui::Rect drag_header;
  bool operator==(NavCardRects const&) const = default;
};

/// What the navigation card's painting means for its hover: kept (painted, or painted by its
/// own surface next), or dropped (painted nowhere, so nothing of it is under the pointer).
enum class NavCardHover : std::uint8_t { Kept, Dropped };

/// How far the side panel's scrolling content reached: its height from the top of the content
/// area (at no scroll) and the height of the area showing it.
struct PanelExtent {
  double content = 0.0;
  double viewport = 0.0;
  /// The largest scroll offset this content allows.
  double max_offset() const { return content > viewport ? content - viewport : 0.0; }
  bool operator==(PanelExtent const&) const = default;
};

/// The side panel's scrolling content as painted: its area and where its rows lay before the
/// area clipped them, so that the keyboard can reach a row scrolled away and scroll it in.
struct PanelContent {
  zarn_ui::Rect area;
  /// The scroll offset it was painted at.
  double scroll = 0.0;
  /// The first hit target of the content; `targets[i]` is where target `first_target + i` lay.
  std::size_t first_target = 0;
  std::vector<zarn_ui::Rect> targets;
  /// Where each of the endpoint editor's areas painted with the content lay (its first ones).
  std::vector<zarn_ui::Rect> endpoint_hits;
};

/// Where the text inputs were painted, so that presses on them reach the right place.
struct TextFieldRects {
  std::optional<zarn_ui::Rect> search;
  std::optional<zarn_ui::Rect> origin;
  std::optional<zarn_ui::Rect> destination;
};

struct FrameLayout {
  /// The pressable areas in painting order; what is painted last wins a press.
  std::vector<HitTarget> hit_targets;
  /// The headings and lines of text, for the accessibility tree.
  std::vector<DrawnText> drawn_texts;
  /// Where the status line went; empty when it was not painted.
  zarn_ui::Rect status_rect;
  /// The map area the frame drew (the window's rectangle).
  zarn_ui::Rect map_rect;
  NavCardRects nav_card;
  NavCardHover nav_card_hover = NavCardHover::Kept;
  EndpointLayout endpoints;
  /// The search box's parts while it is painted, before they join the hit targets.
  std::vector<SearchTarget> search_targets;
  OfflinePanelLayout offline;
  TextFieldRects fields;
  /// None when the side panel's scrolling content was not painted.
  std::optional<PanelExtent> panel;
  std::optional<PanelContent> panel_content;
  /// The zoom the map was drawn at; none when no map was drawn.
  std::optional<double> map_zoom;
  /// The basemap tiles the view showed from memory and those it lacked; the next tick marks
  /// the first used and asks for the others.
  TileUse tiles;
};

} // namespace maps
