#include "platform/render/retained_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/saturate.h"
#include "platform/render/cairo_replay.h"
#include "platform/text/text_engine.h"

namespace zarn_ui::render {

namespace {

// Antialiasing reaches into the pixel beside an edge; bilinear sampling and the snapping of
// cached tiles to whole pixels stay within the same margin.
constexpr double EDGE_MARGIN = 1.0;
// Damage over more of the frame than this is painted as one whole frame.
constexpr double WHOLE_FRAME_SHARE = 0.6;
// Where commands came or went, changes are told apart one by one up to this many.
constexpr std::ptrdiff_t MAX_EDITS = 64;

bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

/// Grows `box` to hold `p`.
void extend(Rect& box, bool& any, Point p) {
  if (!any) {
    box = Rect{p.x, p.y, p.x, p.y};
    any = true;
    return;
  }
  box = Rect{std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
             std::max(box.y1, p.y)};
}

/// A shape's box in its own coordinates (a path's control points hold its curves); nullopt
/// when it is not finite, an empty rectangle when it draws nothing.
std::optional<Rect> shape_box(Shape const& shape) {
  struct Visitor {
    std::optional<Rect> operator()(Rect const& r) const {
      return Rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
                  std::max(r.y0, r.y1)};
    }
    std::optional<Rect> operator()(RoundedRect const& r) const { return (*this)(r.rect); }
    std::optional<Rect> operator()(Circle const& c) const {
      return Rect{c.center.x - c.radius, c.center.y - c.radius, c.center.x + c.radius,
                  c.center.y + c.radius};
    }
    std::optional<Rect> operator()(Ellipse const& e) const {
      return Rect{e.center.x - e.radius_x, e.center.y - e.radius_y, e.center.x + e.radius_x,
                  e.center.y + e.radius_y};
    }
    std::optional<Rect> operator()(Line const& l) const { return Rect::from_points(l.p0, l.p1); }
    std::optional<Rect> operator()(BezPath const& p) const {
      Rect box;
      bool any = false;
      for (auto const& el : p.elements()) {
        int const n = el.verb == PathVerb::ClosePath ? 0
                      : el.verb == PathVerb::QuadTo  ? 2
                      : el.verb == PathVerb::CurveTo ? 3
                                                     : 1;
        for (int i = 0; i < n; ++i) {
          extend(box, any, el.p[i]);
        }
      }
      return box;
    }
  };
  std::optional<Rect> box = std::visit(Visitor{}, shape);
  if (box && !(finite(box->origin()) && finite(Point{box->x1, box->y1}))) {
    return std::nullopt;
  }
  return box;
}

/// `box` (in the command's coordinates) as device pixels under `t` and `scale`, with the
/// antialiasing margin; nullopt when it is not finite.
std::optional<Rect> device_box(Rect const& box, Affine const& t, double scale) {
  Rect const r = (Affine::scale(scale) * t).transform_rect_bbox(box);
  if (!finite(r.origin()) || !finite(Point{r.x1, r.y1})) {
    return std::nullopt;
  }
  return r.inflate(EDGE_MARGIN, EDGE_MARGIN);
}

/// How far a stroke reaches beyond its path: half its width, more at miter joins and square
/// caps.
double stroke_reach(Stroke const& s) {
  double factor = 1.0;
  if (s.join == Join::Miter) {
    factor = std::isfinite(s.miter_limit) && s.miter_limit >= 1.0 ? s.miter_limit : 4.0;
  }
  if (s.start_cap == Cap::Square || s.end_cap == Cap::Square) {
    factor = std::max(factor, std::sqrt(2.0));
  }
  return s.width * 0.5 * factor;
}

/// An empty device box: the command paints nothing.
constexpr Rect NOTHING{};

/// The device pixels a command can paint; nullopt when that cannot be bounded.
std::optional<Rect> reach(Command const& command, double scale) {
  struct Visitor {
    double scale;
    std::optional<Rect> operator()(FillCmd const& c) const {
      auto const box = shape_box(c.shape);
      return box ? device_box(*box, c.transform, scale) : std::nullopt;
    }
    std::optional<Rect> operator()(StrokeCmd const& c) const {
      if (!(c.style.width > 0.0) || !std::isfinite(c.style.width)) {
        return NOTHING;
      }
      auto const box = shape_box(c.shape);
      if (!box) {
        return std::nullopt;
      }
      double const pad = stroke_reach(c.style);
      return device_box(box->inflate(pad, pad), c.transform, scale);
    }
    // What a layer's commands paint stays inside its clip.
    std::optional<Rect> operator()(PushLayerCmd const& c) const {
      auto const box = shape_box(c.clip);
      return box ? device_box(*box, c.transform, scale) : std::nullopt;
    }
    std::optional<Rect> operator()(PopLayerCmd const&) const { return NOTHING; }
    std::optional<Rect> operator()(ImageCmd const& c) const {
      if (!c.image) {
        return NOTHING;
      }
      Rect const full{0.0, 0.0, static_cast<double>(c.image->width),
                      static_cast<double>(c.image->height)};
      return device_box(c.src.value_or(full), c.transform, scale);
    }
    std::optional<Rect> operator()(TextCmd const& c) const {
      if (c.text.empty()) {
        return NOTHING;
      }
      std::shared_ptr<text_detail::PreparedText const> prepared = c.prepared;
      if (!prepared) {
        prepared = text_detail::TextEngine::for_this_thread()->prepare(c.text, c.size, c.weight,
                                                                       c.max_width.value_or(-1.0f));
      }
      return device_box(prepared->ink, c.transform, scale);
    }
    std::optional<Rect> operator()(CachedTileCmd const& c) const {
      return device_box(c.rect, c.transform, scale);
    }
  };
  return std::visit(Visitor{scale}, command);
}

bool same(TextCmd const& a, TextCmd const& b) {
  // The prepared layout is what the other fields shape; it is not compared.
  return a.text == b.text && a.size == b.size && a.weight == b.weight && a.color == b.color &&
         a.transform == b.transform && a.max_width == b.max_width;
}

/// Commands that paint the same pixels. Images compare by identity: a shared image is never
/// changed, and the retained copy keeps it alive. A cached tile's key names its content.
bool same(Command const& a, Command const& b) {
  if (a.index() != b.index()) {
    return false;
  }
  if (auto const* x = std::get_if<FillCmd>(&a)) {
    auto const& y = std::get<FillCmd>(b);
    return x->rule == y.rule && x->transform == y.transform && x->color == y.color &&
           x->shape == y.shape;
  }
  if (auto const* x = std::get_if<StrokeCmd>(&a)) {
    auto const& y = std::get<StrokeCmd>(b);
    return x->style == y.style && x->transform == y.transform && x->color == y.color &&
           x->shape == y.shape;
  }
  if (auto const* x = std::get_if<PushLayerCmd>(&a)) {
    auto const& y = std::get<PushLayerCmd>(b);
    return x->clip == y.clip && x->transform == y.transform && x->alpha == y.alpha;
  }
  if (std::holds_alternative<PopLayerCmd>(a)) {
    return true;
  }
  if (auto const* x = std::get_if<ImageCmd>(&a)) {
    auto const& y = std::get<ImageCmd>(b);
    return x->image == y.image && x->transform == y.transform && x->alpha == y.alpha &&
           x->src == y.src;
  }
  if (auto const* x = std::get_if<TextCmd>(&a)) {
    return same(*x, std::get<TextCmd>(b));
  }
  auto const& x = std::get<CachedTileCmd>(a);
  auto const& y = std::get<CachedTileCmd>(b);
  return x.key == y.key && x.stamp == y.stamp && x.rect == y.rect && x.transform == y.transform;
}

bool is_layer(Command const& c) {
  return std::holds_alternative<PushLayerCmd>(c) || std::holds_alternative<PopLayerCmd>(c);
}

/// Every layer opened in the commands is closed in them, and none closed that was opened before.
bool balanced(std::vector<Command> const& commands, std::size_t from, std::size_t to) {
  int depth = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (std::holds_alternative<PushLayerCmd>(commands[i])) {
      ++depth;
    } else if (std::holds_alternative<PopLayerCmd>(commands[i]) && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

/// At most this many rectangles describe the damage of a frame that moved.
constexpr std::size_t MAX_MOVED_DAMAGE_RECTS = 32;

/// The rectangles of a damage, merged as they come. A damage sent to the screen keeps them
/// apart (no two meet) and at most MAX_DAMAGE_RECTS, so a frame where everything changed stops
/// at the whole frame early; a moved frame's may overlap (see `Kind`).
class Damage {
public:
  /// A moved frame's damage lies along edges (the strips a move uncovers, the edges of a panel)
  /// and in many small places over the map: its rectangles may meet (joining those would make
  /// the whole frame), and it keeps more of them, as it is painted but not sent as such.
  enum class Kind { Sent, Moved };

  Damage(int width, int height, Kind kind = Kind::Sent)
      : frame_{0.0, 0.0, double(width), double(height)}, kind_(kind) {}

  /// Adds a command's reach; false once the damage is the whole frame.
  bool add(Command const& command, double scale) { return add(reach(command, scale)); }
  /// Adds device pixels (none: unbounded); false once the damage is the whole frame.
  bool add(std::optional<Rect> const& r) {
    if (whole_) {
      return false;
    }
    if (!r) {
      whole_ = true;
      return false;
    }
    Rect const clipped = r->intersect(frame_);
    if (!clipped.is_empty()) {
      insert(clipped);
    }
    if (kind_ == Kind::Moved) {
      return true; // rectangles that overlap: the caller measures what they cover once
    }
    double covered = 0.0;
    for (Rect const& d : rects_) {
      covered += area(d);
    }
    whole_ = covered > WHOLE_FRAME_SHARE * area(frame_);
    return !whole_;
  }
  void whole() { whole_ = true; }
  bool is_whole() const { return whole_; }

  std::vector<PixelRect> pixels() const {
    std::vector<Rect> const rects = whole_ ? std::vector<Rect>{frame_} : rects_;
    std::vector<PixelRect> out;
    for (Rect const& r : rects) {
      int const x0 = static_cast<int>(std::floor(r.x0));
      int const y0 = static_cast<int>(std::floor(r.y0));
      int const x1 = static_cast<int>(std::ceil(r.x1));
      int const y1 = static_cast<int>(std::ceil(r.y1));
      out.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    return out;
  }

private:
  static double area(Rect const& r) { return r.width() * r.height(); }
  static bool meet(Rect const& a, Rect const& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  }

  /// Joins `r` with every rectangle it meets; beyond the limit, the pair whose union grows
  /// least is joined too.
  void insert(Rect r) {
    if (kind_ == Kind::Moved && std::any_of(rects_.begin(), rects_.end(), [&](Rect const& d) {
          return r.x0 >= d.x0 && r.y0 >= d.y0 && r.x1 <= d.x1 && r.y1 <= d.y1;
        })) {
      return;
    }
    for (std::size_t i = 0; kind_ == Kind::Sent && i < rects_.size();) {
      if (meet(rects_[i], r)) {
        r = r.union_with(rects_[i]);
        rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0; // the larger rectangle may now meet one passed over
      } else {
        ++i;
      }
    }
    rects_.push_back(r);
    if (rects_.size() <= (kind_ == Kind::Sent ? MAX_DAMAGE_RECTS : MAX_MOVED_DAMAGE_RECTS)) {
      return;
    }
    std::size_t bi = 0;
    std::size_t bj = 1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < rects_.size(); ++i) {
      for (std::size_t j = i + 1; j < rects_.size(); ++j) {
        double const growth =
            area(rects_[i].union_with(rects_[j])) - area(rects_[i]) - area(rects_[j]);
        if (growth < best) {
          best = growth;
          bi = i;
          bj = j;
        }
      }
    }
    Rect const joined = rects_[bi].union_with(rects_[bj]);
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bj));
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bi));
    insert(joined);
  }

  Rect frame_;
  Kind kind_ = Kind::Sent;
  bool whole_ = false;
  std::vector<Rect> rects_; // no two meet when sent
};

