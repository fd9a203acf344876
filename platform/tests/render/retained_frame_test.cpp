#include "platform/render/retained_frame.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/render/offscreen.h"
#include "platform/render/tile_surface_cache.h"
#include "platform/tests/support/pixel_difference.h"
#include "platform/text/text_renderer.h"

namespace zarn_ui {
namespace {

using render::PixelRect;
using render::RetainedFrame;
using test::area;

constexpr int W = 240;
constexpr int H = 160;

/// The colour bytes of an RGB24 frame (the unused fourth byte left out).
std::vector<std::uint8_t> colours(cairo_surface_t* surface) {
  int const w = cairo_image_surface_get_width(surface);
  int const h = cairo_image_surface_get_height(surface);
  int const stride = cairo_image_surface_get_stride(surface);
  unsigned char const* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + y * stride + x * 4, 4);
      out.push_back(static_cast<std::uint8_t>(px >> 16));
      out.push_back(static_cast<std::uint8_t>(px >> 8));
      out.push_back(static_cast<std::uint8_t>(px));
    }
  }
  return out;
}

/// The scene replayed in full into a fresh frame.
std::vector<std::uint8_t> fresh(Scene const& scene, double scale, int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  EXPECT_TRUE(render_into(scene, surface, colors::WHITE, scale).has_value());
  auto out = colours(surface);
  cairo_surface_destroy(surface);
  return out;
}

SharedImage checker(std::uint8_t shade) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 16 * 16; ++i) {
    bool const dark = ((i % 16) / 4 + (i / 16) / 4) % 2 == 0;
    std::uint8_t const v = dark ? shade : 255;
    rgba.insert(rgba.end(), {v, v, 40, 255});
  }
  return image_from_rgba(rgba, 16, 16);
}

/// A little of everything a frame holds: a map-like background under a half-transparent layer,
/// strokes, an image, text, and a card on top.
Scene sample(TextRenderer const& text, SharedImage const& image) {
  Scene s;
  Affine const id = Affine::identity();
  s.fill(FillRule::NonZero, id, Color{0.9f, 0.9f, 0.85f, 1.0f}, Rect{0, 0, 240, 160});
  s.stroke(Stroke::with_width(6.0), id, Color{0.9f, 0.6f, 0.3f, 1.0f},
           Line{{-10, 40.3}, {250, 120.7}});
  s.push_layer(Rect{20.5, 20.5, 120.5, 100.5}, id, 0.6f);
  s.fill(FillRule::NonZero, id, Color{0.2f, 0.5f, 0.9f, 1.0f}, Circle{{70.2, 60.7}, 35.0});
  s.stroke(Stroke::with_width(2.5), id, Color{0.1f, 0.1f, 0.1f, 1.0f},
           RoundedRect(Rect{30.3, 30.6, 110.2, 90.1}, 8.0));
  s.pop_layer();
  s.draw_image_rect(image, Rect{150.25, 10.5, 182.25, 42.5}, id);
  s.fill(FillRule::NonZero, id, Color{1.0f, 1.0f, 1.0f, 1.0f},
         RoundedRect(Rect{130, 100, 230, 150}, 10.0));
  text.draw_text(s, "Marienplatz", 13.0f, Color{0.1f, 0.1f, 0.1f, 1.0f},
                 Affine::translate(138.4, 108.2));
  s.stroke(Stroke::with_width(1.5), id, Color{0.2f, 0.7f, 0.3f, 1.0f},
           Line{{5.5, 150.5}, {60.5, 150.5}});
  return s;
}

std::size_t index_of_text(Scene const& s) {
  for (std::size_t i = 0; i < s.commands.size(); ++i) {
    if (std::holds_alternative<TextCmd>(s.commands[i])) {
      return i;
    }
  }
  return s.commands.size();
}

