#include "draw/side_panel_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "draw/directions_draw.h"
#include "draw/markers.h"
#include "draw/panel_targets.h"
#include "geo/geo.h"
#include "model/ops.h"
#include "ui/format.h"
#include "ui/labels.h"
#include "ui/palette.h"

namespace maps {

namespace {

using zarn_ui::Theme;

/// The compact layout's scrim over the map while the panel is open.
constexpr Color SCRIM{0.0f, 0.0f, 0.0f, 0.5f};
constexpr double MIN_PANEL_HEIGHT = 80.0;
constexpr double PANEL_RADIUS = 14.0;
constexpr double ROW_PITCH = 56.0;

void section_heading(FrameLayout& frame, TextRenderer const& text, Scene& scene, Affine const& t,
                     Theme const& theme, std::string_view title, double x, double y) {
  paint_text_weighted(text, scene, t, title, 11, theme.text_secondary, x, y, 2);
  add_text(frame, text, title, 11, x, y, true);
}

/// A square header button with its glyph centred (line box of `size` centred vertically).
void header_button(FrameLayout& frame, Scene& scene, Affine const& t, TextRenderer const& text,
                   Theme const& theme, Rect const& r, std::string_view glyph, float size,
                   Color glyph_color, double glyph_y, UiAction action) {
  fill_rounded_rect(scene, t, r, 8, theme.surface);
  draw_text_centered(text, scene, t, glyph, size, glyph_color, r.x0, r.x1, glyph_y);
  add_target(frame, r, std::move(action));
}

/// Keeps the targets registered for the scrolling content inside the content area, so that a
/// row scrolled under the header or past the card's bottom cannot take a press meant for the
/// header buttons or the map. Targets stay in the list (the semantic layer still lists them);
/// one scrolled out entirely is left with an empty rectangle, which no press hits. Where they lay
/// unclipped is recorded for the keyboard, which scrolls a row it reaches into view.
void clip_content_targets(FrameLayout& frame, std::size_t first_target, std::size_t first_text,
                          Rect const& area, double scroll) {
  PanelContent content{area, scroll, first_target, {}, {}};
  for (std::size_t i = first_target; i < frame.hit_targets.size(); ++i) {
    Rect& r = frame.hit_targets[i].rect;
    content.targets.push_back(r);
    r = r.intersect(area);
  }
  // Texts scrolled away are not on screen either: a reader does not count them as showing.
  for (std::size_t i = first_text; i < frame.drawn_texts.size(); ++i) {
    Rect& r = frame.drawn_texts[i].rect;
    r = r.intersect(area);
  }
  for (EndpointHit& hit : frame.endpoints.hits) {
    content.endpoint_hits.push_back(hit.rect);
    hit.rect = hit.rect.intersect(area);
  }
  frame.panel_content = std::move(content);
}

/// The position in `saved` of the row that holds the keyboard's focus, if one does.
std::optional<std::size_t> focused_saved_row(MapsApp const& app,
                                             std::vector<Place const*> const& saved) {
  if (!app.focus_id.starts_with(SAVED_PLACE_ID_PREFIX)) {
    return std::nullopt;
  }
  std::string_view const id = std::string_view(app.focus_id).substr(SAVED_PLACE_ID_PREFIX.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]->id == id) {
      return i;
    }
  }
  return std::nullopt;
}

/// Whether a row of the scrolling content shows in the content area. Rows that do not are not
/// painted (a long list would cost a row per item every frame) but keep their targets, which the
/// semantic layer lists; the saved list keeps them only for rows near the view.
bool row_shown(Rect const& row, Rect const& content) {
  return row.y1 > content.y0 && row.y0 < content.y1;
}