/// The commands one scene deletes and the other inserts (indices into each).
struct Edits {
  std::vector<std::size_t> deleted;  // of `a`
  std::vector<std::size_t> inserted; // of `b`
};

/// A shortest edit script (Myers' O((N+M)D) difference) from a[a0, a1) to b[b0, b1), commands
/// compared by `equal`, when it
/// takes at most MAX_EDITS deletions and insertions; nullopt beyond, where telling the changes
/// apart would cost more than painting them.
template <class Equal>
std::optional<Edits> shortest_edits(std::vector<Command> const& a, std::size_t a0, std::size_t a1,
                                    std::vector<Command> const& b, std::size_t b0, std::size_t b1,
                                    Equal const& equal) {
  auto const n = static_cast<std::ptrdiff_t>(a1 - a0);
  auto const m = static_cast<std::ptrdiff_t>(b1 - b0);
  std::ptrdiff_t const most = std::min<std::ptrdiff_t>(n + m, MAX_EDITS);
  // v[k + most + 1]: the furthest x on diagonal k (x - y); one copy per edit count, to walk back.
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * most + 3), 0);
  std::vector<std::vector<std::ptrdiff_t>> trace;
  auto at = [most](std::ptrdiff_t k) { return static_cast<std::size_t>(k + most + 1); };
  for (std::ptrdiff_t d = 0; d <= most; ++d) {
    trace.push_back(v);
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x =
          (k == -d || (k != d && v[at(k - 1)] < v[at(k + 1)])) ? v[at(k + 1)] : v[at(k - 1)] + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m &&
             equal(a[a0 + static_cast<std::size_t>(x)], b[b0 + static_cast<std::size_t>(y)])) {
        ++x;
        ++y;
      }
      v[at(k)] = x;
      if (x < n || y < m) {
        continue;
      }
      Edits out;
      for (std::ptrdiff_t e = d; e > 0; --e) {
        std::vector<std::ptrdiff_t> const& w = trace[static_cast<std::size_t>(e)];
        std::ptrdiff_t const kk = x - y;
        bool const down = kk == -e || (kk != e && w[at(kk - 1)] < w[at(kk + 1)]);
        std::ptrdiff_t const px = w[at(down ? kk + 1 : kk - 1)];
        std::ptrdiff_t const py = px - (down ? kk + 1 : kk - 1);
        if (down) {
          out.inserted.push_back(b0 + static_cast<std::size_t>(py));
        } else {
          out.deleted.push_back(a0 + static_cast<std::size_t>(px));
        }
        x = px;
        y = py;
      }
      return out;
    }
  }
  return std::nullopt;
}