TEST(RetainedFrame, RepaintsWhereTheSceneChangedAndShowsWhatAFullReplayShows) {
  TextRenderer text;
  SharedImage const image = checker(30);
  SharedImage const other_image = checker(200);
  struct Case {
    char const* what;
    std::function<void(Scene&)> change;
    long max_area; // of the repainted rectangles, device pixels at scale 1
  } const cases[] = {
      {"nothing changed", [](Scene&) {}, 0},
      {"a text changed",
       [&](Scene& s) {
         std::size_t const i = index_of_text(s);
         Scene t;
         text.draw_text(t, "Sendlinger Tor", 13.0f, Color{0.1f, 0.1f, 0.1f, 1.0f},
                        Affine::translate(138.4, 108.2));
         s.commands[i] = t.commands.front();
       },
       4000},
      {"a text changed colour",
       [](Scene& s) { std::get<TextCmd>(s.commands[index_of_text(s)]).color = colors::BLACK; },
       3000},
      {"a line moved",
       [](Scene& s) {
         std::get<StrokeCmd>(s.commands.back()).shape = Line{{5.5, 140.5}, {60.5, 140.5}};
       },
       1500},
      {"a layer's clip and alpha changed, its content not",
       [](Scene& s) {
         auto& layer = std::get<PushLayerCmd>(s.commands[2]);
         layer.clip = Rect{25.5, 20.5, 110.5, 95.5};
         layer.alpha = 1.0f;
       },
       12000},
      {"an image replaced",
       [&](Scene& s) { std::get<ImageCmd>(s.commands[6]).image = other_image; }, 1500},
      {"a card removed", [](Scene& s) { s.commands.erase(s.commands.begin() + 7); }, 6000},
      {"a drawing added inside the layer",
       [](Scene& s) {
         s.commands.insert(s.commands.begin() + 4, FillCmd{FillRule::NonZero, Affine::identity(),
                                                           colors::BLACK, Rect{40, 40, 50, 50}});
       },
       300},
      {"the layer dropped, its content kept",
       [](Scene& s) {
         s.commands.erase(s.commands.begin() + 5);
         s.commands.erase(s.commands.begin() + 2);
       },
       12000},
      {"a pop moved past a drawing: everything",
       [](Scene& s) { std::swap(s.commands[5], s.commands[6]); }, long{W} * H},
      {"two changes far apart",
       [](Scene& s) {
         std::get<FillCmd>(s.commands[3]).color = colors::BLACK;
         std::get<StrokeCmd>(s.commands.back()).color = colors::BLACK;
       },
       6000},
      // A tooltip came while a button's hover changed: only the two, not all drawn between.
      {"a drawing came while another far apart changed",
       [](Scene& s) {
         s.commands.insert(s.commands.begin() + 2, FillCmd{FillRule::NonZero, Affine::identity(),
                                                           colors::BLACK, Rect{200, 10, 210, 20}});
         std::get<StrokeCmd>(s.commands.back()).color = colors::BLACK;
       },
       600},
  };
  for (double const scale : {1.0, 2.0}) {
    int const w = static_cast<int>(W * scale);
    int const h = static_cast<int>(H * scale);
    for (auto const& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
      Scene const before = sample(text, image);
      Scene after = sample(text, image);
      c.change(after);
      RetainedFrame frame;
      auto const first = frame.render(before, w, h, scale, colors::WHITE, nullptr);
      ASSERT_TRUE(first.has_value());
      EXPECT_EQ(*first, (std::vector<PixelRect>{{0, 0, w, h}}));
      auto const second = frame.render(after, w, h, scale, colors::WHITE, nullptr);
      ASSERT_TRUE(second.has_value());
      EXPECT_LE(area(*second), static_cast<long>(c.max_area * scale * scale));
      EXPECT_EQ(second->empty(), c.max_area == 0);
      EXPECT_TRUE(colours(frame.surface()) == fresh(after, scale, w, h));
    }
  }
}