void draw_selected_card(FrameLayout& frame, Scene& scene, Affine const& t, TextRenderer const& text,
                        Theme const& theme, double cx0, double cx1, double y, Place const& place) {
  Rect const card{cx0, y, cx1, y + 132};
  fill_rounded_rect(scene, t, card, 12, theme.surface);
  fill_rounded_rect(scene, t, Rect{cx0, y, cx0 + 5, y + 132}, 12, theme.accent);
  paint_text_weighted(text, scene, t, place.name, 18, theme.text, cx0 + 16, y + 12, 3);
  add_text(frame, text, place.name, 18, cx0 + 16, y + 12, true);
  paint_text(text, scene, t, category_label(place.category), 12, theme.accent, cx0 + 16, y + 38);
  paint_text_fitted(text, scene, t, place.address, 12, theme.text_secondary, cx0 + 16, y + 58,
                    (cx1 - cx0) - 28);
  add_text(frame, text, category_label(place.category), 12, cx0 + 16, y + 38, false);
  if (!place.address.empty()) {
    add_text_at(frame, place.address, Rect{cx0 + 16, y + 58, cx1 - 12, y + 58 + 12 * 1.4});
  }

  // 16 px inside the card on both sides, in line with the texts above.
  double const bw = ((cx1 - cx0) - 40) / 3;
  for (int i = 0; i < 3; ++i) {
    double const x = cx0 + 16 + i * (bw + 4);
    Rect const b{x, y + 86, x + bw, y + 120};
    double const label_y = y + 86 + 9.5;
    if (i == 0) {
      fill_rounded_rect(scene, t, b, 8, theme.accent);
      draw_text_centered(text, scene, t, "Directions", 12, theme.on_accent, b.x0, b.x1, label_y);
      add_target(frame, b, UiAction::Directions{});
    } else if (i == 1) {
      fill_rounded_rect(scene, t, b, 8, theme.surface_raised);
      stroke_rounded_rect(scene, t, b, 8, theme.border, 1);
      draw_text_centered(text, scene, t, "Transit", 12, theme.text, b.x0, b.x1, label_y);
      add_target(frame, b, UiAction::Transit{});
    } else {
      fill_rounded_rect(scene, t, b, 8,
                        place.saved ? theme.accent.multiply_alpha(0.18f) : theme.surface_raised);
      stroke_rounded_rect(scene, t, b, 8, theme.border, 1);
      draw_text_centered(text, scene, t, place.saved ? "Saved \xE2\x9C\x93" : "Save", 12,
                         place.saved ? theme.accent : theme.text, b.x0, b.x1, label_y);
      add_target(frame, b, UiAction::ToggleSaved{});
    }
  }
}

} // namespace

double draw_place_row(MapsApp const& app, FrameLayout& frame, Scene& scene, Affine const& t,
                      TextRenderer const& text, Theme const& theme, Rect const& content, double y,
                      Place const& place, bool result_row) {
  double const cx0 = content.x0;
  double const cx1 = content.x1;
  Rect const row{cx0, y, cx1, y + 48};
  add_target(frame, row, UiAction::OpenSavedPlace{place.id, result_row});
  std::string_view const label = category_label(place.category);
  std::string const subtitle = place.address.empty()
                                   ? std::string(label)
                                   : fmt::format("{} \xC2\xB7 {}", label, place.address);
  add_row_text(frame, subtitle, Rect{cx0 + 36, y + 24, cx1 - 50, y + 24 + 11 * 1.4});
  if (!row_shown(row, content)) {
    return y + ROW_PITCH;
  }
  if (app.model.selected && *app.model.selected == place.id) {
    fill_rounded_rect(scene, t, row, 8, theme.accent.multiply_alpha(0.14f));
  }
  fill_circle(scene, t, cx0 + 18, y + 24, 9, mix_colors(theme.accent, theme.surface, 0.78f));
  fill_circle(scene, t, cx0 + 18, y + 24, 3.2, theme.accent);
  double const width = cx1 - (cx0 + 36) - 50;
  paint_text_fitted(text, scene, t, place.name, 13, theme.text, cx0 + 36, y + 6, width);
  paint_text_fitted(text, scene, t, subtitle, 11, theme.text_secondary, cx0 + 36, y + 24, width);
  // A row may hold a copy taken before the place was saved or unsaved (the search results):
  // the mark follows the model's place.
  Place const* stored = result_row ? find_place(app.model, place.id) : &place;
  if (stored != nullptr ? stored->saved : place.saved) {
    draw_text_right(text, scene, t, "\xE2\x99\xA5", 12, theme.danger, cx1 - 8, y + 24);
  }
  return y + ROW_PITCH;
}

std::string poi_subtitle(Poi const& poi) {
  std::string_view const label = category_label(poi.category);
  if (!poi.address.empty()) {
    return fmt::format("{} \xC2\xB7 {}", label, poi.address);
  }
  if (poi.detail) {
    return fmt::format("{} \xC2\xB7 {}", label, *poi.detail);
  }
  return std::string(label);
}