/// How far apart two coordinates of a moved drawing may be and still count as moved: the
/// floating-point noise of positions computed afresh, far below what changes a pixel.
constexpr double MOVE_TOLERANCE = 1e-6;

bool near(double a, double b) {
  return std::abs(a - b) <= MOVE_TOLERANCE;
}
bool moved(Point a, Point b, Vec2 by) {
  return near(a.x + by.x, b.x) && near(a.y + by.y, b.y);
}
bool moved(Rect const& a, Rect const& b, Vec2 by) {
  return moved(a.origin(), b.origin(), by) && moved(Point{a.x1, a.y1}, Point{b.x1, b.y1}, by);
}

/// Whether shape `b` is shape `a` moved by `by`, in their own coordinates.
bool moved(Shape const& a, Shape const& b, Vec2 by) {
  if (a.index() != b.index()) {
    return false;
  }
  if (auto const* x = std::get_if<Rect>(&a)) {
    return moved(*x, std::get<Rect>(b), by);
  }
  if (auto const* x = std::get_if<RoundedRect>(&a)) {
    auto const& y = std::get<RoundedRect>(b);
    return x->radius == y.radius && moved(x->rect, y.rect, by);
  }
  if (auto const* x = std::get_if<Circle>(&a)) {
    auto const& y = std::get<Circle>(b);
    return x->radius == y.radius && moved(x->center, y.center, by);
  }
  if (auto const* x = std::get_if<Ellipse>(&a)) {
    auto const& y = std::get<Ellipse>(b);
    return x->radius_x == y.radius_x && x->radius_y == y.radius_y && moved(x->center, y.center, by);
  }
  if (auto const* x = std::get_if<Line>(&a)) {
    auto const& y = std::get<Line>(b);
    return moved(x->p0, y.p0, by) && moved(x->p1, y.p1, by);
  }
  auto const& x = std::get<BezPath>(a).elements();
  auto const& y = std::get<BezPath>(b).elements();
  if (x.size() != y.size()) {
    return false;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].verb != y[i].verb) {
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (!moved(x[i].p[k], y[i].p[k], by)) {
        return false;
      }
    }
  }
  return true;
}