TEST(RetainedFrame, ANewSizeScaleOrBaseOrInvalidatePaintsEverything) {
  TextRenderer text;
  Scene const scene = sample(text, checker(30));
  RetainedFrame frame;
  ASSERT_TRUE(frame.render(scene, W, H, 1.0, colors::WHITE, nullptr).has_value());
  struct Case {
    char const* what;
    int w;
    int h;
    double scale;
    Color base;
    bool invalidate;
  } const cases[] = {
      {"same again", W, H, 1.0, colors::WHITE, false},
      {"bigger", W + 10, H, 1.0, colors::WHITE, false},
      {"denser", W + 10, H, 1.5, colors::WHITE, false},
      {"another base", W + 10, H, 1.5, colors::BLACK, false},
      {"invalidated", W + 10, H, 1.5, colors::BLACK, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.invalidate) {
      frame.invalidate();
    }
    auto const painted = frame.render(scene, c.w, c.h, c.scale, c.base, nullptr);
    ASSERT_TRUE(painted.has_value());
    std::vector<PixelRect> const everything{{0, 0, c.w, c.h}};
    bool const same = std::string_view(c.what) == "same again";
    EXPECT_EQ(*painted, same ? std::vector<PixelRect>{} : everything);
  }
}

/// The scene painted whole into a new frame with a tile cache of its own, as a window paints its
/// first frame (cached tiles are composited from pixels kept in 8 bits, a few levels apart
/// from the same drawing done in place).
std::vector<std::uint8_t> fresh_tiled(Scene const& scene, double scale, int w, int h) {
  RetainedFrame frame;
  render::TileSurfaceCache tiles;
  EXPECT_TRUE(frame.render(scene, w, h, scale, colors::WHITE, &tiles).has_value());
  return colours(frame.surface());
}

/// The largest difference of one colour channel between two frames. Moved pixels keep the
/// frame they were painted in; a curve drawn again at a place a whole number of pixels away
/// may be flattened with other rounding, a level apart on a rare antialiased pixel.
int levels_apart(std::vector<std::uint8_t> const& a, std::vector<std::uint8_t> const& b) {
  return a.size() == b.size() ? test::difference(a, b).max_channel : 255;
}

/// The frame the plane is moved in: large enough that a move paints less than half of it.
constexpr int PW = 480;
constexpr int PH = 320;

/// How the map-like plane of `plane` looks in one frame.
struct PlaneLook {
  Point at{0.0, 0.0};        // where the plane is
  bool tile_entered = false; // one more tile came into view
  Color lake{0.6f, 0.75f, 0.95f, 1.0f};
  bool card_hides = false;  // the card promises to hide the plane in its middle
  float label_alpha = 1.0f; // of the layer that holds the card's label
};