double draw_poi_row(MapsApp const& app, FrameLayout& frame, Scene& scene, Affine const& t,
                    TextRenderer const& text, Theme const& theme, Rect const& content, double y,
                    Poi const& poi) {
  double const cx0 = content.x0;
  double const cx1 = content.x1;
  Rect const row{cx0, y, cx1, y + 48};
  add_target(frame, row, UiAction::OpenPoi{poi.id});
  LatLon const from = app.origin_or_center();
  std::string const distance =
      format_distance(haversine_m(from.lat, from.lon, poi.pos.lat, poi.pos.lon));
  std::string const subtitle = poi_subtitle(poi);
  add_row_text(frame, distance, Rect{cx1 - 68, y + 8, cx1 - 8, y + 8 + 11 * 1.4});
  add_row_text(frame, subtitle, Rect{cx0 + 38, y + 24, cx1 - 8, y + 24 + 11 * 1.4});
  if (!row_shown(row, content)) {
    return y + ROW_PITCH;
  }
  if (app.selected_poi && *app.selected_poi == poi.id) {
    fill_rounded_rect(scene, t, row, 8, theme.accent.multiply_alpha(0.14f));
  }
  Color const disc = mix_colors(theme.accent, theme.surface, 0.78f);
  fill_circle(scene, t, cx0 + 18, y + 24, 11, disc);
  draw_category_glyph(scene, t, cx0 + 18, y + 24, 11, theme.text, disc, poi.category);

  draw_text_right(text, scene, t, distance, 11, theme.accent, cx1 - 8, y + 8);
  double const dw = measure_text(text, distance, 11);
  double const width = (cx1 - cx0 - 38) - (dw + 10);
  paint_text_fitted(text, scene, t, poi.name, 13, theme.text, cx0 + 38, y + 6, width);
  paint_text_fitted(text, scene, t, subtitle, 11, theme.text_secondary, cx0 + 38, y + 24, width);
  return y + ROW_PITCH;
}

double draw_explore_content(MapsApp const& app, FrameLayout& frame, Scene& scene, Affine const& t,
                            TextRenderer const& text, Theme const& theme, Rect const& content,
                            double y) {
  double const cx0 = content.x0;
  double const cx1 = content.x1;
  MapModel const& model = app.model;
  Place const* selected = selected_place(model);
  std::vector<Place const*> const saved = saved_places(model);
  std::vector<Poi> const nearby = app.nearest_pois();

  if (selected == nullptr && model.results.empty() && saved.empty() && model.recents.empty() &&
      nearby.empty()) {
    paint_text_weighted(text, scene, t, "Find your way", 16, theme.text, cx0, y, 3);
    paint_text(text, scene, t, "Search for a place or address", 13, theme.text_secondary, cx0,
               y + 28);
    paint_text(text, scene, t, "to route and plan transit.", 13, theme.text_secondary, cx0, y + 46);
    add_text(frame, text, "Find your way", 16, cx0, y, true);
    add_text(frame, text, "Search for a place or address to route and plan transit.", 13, cx0,
             y + 28, false);
    return y + 78;
  }

  if (selected != nullptr) {
    draw_selected_card(frame, scene, t, text, theme, cx0, cx1, y, *selected);
    y += 146;
  }

  if (!model.results.empty()) {
    section_heading(frame, text, scene, t, theme, "RESULTS", cx0, y);
    y += 20;
    for (Place const& place : model.results) {
      y = draw_place_row(app, frame, scene, t, text, theme, content, y, place, true);
    }
    y += 8;
  }

  if (!nearby.empty()) {
    section_heading(frame, text, scene, t, theme, "NEARBY", cx0, y);
    y += 20;
    for (Poi const& poi : nearby) {
      y = draw_poi_row(app, frame, scene, t, text, theme, content, y, poi);
    }
    y += 8;
  }

  if (!saved.empty()) {
    section_heading(frame, text, scene, t, theme, "SAVED", cx0, y);
    y += 20;
    // The list is as long as the user's data: a row more than a screen away from the shown part
    // takes no target and no text, as a list view realizes only the rows near the view, apart
    // from the focused row and its neighbours, from which Tab and Shift+Tab walk on, and the
    // first and last rows, where the keys enter the list.
    std::optional<std::size_t> const focused = focused_saved_row(app, saved);
    double const reach = content.y1 - content.y0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
      bool const near_view = y + ROW_PITCH > content.y0 - reach && y < content.y1 + reach;
      bool const near_focus = focused && i + 1 >= *focused && i <= *focused + 1;
      bool const an_end = i == 0 || i + 1 == saved.size();
      if (!near_view && !near_focus && !an_end) {
        y += ROW_PITCH;
        continue;
      }
      y = draw_place_row(app, frame, scene, t, text, theme, content, y, *saved[i], false);
    }
    y += 8;
  }

  if (!model.recents.empty()) {
    section_heading(frame, text, scene, t, theme, "RECENT SEARCHES", cx0, y);
    std::string_view const clear = "Clear";
    draw_text_right(text, scene, t, clear, 11, theme.accent, cx1, y);
    add_target(frame, Rect{cx1 - (measure_text(text, clear, 11) + 12), y - 5, cx1, y + 15},
               UiAction::ClearRecents{});
    y += 20;
    for (std::string const& query : model.recents) {
      add_target(frame, Rect{cx0, y, cx1, y + 30}, UiAction::SearchAgain{query});
      if (!row_shown(Rect{cx0, y, cx1, y + 30}, content)) {
        y += 32;
        continue;
      }
      stroke_circle(scene, t, cx0 + 11, y + 15, 5, theme.text_secondary, 1.5);
      paint_text(text, scene, t, query, 12, theme.text, cx0 + 26, y + 7.5);
      y += 32;
    }
  }
  return y;
}