bool same_linear(Affine const& a, Affine const& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}
bool is_translation(Affine const& t) {
  return t.a == 1.0 && t.b == 0.0 && t.c == 0.0 && t.d == 1.0;
}
/// Whether transform `b` is `a` followed by a move by `by`.
bool moved(Affine const& a, Affine const& b, Vec2 by) {
  return same_linear(a, b) && near(a.e + by.x, b.e) && near(a.f + by.y, b.f);
}

/// Whether geometry under a transform moved by `by` in scene units: either the transform moved
/// and the shape stayed, or the shape moved under the same translation-only transform.
template <class Geometry>
bool moved(Affine const& ta, Geometry const& ga, Affine const& tb, Geometry const& gb, Vec2 by) {
  if (ta == tb && is_translation(ta)) {
    return moved(ga, gb, by);
  }
  return ga == gb && moved(ta, tb, by);
}

/// Whether the transform keeps a rectangle's sides along the pixel grid's.
bool axis_aligned(Affine const& t) {
  return t.b == 0.0 && t.c == 0.0;
}

/// Whether both commands' reach lies within `frame` (device pixels). Cairo cuts a path at the
/// surface's edge before it rasterises it, so a path crossing the edge and moved by whole
/// pixels rounds a few antialiased pixels along it differently; its pixels are not moved (but
/// for a rectangle along the pixel grid, which is cut exactly).
bool inside(Command const& a, Command const& b, double scale, Rect const& frame) {
  auto const within_frame = [&](Command const& c) {
    std::optional<Rect> const r = reach(c, scale);
    return r && r->x0 >= frame.x0 && r->y0 >= frame.y0 && r->x1 <= frame.x1 && r->y1 <= frame.y1;
  };
  return within_frame(a) && within_frame(b);
}

/// Whether `b` paints the pixels `a` painted, moved by `by` scene units (whole device pixels),
/// in a `frame` of device pixels. A cached tile must also land on the same pixels moved: its
/// edges are snapped to whole pixels.
bool moved(Command const& a, Command const& b, Vec2 by, double scale, Rect const& frame) {
  if (a.index() != b.index()) {
    return false;
  }
  if (auto const* x = std::get_if<FillCmd>(&a)) {
    // A rectangle whose sides are the pixel grid's is cut at the edge exactly.
    auto const& y = std::get<FillCmd>(b);
    bool const grid_rect = std::holds_alternative<Rect>(x->shape) && axis_aligned(x->transform);
    return x->rule == y.rule && x->color == y.color &&
           moved(x->transform, x->shape, y.transform, y.shape, by) &&
           (grid_rect || inside(a, b, scale, frame));
  }
  if (auto const* x = std::get_if<StrokeCmd>(&a)) {
    // A line along the grid is cut at the edge across its straight sides, exactly.
    auto const& y = std::get<StrokeCmd>(b);
    auto const* line = std::get_if<Line>(&x->shape);
    bool const grid_line = line != nullptr &&
                           (line->p0.x == line->p1.x || line->p0.y == line->p1.y) &&
                           axis_aligned(x->transform);
    return x->style == y.style && x->color == y.color &&
           moved(x->transform, x->shape, y.transform, y.shape, by) &&
           (grid_line || inside(a, b, scale, frame));
  }
  if (auto const* x = std::get_if<PushLayerCmd>(&a)) {
    auto const& y = std::get<PushLayerCmd>(b);
    return x->alpha == y.alpha && moved(x->transform, x->clip, y.transform, y.clip, by) &&
           inside(a, b, scale, frame);
  }
  if (std::holds_alternative<PopLayerCmd>(a)) {
    return true;
  }
  if (auto const* x = std::get_if<ImageCmd>(&a)) {
    auto const& y = std::get<ImageCmd>(b);
    return x->image == y.image && x->alpha == y.alpha && x->src == y.src &&
           moved(x->transform, y.transform, by) &&
           (axis_aligned(x->transform) || inside(a, b, scale, frame));
  }
  if (auto const* x = std::get_if<TextCmd>(&a)) {
    auto const& y = std::get<TextCmd>(b);
    return x->text == y.text && x->size == y.size && x->weight == y.weight && x->color == y.color &&
           x->max_width == y.max_width && moved(x->transform, y.transform, by);
  }
  auto const& x = std::get<CachedTileCmd>(a);
  auto const& y = std::get<CachedTileCmd>(b);
  if (x.key != y.key || x.stamp != y.stamp ||
      !moved(x.transform, x.rect, y.transform, y.rect, by)) {
    return false;
  }
  Rect const from = (Affine::scale(scale) * x.transform).transform_rect_bbox(x.rect);
  Rect const to = (Affine::scale(scale) * y.transform).transform_rect_bbox(y.rect);
  double const dx = std::round(by.x * scale);
  double const dy = std::round(by.y * scale);
  return std::round(from.x0) + dx == std::round(to.x0) &&
         std::round(from.y0) + dy == std::round(to.y0) &&
         std::round(from.x1) + dx == std::round(to.x1) &&
         std::round(from.y1) + dy == std::round(to.y1);
}

