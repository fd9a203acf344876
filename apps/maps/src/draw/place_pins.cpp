#include "draw/place_pins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/saturate.h"
#include "geo/clusters.h"
#include "geo/geo.h"

namespace maps {

namespace {

using zarn_ui::Theme;

/// How far, in zoom levels, the zoom of a zooming frame may be from its pin set's.
constexpr double ZOOMING_PIN_TOLERANCE = 0.125;

constexpr Color PIN_SHADOW{0.0f, 0.0f, 0.0f, 0.28f};
constexpr int PIN_ARC_STEPS = 32;
constexpr double PIN_TILE = 256.0;
constexpr float BADGE_TEXT = 9.5f;
constexpr double BADGE_HEIGHT = 14.0;
/// What an unselected pin with its badge may cover, relative to its tip.
constexpr Rect PIN_FOOTPRINT{-11.0, -42.0, 28.0, 4.0};
/// What an unselected pin without its badge covers (outline, halo and shadow), relative to its tip.
constexpr Rect PIN_SPRITE{-11.0, -33.0, 11.0, 4.0};

/// Colours the pins are painted in: one per category, then halo, badge fill, badge text.
using PinColors = std::array<Color, PLACE_CATEGORY_NAMES.size() + 3>;
constexpr std::size_t PIN_HALO = PLACE_CATEGORY_NAMES.size();

PinColors pin_colors(Theme const& theme, MapPalette const& palette) {
  PinColors colors{};
  for (std::size_t k = 0; k < PLACE_CATEGORY_NAMES.size(); ++k) {
    colors[k] = category_color(theme, static_cast<PlaceCategory>(k));
  }
  colors[PIN_HALO] = palette.marker_halo;
  colors[PIN_HALO + 1] = theme.accent;
  colors[PIN_HALO + 2] = theme.on_accent;
  return colors;
}

std::uint64_t colors_hash(PinColors const& colors) {
  static_assert(std::is_trivially_copyable_v<PinColors>);
  return detail::fnv1a(colors.data(), sizeof colors);
}

std::int64_t tile_of(double v) {
  return base::saturating_cast<std::int64_t>(std::floor(v / PIN_TILE));
}

std::uint64_t tile_key(std::int64_t c, std::int64_t r) {
  return (static_cast<std::uint64_t>(c) << 32) ^ (static_cast<std::uint64_t>(r) & 0xffffffffu);
}

/// Whether `inner` lies wholly within `outer`.
bool within(Rect const& inner, Rect const& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

/// `outer` less `hole`, as one shape: `outer` one way round and `hole` the other, so that the
/// nonzero rule leaves the hole out. One clip, with no seams between parts of it.
zarn_ui::BezPath around(Rect const& outer, Rect const& hole) {
  zarn_ui::BezPath path;
  path.move_to({outer.x0, outer.y0});
  path.line_to({outer.x1, outer.y0});
  path.line_to({outer.x1, outer.y1});
  path.line_to({outer.x0, outer.y1});
  path.close_path();
  path.move_to({hole.x0, hole.y0});
  path.line_to({hole.x0, hole.y1});
  path.line_to({hole.x1, hole.y1});
  path.line_to({hole.x1, hole.y0});
  path.close_path();
  return path;
}

std::string badge_text(std::uint32_t count) {
  return count > PIN_BADGE_MAX ? fmt::format("{}+", PIN_BADGE_MAX) : fmt::format("{}", count);
}

/// The count badge at the pin head's upper right.
Rect badge_rect(Point tip, double label_width) {
  double const w = std::max(BADGE_HEIGHT, label_width + 8.0);
  double const cx = tip.x + 6.0 + w / 2.0;
  double const cy = tip.y - 30.0;
  return Rect{cx - w / 2.0, cy - BADGE_HEIGHT / 2.0, cx + w / 2.0, cy + BADGE_HEIGHT / 2.0};
}

/// A pin with its tip at `tip`, outlined in `halo`: shadow, outline, head; larger when selected.
void draw_pin_shape(Scene& scene, Affine const& t, Color halo, Point tip, Color c, bool selected) {
  double const big_r = selected ? 11.0 : 8.0;
  double const h = selected ? 30.0 : 22.0;
  Point const head{tip.x, tip.y - h};

  scene.fill(zarn_ui::FillRule::NonZero, t, PIN_SHADOW,
             zarn_ui::Ellipse{tip, 0.62 * big_r, 0.24 * big_r});
  if (selected) {
    fill_circle(scene, t, head.x, head.y, 17.0, c.multiply_alpha(0.2f));
  }

  double const theta = std::acos(std::clamp(big_r / h, -1.0, 1.0));
  double const start = std::numbers::pi / 2.0 - theta;
  double const sweep = 2.0 * std::numbers::pi - 2.0 * theta;
  auto circle_point = [&](double angle) {
    return Point{head.x + big_r * std::cos(angle), head.y + big_r * std::sin(angle)};
  };
  zarn_ui::BezPath outline;
  outline.reserve(PIN_ARC_STEPS + 4);
  outline.move_to(tip);
  outline.line_to(circle_point(start));
  for (int k = 1; k <= PIN_ARC_STEPS; ++k) {
    outline.line_to(circle_point(start - k * sweep / PIN_ARC_STEPS));
  }
  outline.line_to(tip);
  outline.close_path();

  stroke_path(scene, t, outline, halo, selected ? 3.0 : 2.4);
  fill_path(scene, t, std::move(outline), c);
  fill_circle(scene, t, head.x, head.y, 0.4 * big_r, halo);
  fill_circle(scene, t, head.x, head.y, 0.2 * big_r, c.multiply_alpha(0.9f));
}

/// The sprite keys of the unselected pins, one per category: everything a sprite's pixels
/// depend on besides the device scale, which the renderer adds.
using SpriteKeys = std::remove_cvref_t<decltype(*PinLayer::sprite_keys)>;

SpriteKeys sprite_keys(PinColors const& colors) {
  auto const hex = [](Color k) {
    auto const v = k.to_rgba8();
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", v.r, v.g, v.b, v.a);
  };
  SpriteKeys keys;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    keys[k] = fmt::format("pin|{}|{}", hex(colors[k]), hex(colors[PIN_HALO]));
  }
  return keys;
}

/// An unselected pin as a sprite: drawn once per colour and device scale and copied after that,
/// which costs a small fraction of stroking and filling its outline again. With its tip on a
/// whole pixel every pin of a colour finds the same pixels.
void pin_sprite(Scene& scene, Affine const& t, std::string const& key, Color halo, Point tip,
                Color c) {
  // The content owns only the two colours it paints in: it is made for every pin of a tile
  // painted again, thousands after a batch of places changed.
  scene.cached_tile(key, PIN_SPRITE, t * Affine::translate(tip.x, tip.y),
                    [halo, c](Scene& out) { // the sprite's own coordinates start at its corner
                      draw_pin_shape(out, Affine::identity(), halo,
                                     Point{-PIN_SPRITE.x0, -PIN_SPRITE.y0}, c, false);
                    });
}

/// A badge's colours: halo (its outline), fill, text.
using BadgeColors = std::array<Color, 3>;

BadgeColors badge_colors(PinColors const& colors) {
  return {colors[PIN_HALO], colors[PIN_HALO + 1], colors[PIN_HALO + 2]};
}

/// The count badge of a pin whose tip is at `tip`.
void draw_badge(Scene& scene, Affine const& t, PinBadge const& badge, Point tip,
                BadgeColors const& colors) {
  Rect const r = badge_rect(tip, badge.width);
  fill_rounded_rect(scene, t, r, BADGE_HEIGHT / 2.0, colors[1]);
  stroke_rounded_rect(scene, t, r, BADGE_HEIGHT / 2.0, colors[0], 1.2);
  zarn_ui::TextCmd label = badge.label;
  label.color = colors[2];
  double const line = 1.25 * static_cast<double>(BADGE_TEXT);
  label.transform =
      t * Affine::translate((r.x0 + r.x1 - badge.width) / 2.0, (r.y0 + r.y1 - line) / 2.0);
  scene.push_text(std::move(label));
}

/// One unselected pin of the set, with its badge when it stands for several places; pin and badge
/// as sprites when `sprites` are given (`colors_key` the hash of `colors`, made once a frame).
/// The tip moves to the nearest whole pixel, so that pins look the same drawn either way.
void paint_set_pin(Scene& scene, Affine const& t, PinSet const& set, PlacePin const& pin,
                   Point exact_tip, PinColors const& colors, SpriteKeys const* sprites,
                   std::uint64_t colors_key) {
  Point const tip{std::round(exact_tip.x), std::round(exact_tip.y)};
  auto const k = static_cast<std::size_t>(pin.category);
  if (sprites != nullptr) {
    pin_sprite(scene, t, (*sprites)[k], colors[PIN_HALO], tip, colors[k]);
  } else {
    draw_pin_shape(scene, t, colors[PIN_HALO], tip, colors[k], false);
  }
  if (pin.count < 2) {
    return;
  }
  auto const badge = set.badges.find(pin.count);
  if (badge == set.badges.end()) {
    return;
  }
  if (sprites == nullptr) {
    draw_badge(scene, t, *badge->second, tip, badge_colors(colors));
    return;
  }
  // Stroking and filling the badge and laying out its label for each of thousands of pins cost
  // more than the pins themselves: a badge is a sprite too, one per label and colours.
  Rect const footprint{5.0, -38.0,
                       7.0 + std::ceil(std::max(BADGE_HEIGHT, badge->second->width + 8.0)), -22.0};
  scene.cached_tile(
      fmt::format("{}|{:x}", badge->second->sprite_key, colors_key), footprint,
      t * Affine::translate(tip.x, tip.y),
      [label = badge->second, colors = badge_colors(colors), footprint](Scene& out) {
        draw_badge(out, Affine::identity(), *label, Point{-footprint.x0, -footprint.y0}, colors);
      });
}

std::shared_ptr<PinSet const> make_pin_set(TextRenderer const& text, MapModel const& model,
                                           std::vector<std::size_t> const& index, double zoom,
                                           std::uint64_t version) {
  auto set = std::make_shared<PinSet>();
  set->zoom = zoom;
  set->version = version;
  std::vector<Point> world;
  world.reserve(index.size());
  for (std::size_t const i : index) {
    WorldPx const w = project_mercator(model.places[i].pos.lat, model.places[i].pos.lon, zoom);
    world.push_back(Point{w.x, w.y});
  }
  for (PointCluster const& c : cluster_points(world, PIN_SPACING)) {
    std::size_t const place = index[c.first];
    auto const n = static_cast<std::uint32_t>(set->pins.size());
    set->pins.push_back(PlacePin{c.at.x, c.at.y, place, model.places[place].category, c.count});
    for (std::int64_t r = tile_of(c.at.y + PIN_FOOTPRINT.y0);
         r <= tile_of(c.at.y + PIN_FOOTPRINT.y1); ++r) {
      for (std::int64_t col = tile_of(c.at.x + PIN_FOOTPRINT.x0);
           col <= tile_of(c.at.x + PIN_FOOTPRINT.x1); ++col) {
        set->tiles[tile_key(col, r)].push_back(n);
      }
    }
    if (c.count >= 2 && !set->badges.contains(c.count)) {
      std::string const label = badge_text(c.count);
      Scene scratch;
      text.draw_text_weighted(scratch, label, BADGE_TEXT, zarn_ui::colors::WHITE,
                              Affine::identity(), 2);
      if (!scratch.commands.empty()) {
        auto const& cmd = std::get<zarn_ui::TextCmd>(scratch.commands.front());
        set->badges.emplace(
            c.count, std::make_shared<PinBadge const>(PinBadge{
                         cmd, static_cast<double>(text.measure_weighted(label, BADGE_TEXT, 2)),
                         fmt::format("badge|{}|{}|{}", cmd.text, cmd.size, cmd.weight)}));
      }
    }
  }
  set->looks.reserve(set->tiles.size());
  for (auto const& [tile, members] : set->tiles) {
    std::uint64_t h = detail::fnv1a(nullptr, 0);
    for (std::uint32_t const n : members) {
      PlacePin const& pin = set->pins[n];
      double const at[] = {pin.world_x, pin.world_y};
      std::uint32_t const kind[] = {static_cast<std::uint32_t>(pin.category), pin.count};
      h = detail::fnv1a(at, sizeof at, h);
      h = detail::fnv1a(kind, sizeof kind, h);
    }
    set->looks.emplace(tile, h);
  }
  return set;
}

} // namespace

void draw_pin(Scene& scene, Affine const& t, MapPalette const& palette, Point tip, Color c,
              bool selected) {
  draw_pin_shape(scene, t, palette.marker_halo, tip, c, selected);
}

std::shared_ptr<PinSet const> const& place_pin_set(PinLayer& layer, TextRenderer const& text,
                                                   MapModel const& model, double zoom,
                                                   double zoom_tolerance) {
  // Comparing positions and categories costs far less than one pin drawn, so every frame checks
  // whether the places changed; in place, since a frame at rest must not copy thousands of them.
  auto const selected = model.selected
                            ? std::find_if(model.places.begin(), model.places.end(),
                                           [&](Place const& p) { return p.id == *model.selected; })
                            : model.places.end();
  auto const source_of = [](Place const& p) { return PinSource{p.pos.lat, p.pos.lon, p.category}; };
  bool same =
      layer.sources.size() + (selected != model.places.end() ? 1 : 0) == model.places.size();
  for (std::size_t i = 0, k = 0; same && i < model.places.size(); ++i) {
    if (model.places.begin() + static_cast<std::ptrdiff_t>(i) != selected) {
      same = layer.sources[k++] == source_of(model.places[i]);
    }
  }
  std::vector<std::size_t> index;
  auto const shown_places = [&] {
    index.clear();
    index.reserve(model.places.size());
    for (std::size_t i = 0; i < model.places.size(); ++i) {
      if (model.places.begin() + static_cast<std::ptrdiff_t>(i) != selected) {
        index.push_back(i);
      }
    }
  };
  if (!same) {
    shown_places();
    layer.sources.clear();
    layer.sources.reserve(index.size());
    for (std::size_t const i : index) {
      layer.sources.push_back(source_of(model.places[i]));
    }
    ++layer.version;
  }
  float const text_size = text.line_height(BADGE_TEXT);
  if (!layer.set || layer.set->version != layer.version ||
      std::abs(layer.set->zoom - zoom) > zoom_tolerance || layer.badge_text_size != text_size) {
    if (same) {
      shown_places();
    }
    layer.set = make_pin_set(text, model, index, zoom, layer.version);
    layer.badge_text_size = text_size;
  }
  return layer.set;
}

void draw_place_pins(Scene& scene, Affine const& t, TextRenderer const& text,
                     MapProjection const& projection, MapModel const& model, Theme const& theme,
                     MapPalette const& palette, Rect const& map_area, MapRaster const* raster,
                     MapRasterCache* cache, std::optional<Rect> const& covered) {
  double const zoom = projection.zoom;
  if (!std::isfinite(zoom)) {
    return;
  }
  PinLayer scratch;
  PinLayer& layer = cache != nullptr ? cache->pins : scratch;
  // While the zoom changes, a set made at a zoom close by serves, its pins moved to this zoom:
  // clustering every place again each frame of a zoom cost more than a frame with thousands.
  bool const zooming =
      raster != nullptr && cache != nullptr && raster->enabled && !raster->steady_at(zoom);
  std::shared_ptr<PinSet const> const set =
      place_pin_set(layer, text, model, zoom, zooming ? ZOOMING_PIN_TOLERANCE : 0.0);
  if (set->pins.empty()) {
    return;
  }
  PinColors const colors = pin_colors(theme, palette);

  if (raster == nullptr || cache == nullptr || !raster->enabled) {
    for (PlacePin const& pin : set->pins) {
      if (pin.place >= model.places.size()) {
        continue;
      }
      LatLon const pos = model.places[pin.place].pos;
      Point const tip = project_point(projection, pos.lat, pos.lon);
      if (map_area.contains(tip)) {
        paint_set_pin(scene, t, *set, pin, tip, colors, nullptr, 0);
      }
    }
    return;
  }

  // The view's corner on whole pixels: a pin may sit up to half a pixel off the map, but a view
  // moved by a fraction of a pixel reuses the tiles instead of painting them again at a new
  // offset.
  double const left = std::round(projection.world_x - projection.screen_x);
  double const top = std::round(projection.world_y - projection.screen_y);
  std::uint64_t const colors_key = colors_hash(colors);
  if (!layer.sprite_keys || layer.sprite_colors != colors_key) {
    layer.sprite_keys = std::make_shared<SpriteKeys const>(sprite_keys(colors));
    layer.sprite_colors = colors_key;
  }
  std::shared_ptr<SpriteKeys const> const sprites = layer.sprite_keys;
  // While the zoom changes, and in the first frame at a zoom, each pin's sprite is copied: a
  // fraction of the pixels of the tiles, and no memory for them. At a steady zoom the pins come
  // in tiles, so that panning paints only the tiles it uncovers and a frame at rest repeats a
  // few dozen commands however many pins show.
  if (zooming) {
    double const k = std::exp2(zoom - set->zoom);
    for (PlacePin const& pin : set->pins) {
      Point const tip{pin.world_x * k - left, pin.world_y * k - top};
      Rect const reach = PIN_FOOTPRINT.translate({tip.x, tip.y});
      if (reach.x1 >= map_area.x0 && reach.x0 <= map_area.x1 && reach.y1 >= map_area.y0 &&
          reach.y0 <= map_area.y1 && !(covered && within(reach, *covered))) {
        paint_set_pin(scene, t, *set, pin, tip, colors, sprites.get(), colors_key);
      }
    }
    return;
  }

  // How a tile's pins look is its stamp, not part of its key: a change of the places repaints
  // the tiles it touches and replaces them instead of leaving the old ones to the cache's
  // budget; the tiles it did not touch keep their pixels. They are copies of sprites, painted
  // again in a fraction of a frame: a resting window lets them go rather than hold thousands of
  // pins' pixels.
  std::string const base_key =
      fmt::format("place-pins|{}|{:x}|{}", zoom, colors_key,
                  layer.badge_text_size); // the badges follow the text scale
  // Full of pins with thousands of places, a tile costs its every pixel to composite: nothing
  // is composited under the cover. Its clip reaches beyond the tiles, so that its only edges are
  // the cover's.
  if (covered) {
    scene.push_layer(around(map_area.inflate(2.0 * PIN_TILE, 2.0 * PIN_TILE), *covered), t);
  }
  for (std::int64_t r = tile_of(top + map_area.y0); r <= tile_of(top + map_area.y1); ++r) {
    for (std::int64_t c = tile_of(left + map_area.x0); c <= tile_of(left + map_area.x1); ++c) {
      auto const it = set->tiles.find(tile_key(c, r));
      if (it == set->tiles.end()) {
        continue;
      }
      double const wx = static_cast<double>(c) * PIN_TILE;
      double const wy = static_cast<double>(r) * PIN_TILE;
      Rect const rect{wx - left, wy - top, wx - left + PIN_TILE, wy - top + PIN_TILE};
      if (covered && within(rect, *covered)) {
        continue;
      }
      std::vector<std::uint32_t> const* members = &it->second;
      scene.cached_tile(
          fmt::format("{}|{}/{}", base_key, c, r), rect, t,
          [set, members, colors, sprites, colors_key, wx, wy](Scene& out) {
            for (std::uint32_t const n : *members) {
              PlacePin const& pin = set->pins[n];
              paint_set_pin(out, Affine::identity(), *set, pin,
                            Point{pin.world_x - wx, pin.world_y - wy}, colors, sprites.get(),
                            colors_key);
            }
          },
          set->looks.at(it->first), zarn_ui::TileKeep::WhileBusy);
    }
  }
  if (covered) {
    scene.pop_layer();
  }
}

} // namespace maps