std::optional<Rect> side_panel_cover(MapsApp const& app) {
  if (side_panel_shown(app) != SidePanelShown::Full) {
    return std::nullopt;
  }
  // A pixel further in than the corners' arcs, so that no antialiased edge of the card (nor of
  // a clip along the cover) lies where the map shows; on the pixel grid, where a clip costs
  // least.
  Rect const cover = inside_on_grid(app.side_panel_rect(), PANEL_RADIUS + 1.0, PANEL_RADIUS + 1.0);
  return cover.is_empty() ? std::nullopt : std::optional(cover);
}

SidePanelShown side_panel_shown(MapsApp const& app) {
  bool const compact = app.compact();
  if ((compact && !app.nav_open) || search_suggestions_shown(app.search_box, app.model.query) ||
      app.side_panel_rect().height() < MIN_PANEL_HEIGHT) {
    return SidePanelShown::Nothing;
  }
  return !compact && app.panel_collapsed ? SidePanelShown::Stub : SidePanelShown::Full;
}

void draw_side_panel(MapsApp const& app, FrameLayout& frame, Scene& scene, Affine const& t,
                     TextRenderer const& text, Theme const& theme) {
  bool const compact = app.compact();
  if (compact) {
    if (!app.nav_open) {
      return;
    }
    Rect const window = app.window_rect();
    fill_rect(scene, t, window, SCRIM);
    add_target(frame, window, UiAction::CloseNavigation{});
  }
  SidePanelShown const shown = side_panel_shown(app);
  if (shown == SidePanelShown::Nothing) {
    return;
  }
  Rect const panel = app.side_panel_rect();
  double const left = panel.x0;
  double const top = panel.y0;
  double const right = panel.x1;
  double const bottom = panel.y1;

  if (shown == SidePanelShown::Stub) {
    Rect const stub{left, top, right, top + 60};
    draw_card(scene, t, stub, 14, theme.surface_raised, theme.border);
    card_hides_plane(scene, t, stub, 14);
    add_target(frame, stub, UiAction::None{});
    paint_text_weighted(text, scene, t, "Places", 15, theme.text, left + 14, top + 10 + 10.625, 2);
    header_button(frame, scene, t, text, theme, Rect{right - 50, top + 10, right - 10, top + 50},
                  "\xC2\xBB", 16, theme.text, top + 10 + (40 - 20) / 2.0,
                  UiAction::TogglePanelCollapse{});
    return;
  }

  draw_card(scene, t, panel, PANEL_RADIUS, theme.surface_raised, theme.border);
  card_hides_plane(scene, t, panel, PANEL_RADIUS);
  add_target(frame, panel, UiAction::None{});

  bool const directions = app.model.panel == Panel::Directions;
  double title_x = left + 10 + 2;
  if (directions) {
    Rect const back{left + 10, top + 10, left + 50, top + 50};
    header_button(frame, scene, t, text, theme, back, "\xE2\x80\xB9", 18, theme.text,
                  top + 10 + (40 - 22.5) / 2, UiAction::BackToPlaces{});
    title_x = back.x1 + 8 + 2;
  }
  paint_text_weighted(text, scene, t, directions ? "Directions" : "Places", 16, theme.text, title_x,
                      top + 10 + (40 - 20) / 2.0, 3);
  add_text(frame, text, directions ? "Directions" : "Places", 16, title_x,
           top + 10 + (40 - 20) / 2.0, true);
  if (!compact) {
    header_button(frame, scene, t, text, theme, Rect{right - 50, top + 10, right - 10, top + 50},
                  "\xC2\xAB", 16, theme.text_secondary, top + 10 + (40 - 20) / 2.0,
                  UiAction::TogglePanelCollapse{});
  }

  Rect const content{left + 10, top + 60, right - 10, bottom - 10};
  double const offset = app.panel_scroll;
  scene.push_layer(content, t);
  std::size_t const first_target = frame.hit_targets.size();
  std::size_t const first_text = frame.drawn_texts.size();
  double const y0 = content.y0 - offset;
  double const end = directions
                         ? draw_directions_panel(app, frame, scene, t, text, theme, content, y0)
                         : draw_explore_content(app, frame, scene, t, text, theme, content, y0);
  scene.pop_layer();
  clip_content_targets(frame, first_target, first_text, content, offset);
  frame.panel = PanelExtent{end - content.y0 + offset, content.height()};
}

} // namespace maps