Rect shifted(Rect const& r, double dx, double dy) {
  return Rect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

/// Where a clip, or a fill of one colour, stays on the plane while the rest moves by (`dx`,
/// `dy`) device pixels, the picture is the last one moved but within the move's reach of its
/// edges: each edge swept along the move.
bool stays_but_for_edges(Command const& x, Command const& y) {
  if (!same(x, y)) {
    return false;
  }
  if (std::holds_alternative<PushLayerCmd>(x)) {
    return true;
  }
  auto const* fill = std::get_if<FillCmd>(&x);
  return fill != nullptr && std::holds_alternative<Rect>(fill->shape);
}

/// Adds the edges of `shape` under `transform`, each swept along the move; false when its edges
/// are not straight lines (or not finite).
bool add_swept_edges(Damage& damage, Shape const& shape, Affine const& transform, double scale,
                     double dx, double dy) {
  std::vector<std::pair<Point, Point>> edges;
  if (auto const* r = std::get_if<Rect>(&shape)) {
    Point const corners[] = {r->origin(), Point{r->x1, r->y0}, Point{r->x1, r->y1},
                             Point{r->x0, r->y1}};
    for (std::size_t i = 0; i < 4; ++i) {
      edges.emplace_back(corners[i], corners[(i + 1) % 4]);
    }
  } else if (auto const* path = std::get_if<BezPath>(&shape)) {
    Point start;
    Point at;
    for (PathEl const& el : path->elements()) {
      if (el.verb == PathVerb::MoveTo) {
        start = at = el.p[0];
      } else if (el.verb == PathVerb::LineTo) {
        edges.emplace_back(at, el.p[0]);
        at = el.p[0];
      } else if (el.verb == PathVerb::ClosePath) {
        edges.emplace_back(at, start);
        at = start;
      } else {
        return false;
      }
    }
  } else {
    return false;
  }
  for (auto const& [from, to] : edges) {
    std::optional<Rect> const edge = device_box(Rect::from_points(from, to), transform, scale);
    if (!edge ||
        !damage.add(Rect{std::min(edge->x0, edge->x0 + dx), std::min(edge->y0, edge->y0 + dy),
                         std::max(edge->x1, edge->x1 + dx), std::max(edge->y1, edge->y1 + dy)})) {
      return false;
    }
  }
  return true;
}

/// The pixels the rectangles cover together (they may overlap).
std::size_t covered_pixels(std::vector<PixelRect> const& rects) {
  std::vector<int> xs;
  for (PixelRect const& r : rects) {
    xs.push_back(r.x);
    xs.push_back(r.x + r.width);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::size_t total = 0;
  std::vector<std::pair<int, int>> rows;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    rows.clear();
    for (PixelRect const& r : rects) {
      if (r.x <= xs[i] && r.x + r.width >= xs[i + 1]) {
        rows.emplace_back(r.y, r.y + r.height);
      }
    }
    std::sort(rows.begin(), rows.end());
    int reached = std::numeric_limits<int>::min();
    std::size_t height = 0;
    for (auto const& [y0, y1] : rows) {
      int const from = std::max(y0, reached);
      if (y1 > from) {
        height += static_cast<std::size_t>(y1 - from);
        reached = y1;
      }
    }
    total += height * static_cast<std::size_t>(xs[i + 1] - xs[i]);
  }
  return total;
}

} // namespace

std::vector<PixelRect> scene_damage(Scene const& before, Scene const& after, double scale,
                                    int width, int height) {
  auto const& a = before.commands;
  auto const& b = after.commands;
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && same(a[head], b[head])) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         same(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
    ++tail;
  }
  std::size_t const a_end = a.size() - tail;
  std::size_t const b_end = b.size() - tail;
  Damage damage(width, height);
  if (a_end - head == b_end - head) {
    // The same number of commands between: compared in pairs, so two far-apart changes stay
    // two small rectangles. A layer paired with a drawing would nest what follows differently.
    for (std::size_t i = head; i < a_end; ++i) {
      if (same(a[i], b[i])) {
        continue;
      }
      bool const layers_differ =
          is_layer(a[i]) != is_layer(b[i]) || (is_layer(a[i]) && a[i].index() != b[i].index());
      if (layers_differ || !damage.add(a[i], scale) || !damage.add(b[i], scale)) {
        damage.whole();
        break;
      }
    }
    return damage.pixels();
  }
  // Commands came or went. When a few drawings did (a tooltip went while a button's hover
  // changed), only they: the commands kept sit in the same layers in both, as no layer command
  // came or went.
  if (auto const edits =
          shortest_edits(a, head, a_end, b, head, b_end,
                         [](Command const& x, Command const& y) { return same(x, y); })) {
    bool const layers_kept = std::none_of(edits->deleted.begin(), edits->deleted.end(),
                                          [&](std::size_t i) { return is_layer(a[i]); }) &&
                             std::none_of(edits->inserted.begin(), edits->inserted.end(),
                                          [&](std::size_t i) { return is_layer(b[i]); });
    if (layers_kept) {
      for (std::size_t const i : edits->deleted) {
        if (!damage.add(a[i], scale)) {
          return damage.pixels();
        }
      }
      for (std::size_t const i : edits->inserted) {
        if (!damage.add(b[i], scale)) {
          break;
        }
      }
      return damage.pixels();
    }
  }
  // Otherwise everything between the common ends, provided what follows sits in the same layers
  // either way.
  if (!balanced(a, head, a_end) || !balanced(b, head, b_end)) {
    damage.whole();
    return damage.pixels();
  }
  for (std::size_t i = head; i < a_end && damage.add(a[i], scale); ++i) {
  }
  for (std::size_t i = head; i < b_end && damage.add(b[i], scale); ++i) {
  }
  return damage.pixels();
}