/// A map-like plane (its ground that stays, a fill and an even-odd ring under a clip that
/// stays, a road crossing the frame's edge, a grid line across the frame, an image, a label, cached
/// tiles, one over the frame's corner) under a card whose label sits in a layer of its own.
Scene plane(TextRenderer const& text, SharedImage const& image, PlaneLook const& look) {
  Scene s;
  Affine const id = Affine::identity();
  Point const at = look.at;
  auto const p = [&](double x, double y) { return Point{x + at.x, y + at.y}; };
  auto const r = [&](double x0, double y0, double x1, double y1) {
    return Rect{x0 + at.x, y0 + at.y, x1 + at.x, y1 + at.y};
  };
  s.fill(FillRule::NonZero, id, Color{0.8f, 0.8f, 0.75f, 1.0f},
         Rect{3.5, 2.5, PW - 3.5, PH - 2.5});     // stays, as the map's ground does
  s.push_layer(Rect{6.5, 4.5, 234.5, 156.5}, id); // stays, as the map's edges do
  s.fill(FillRule::NonZero, id, Color{0.85f, 0.9f, 0.8f, 1.0f}, r(-60, -60, 300, 220));
  s.fill(FillRule::NonZero, id, look.lake, Circle{p(60.3, 50.7), 30.0});
  s.pop_layer();
  zarn_ui::BezPath ring;
  for (double radius : {12.0, 7.0}) {
    ring.move_to(p(200 + radius, 20));
    for (int k = 1; k <= 16; ++k) {
      double const a = k * std::numbers::pi / 8.0;
      ring.line_to(p(200 + radius * std::cos(a), 20 + radius * std::sin(a)));
    }
    ring.close_path();
  }
  s.fill(FillRule::EvenOdd, id, Color{0.3f, 0.3f, 0.8f, 1.0f}, std::move(ring));
  s.stroke(Stroke::with_width(5.0), id, Color{0.95f, 0.7f, 0.3f, 1.0f},
           Line{p(-20, 30.3), p(70, 66.6)});
  s.stroke(Stroke::with_width(0.5), id, colors::BLACK, Line{p(-30, 170.25), p(PW + 30, 170.25)});
  auto const tile = [&](std::string key, Rect const& where, Color c) {
    s.cached_tile(std::move(key), where, id, [c](Scene& out) {
      out.fill(FillRule::NonZero, Affine::identity(), c, Circle{{24.0, 24.0}, 20.0});
    });
  };
  tile("tile-corner", r(-20.25, -16.5, 27.75, 31.5), Color{0.2f, 0.6f, 0.3f, 0.8f});
  for (int k = 0; k < (look.tile_entered ? 3 : 2); ++k) {
    double const x = 100.25 + 64.0 * k;
    tile(fmt::format("tile-{}", k), r(x, 70.5, x + 48, 118.5),
         Color{0.9f, 0.3f, 0.2f * static_cast<float>(k), 0.8f});
  }
  s.draw_image_rect(image, r(150.25, 10.5, 182.25, 42.5), id);
  text.draw_text(s, "Isartor", 12.0f, Color{0.1f, 0.1f, 0.1f, 1.0f},
                 Affine::translate(20.4 + at.x, 120.2 + at.y));
  s.pan = PanGroup{0, s.commands.size(), at, {}};
  if (look.card_hides) {
    // The card but for its rounded corners and a pixel along its edges, as two rectangles
    // that overlap.
    s.pan->still = {Rect{158, 111, 222, 149}, Rect{151, 118, 229, 142}};
  }
  s.fill(FillRule::NonZero, id, colors::WHITE, RoundedRect(Rect{150, 110, 230, 150}, 8.0));
  s.push_layer(Rect{150, 110, 230, 150}, id, look.label_alpha);
  text.draw_text(s, "Marienplatz", 11.0f, colors::BLACK, Affine::translate(156.4, 122.2));
  s.pop_layer();
  return s;
}