std::optional<PanMove> pan_move(Scene const& before, Scene const& after, double scale, int width,
                                int height) {
  if (!before.pan || !after.pan) {
    return std::nullopt;
  }
  PanGroup const& pa = *before.pan;
  PanGroup const& pb = *after.pan;
  auto const& a = before.commands;
  auto const& b = after.commands;
  // The plane lies at the bottom (what is under it would move with it), and what lies over it
  // is compared in pairs.
  if (pa.begin != 0 || pb.begin != 0 || pa.end > a.size() || pb.end > b.size() ||
      a.size() - pa.end != b.size() - pb.end) {
    return std::nullopt;
  }
  double const fx = (pb.offset.x - pa.offset.x) * scale;
  double const fy = (pb.offset.y - pa.offset.y) * scale;
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::abs(fx) >= width / 2.0 ||
      std::abs(fy) >= height / 2.0) {
    return std::nullopt;
  }
  double const dx = std::round(fx);
  double const dy = std::round(fy);
  if (!near(fx, dx) || !near(fy, dy) || (dx == 0.0 && dy == 0.0)) {
    return std::nullopt;
  }
  Vec2 const by{dx / scale, dy / scale};
  Rect const frame{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  // Drawings that moved with the plane pair up, and so do layers whose clip stayed (the map's
  // own edges, a cover) while what they hold moved, and fills that stayed (the map's ground).
  auto const pairs = [&](Command const& x, Command const& y) {
    return moved(x, y, by, scale, frame) || stays_but_for_edges(x, y);
  };
  Damage damage(width, height, Damage::Kind::Moved);
  // What the move uncovers along the edges.
  double const w = width;
  double const h = height;
  if (dx != 0.0) {
    damage.add(dx > 0.0 ? Rect{0.0, 0.0, dx, h} : Rect{w + dx, 0.0, w, h});
  }
  if (dy != 0.0) {
    damage.add(dy > 0.0 ? Rect{0.0, 0.0, w, dy} : Rect{0.0, h + dy, w, h});
  }
  // On the plane, a pair that did not move is a clip or a fill that stayed: the pixels change
  // within the move's reach of its edges. A drawing that is not the last frame's moved is
  // painted where the old one was carried to and where the new one is; a layer among those
  // would nest the rest differently.
  auto const paired = [&](Command const& x, Command const& y) {
    if (moved(x, y, by, scale, frame)) {
      return true;
    }
    if (!stays_but_for_edges(x, y)) {
      return false;
    }
    if (auto const* layer = std::get_if<PushLayerCmd>(&x)) {
      return add_swept_edges(damage, layer->clip, layer->transform, scale, dx, dy);
    }
    auto const& fill = std::get<FillCmd>(x);
    return add_swept_edges(damage, fill.shape, fill.transform, scale, dx, dy);
  };
  auto const changed = [&](Command const* old_cmd, Command const* new_cmd) {
    if ((old_cmd != nullptr && is_layer(*old_cmd)) || (new_cmd != nullptr && is_layer(*new_cmd))) {
      return false;
    }
    if (old_cmd != nullptr) {
      std::optional<Rect> const r = reach(*old_cmd, scale);
      if (!damage.add(r ? std::optional(shifted(*r, dx, dy)) : std::nullopt)) {
        return false;
      }
    }
    return new_cmd == nullptr || damage.add(*new_cmd, scale);
  };
  if (pa.end == pb.end) {
    for (std::size_t i = 0; i < pa.end; ++i) {
      if (!(pairs(a[i], b[i]) ? paired(a[i], b[i]) : changed(&a[i], &b[i]))) {
        return std::nullopt;
      }
    }
  } else {
    // Tiles came into view or left it.
    std::size_t head = 0;
    while (head < pa.end && head < pb.end && pairs(a[head], b[head])) {
      ++head;
    }
    std::size_t tail = 0;
    while (tail < pa.end - head && tail < pb.end - head &&
           pairs(a[pa.end - 1 - tail], b[pb.end - 1 - tail])) {
      ++tail;
    }
    auto const edits = shortest_edits(a, head, pa.end - tail, b, head, pb.end - tail, pairs);
    if (!edits) {
      return std::nullopt;
    }
    std::vector<bool> deleted(pa.end, false);
    std::vector<bool> inserted(pb.end, false);
    for (std::size_t const i : edits->deleted) {
      deleted[i] = true;
      if (!changed(&a[i], nullptr)) {
        return std::nullopt;
      }
    }
    for (std::size_t const i : edits->inserted) {
      inserted[i] = true;
      if (!changed(nullptr, &b[i])) {
        return std::nullopt;
      }
    }
    // The rest pair up in order.
    for (std::size_t i = 0, j = 0; i < pa.end && j < pb.end; ++i, ++j) {
      while (i < pa.end && deleted[i]) {
        ++i;
      }
      while (j < pb.end && inserted[j]) {
        ++j;
      }
      if (i < pa.end && j < pb.end && !paired(a[i], b[j])) {
        return std::nullopt;
      }
    }
  }
  // Where the plane is hidden in both frames, the pixels stay; those the move would carry out
  // of there are painted.
  std::vector<Rect> still;
  if (pa.still == pb.still) {
    for (Rect const& hidden : pa.still) {
      Rect const r = Affine::scale(scale).transform_rect_bbox(hidden);
      Rect const inner{std::ceil(r.x0), std::ceil(r.y0), std::floor(r.x1), std::floor(r.y1)};
      if (std::isfinite(inner.x0) && std::isfinite(inner.x1) && std::isfinite(inner.y0) &&
          std::isfinite(inner.y1) && !inner.intersect(Rect{0.0, 0.0, w, h}).is_empty()) {
        still.push_back(inner.intersect(Rect{0.0, 0.0, w, h}));
      }
    }
  }
  // Adds `r` but for what lies in the still rectangles.
  std::vector<Rect> outside;
  std::vector<Rect> next;
  auto const add_outside_still = [&](std::optional<Rect> const& r) {
    if (!r || still.empty()) {
      return damage.add(r);
    }
    outside.assign(1, *r);
    for (Rect const& s : still) {
      next.clear();
      for (Rect const& o : outside) {
        Rect const parts[] = {
            Rect{o.x0, o.y0, o.x1, std::min(o.y1, s.y0)},                                 // above
            Rect{o.x0, std::max(o.y0, s.y1), o.x1, o.y1},                                 // below
            Rect{o.x0, std::max(o.y0, s.y0), std::min(o.x1, s.x0), std::min(o.y1, s.y1)}, // left
            Rect{std::max(o.x0, s.x1), std::max(o.y0, s.y0), o.x1, std::min(o.y1, s.y1)}, // right
        };
        for (Rect const& part : parts) {
          if (!part.is_empty()) {
            next.push_back(part);
          }
        }
      }
      std::swap(outside, next);
    }
    return std::all_of(outside.begin(), outside.end(),
                       [&](Rect const& o) { return damage.add(o); });
  };
  for (Rect const& s : still) {
    if (!add_outside_still(shifted(s, dx, dy))) {
      return std::nullopt;
    }
  }
  // Over the plane: every drawing where it is now, and where its old pixels were carried. One
  // that stayed in the still rectangle kept its pixels there; one that changed is painted
  // where it was, too.
  for (std::size_t i = pa.end, j = pb.end; i < a.size(); ++i, ++j) {
    if (is_layer(a[i]) || is_layer(b[j])) {
      // A layer that stayed composites what it holds as before, which is bounded by its own
      // drawings; one whose clip or alpha changed repaints all it holds, in the still
      // rectangle too.
      if (!same(a[i], b[j])) {
        return std::nullopt;
      }
      continue;
    }
    std::optional<Rect> const old_reach = reach(a[i], scale);
    bool const kept = same(a[i], b[j]);
    if (!add_outside_still(old_reach ? std::optional(shifted(*old_reach, dx, dy)) : std::nullopt) ||
        !(kept ? add_outside_still(old_reach) : damage.add(b[j], scale))) {
      return std::nullopt;
    }
    for (std::size_t k = 0; !kept && k < still.size(); ++k) {
      if (!damage.add(old_reach ? std::optional(old_reach->intersect(still[k])) : std::nullopt)) {
        return std::nullopt;
      }
    }
  }
  std::vector<PixelRect> rects = damage.pixels();
  if (damage.is_whole() || static_cast<double>(covered_pixels(rects)) > WHOLE_FRAME_SHARE * w * h) {
    return std::nullopt;
  }
  std::vector<PixelRect> still_pixels;
  for (Rect const& s : still) {
    still_pixels.push_back(
        PixelRect{base::saturating_cast<int>(s.x0), base::saturating_cast<int>(s.y0),
                  base::saturating_cast<int>(s.width()), base::saturating_cast<int>(s.height())});
  }
  return PanMove{base::saturating_cast<int>(dx), base::saturating_cast<int>(dy), std::move(rects),
                 still_pixels};
}

RetainedFrame::~RetainedFrame() {
  if (surface_ != nullptr) {
    cairo_surface_destroy(surface_);
  }
  if (scratch_ != nullptr) {
    cairo_surface_destroy(scratch_);
  }
}

cairo_status_t RetainedFrame::repaint(Scene const& scene, std::vector<PixelRect> const& damage,
                                      double scale, Color base, TileSurfaceCache* tiles) {
  // Cairo's pixels depend on the area a drawing is cut to (a clip, or a smaller surface, moves
  // antialiased edges and glyphs by a few levels), so the commands reaching the damage are
  // replayed whole into a scratch frame of the same size with no clip, and only the damaged
  // rectangles are copied over. What reaches no damaged pixel is skipped.
  if (!make_scratch()) {
    return cairo_surface_status(scratch_);
  }
  std::vector<Rect> rects;
  for (PixelRect const& r : damage) {
    rects.push_back(Rect{double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)});
  }
  std::vector<bool> drawn(scene.commands.size(), false);
  for (std::size_t i = 0; i < scene.commands.size(); ++i) {
    std::optional<Rect> const r = reach(scene.commands[i], scale);
    drawn[i] = !r || std::any_of(rects.begin(), rects.end(),
                                 [&](Rect const& d) { return !r->intersect(d).is_empty(); });
  }
  cairo_t* cr = cairo_create(scratch_);
  for (PixelRect const& r : damage) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_save(cr);
  cairo_clip(cr);
  paint_base(cr, base);
  cairo_restore(cr);
  cairo_new_path(cr);
  if (scale != 1.0) {
    cairo_scale(cr, scale, scale);
  }
  replay_some(scene, cr, tiles, drawn, &rects);
  cairo_status_t const status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(scratch_);
  cairo_surface_flush(surface_);
  unsigned char const* from = cairo_image_surface_get_data(scratch_);
  unsigned char* to = cairo_image_surface_get_data(surface_);
  int const stride = cairo_image_surface_get_stride(surface_);
  for (PixelRect const& r : damage) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      std::ptrdiff_t const at = static_cast<std::ptrdiff_t>(y) * stride + std::ptrdiff_t{r.x} * 4;
      std::memcpy(to + at, from + at, static_cast<std::size_t>(r.width) * 4);
    }
    cairo_surface_mark_dirty_rectangle(surface_, r.x, r.y, r.width, r.height);
  }
  return status;
}