// A drag moves the kept pixels and paints the strips uncovered, the changes on the plane and
// what lies over it; each frame shows what a full replay shows.
TEST(RetainedFrame, AMovedPlaneShowsWhatAFullReplayShowsAndPaintsLittle) {
  TextRenderer text;
  SharedImage const image = checker(30);
  struct Case {
    char const* what;
    double scale;
    PlaneLook before;
    PlaneLook after;
    bool moves; // the pixels are moved, not painted again
  } const cases[] = {
      {"whole pixels", 1.0, {}, {.at = {7, -4}}, true},
      {"whole device pixels at 1.5", 1.5, {}, {.at = {8 / 1.5, 2}}, true},
      {"whole pixels at 2", 2.0, {}, {.at = {-3.5, 4}}, true},
      {"a tile came into view", 1.0, {}, {.at = {-9, 3}, .tile_entered = true}, true},
      {"a tile left the view", 1.0, {.tile_entered = true}, {.at = {5, 4}}, true},
      {"the lake changed colour", 1.0, {}, {.at = {5, 5}, .lake = colors::BLACK}, true},
      {"the card's pixels stay",
       1.0,
       {.card_hides = true},
       {.at = {-6, 5}, .card_hides = true},
       true},
      {"the card's pixels stay at 1.5",
       1.5,
       {.card_hides = true},
       {.at = {-4, 2}, .tile_entered = true, .card_hides = true},
       true},
      {"a move wider than the card, leftwards",
       1.0,
       {.card_hides = true},
       {.at = {-70, 1}, .card_hides = true},
       true},
      {"a move wider than the card, rightwards",
       1.0,
       {.card_hides = true},
       {.at = {70, -1}, .card_hides = true},
       true},
      // The label's layer changed over the card's kept pixels: they are painted again.
      {"the card's label faded",
       1.0,
       {.card_hides = true},
       {.at = {3, 2}, .card_hides = true, .label_alpha = 0.3f},
       false},
      {"a fraction of a pixel", 1.0, {}, {.at = {2.5, 1}}, false},
      {"half the frame", 1.0, {}, {.at = {PW / 2.0 + 10.0, 0}}, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    int const w = static_cast<int>(PW * c.scale);
    int const h = static_cast<int>(PH * c.scale);
    render::TileSurfaceCache tiles;
    RetainedFrame frame;
    ASSERT_TRUE(frame.render(plane(text, image, c.before), w, h, c.scale, colors::WHITE, &tiles)
                    .has_value());
    Scene const after = plane(text, image, c.after);
    auto const painted = frame.render(after, w, h, c.scale, colors::WHITE, &tiles);
    ASSERT_TRUE(painted.has_value());
    EXPECT_LE(levels_apart(colours(frame.surface()), fresh_tiled(after, c.scale, w, h)), 1);
    if (c.moves) { // every pixel changed on screen, a part of them painted
      EXPECT_EQ(*painted, (std::vector<PixelRect>{{0, 0, w, h}}));
      EXPECT_LT(frame.repainted(), static_cast<std::size_t>(w) * h * 6 / 10);
    } else {
      EXPECT_EQ(static_cast<long>(frame.repainted()), area(*painted));
    }
  }
}

// Over many frames the moved pixels would carry any difference from a full replay along; a
// long drag, each frame against a full replay of its scene.
TEST(RetainedFrame, ALongDragStaysWhatAFullReplayShows) {
  TextRenderer text;
  SharedImage const image = checker(30);
  render::TileSurfaceCache tiles;
  RetainedFrame frame;
  PlaneLook look{.card_hides = true};
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    look.at = Point{look.at.x - 3.0, look.at.y + (step < 20 ? -2.0 : 2.0)};
    Scene const scene = plane(text, image, look);
    ASSERT_TRUE(frame.render(scene, PW, PH, 1.0, colors::WHITE, &tiles).has_value());
    ASSERT_LE(levels_apart(colours(frame.surface()), fresh_tiled(scene, 1.0, PW, PH)), 1);
  }
}

TEST(SceneDamage, UnboundedGeometryDamagesTheWholeFrame) {
  Scene before;
  before.fill(FillRule::NonZero, Affine::identity(), colors::BLACK, Rect{1, 1, 5, 5});
  Scene after;
  after.fill(FillRule::NonZero, Affine::identity(), colors::BLACK,
             Rect{1, 1, std::numeric_limits<double>::infinity(), 5});
  EXPECT_EQ(render::scene_damage(before, after, 1.0, W, H), (std::vector<PixelRect>{{0, 0, W, H}}));
  // Far-off drawing damages nothing inside the frame.
  Scene off;
  off.fill(FillRule::NonZero, Affine::identity(), colors::BLACK, Rect{1000, 1000, 1005, 1005});
  Scene off_moved;
  off_moved.fill(FillRule::NonZero, Affine::identity(), colors::BLACK,
                 Rect{2000, 1000, 2005, 1005});
  EXPECT_TRUE(render::scene_damage(off, off_moved, 1.0, W, H).empty());
}

} // namespace
} // namespace zarn_ui