base::Result<std::vector<PixelRect>> RetainedFrame::render(Scene const& scene, int width,
                                                           int height, double scale, Color base,
                                                           TileSurfaceCache* tiles) {
  if (width <= 0 || height <= 0) {
    return base::fail(fmt::format("render: empty frame {} x {}", width, height));
  }
  if (!(scale > 0.0) || !std::isfinite(scale)) {
    scale = 1.0;
  }
  if (surface_ == nullptr || cairo_image_surface_get_width(surface_) != width ||
      cairo_image_surface_get_height(surface_) != height) {
    if (surface_ != nullptr) {
      cairo_surface_destroy(surface_);
    }
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    last_.reset();
  }
  if (auto status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    last_.reset();
    return base::fail(fmt::format("render: surface: {}", cairo_status_to_string(status)));
  }
  std::vector<PixelRect> damage;
  std::optional<PanMove> move;
  if (!last_ || scale != scale_ || !(base == base_)) {
    damage.push_back(PixelRect{0, 0, width, height});
  } else if ((move = pan_move(*last_, scene, scale, width, height))) {
    damage = move->damage;
  } else {
    damage = scene_damage(*last_, scene, scale, width, height);
  }
  scale_ = scale;
  base_ = base;
  if (damage.empty() && !move) {
    repainted_ = 0;
    return damage; // the kept commands equal the scene's
  }

  if (move) {
    shift(move->dx, move->dy, move->still);
  }
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  bool const whole = damage.size() == 1 && damage.front() == PixelRect{0, 0, width, height};
  repainted_ = covered_pixels(damage);
  if (whole) {
    cairo_t* cr = cairo_create(surface_);
    paint_base(cr, base);
    if (scale != 1.0) {
      cairo_scale(cr, scale, scale);
    }
    replay(scene, cr, tiles);
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  } else if (!damage.empty()) {
    status = repaint(scene, damage, scale, base, tiles);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    last_.reset();
    return base::fail(fmt::format("render: {}", cairo_status_to_string(status)));
  }
  // Assigned element by element, so unchanged commands keep their storage.
  if (last_) {
    last_->commands = scene.commands;
    last_->pan = scene.pan;
  } else {
    last_ = scene;
  }
  if (move) {
    return std::vector<PixelRect>{PixelRect{0, 0, width, height}}; // every pixel moved
  }
  return damage;
}

bool RetainedFrame::make_scratch() {
  int const width = cairo_image_surface_get_width(surface_);
  int const height = cairo_image_surface_get_height(surface_);
  if (scratch_ == nullptr || cairo_image_surface_get_width(scratch_) != width ||
      cairo_image_surface_get_height(scratch_) != height) {
    if (scratch_ != nullptr) {
      cairo_surface_destroy(scratch_);
    }
    scratch_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  }
  return cairo_surface_status(scratch_) == CAIRO_STATUS_SUCCESS;
}

void RetainedFrame::shift(int dx, int dy, std::span<PixelRect const> still) {
  int const width = cairo_image_surface_get_width(surface_);
  int const height = cairo_image_surface_get_height(surface_);
  int const stride = cairo_image_surface_get_stride(surface_);
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  // Row y takes row y - dy, columns moved by dx; the still columns of the rows beside the still
  // rectangles are left as they are. What lands beside them from within them is painted again.
  int const to_col = std::max(dx, 0);
  int const columns = width - std::abs(dx);
  std::vector<std::pair<int, int>> kept; // the row's still columns [first, end), in order
  std::vector<std::pair<int, int>> runs; // the columns between them
  auto const move_row = [&](int y) {
    unsigned char* to = data + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char const* from = data + static_cast<std::ptrdiff_t>(y - dy) * stride;
    auto const copy = [&](int first, int end) { // destination columns [first, end)
      first = std::max(first, to_col);
      end = std::min(end, to_col + columns);
      if (first < end) {
        std::memmove(to + std::ptrdiff_t{first} * 4, from + std::ptrdiff_t{first - dx} * 4,
                     static_cast<std::size_t>(end - first) * 4);
      }
    };
    kept.clear();
    for (PixelRect const& s : still) {
      if (y >= s.y && y < s.y + s.height) {
        kept.emplace_back(s.x, s.x + s.width);
      }
    }
    std::sort(kept.begin(), kept.end());
    // The columns between the still ones, each run taken whole; the run the move heads for
    // first, so that no run overwrites what another still has to read.
    runs.clear();
    int at = 0;
    for (auto const& [first, end] : kept) {
      if (first > at) {
        runs.emplace_back(at, first);
      }
      at = std::max(at, end);
    }
    if (at < width) {
      runs.emplace_back(at, width);
    }
    if (dx > 0) {
      std::reverse(runs.begin(), runs.end());
    }
    for (auto const& [first, end] : runs) {
      copy(first, end);
    }
  };
  // Rows are moved in the order that reads each before it is overwritten.
  if (dy >= 0) {
    for (int y = height - 1; y >= dy; --y) {
      move_row(y);
    }
  } else {
    for (int y = 0; y < height + dy; ++y) {
      move_row(y);
    }
  }
  cairo_surface_mark_dirty(surface_);
}

} // namespace zarn_ui::render
