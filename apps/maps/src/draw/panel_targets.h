#pragma once
// Registering a pressable area of a panel in the frame's hit targets.

#include <string_view>

#include "app/frame_layout.h"
#include "ui/paint.h"

namespace maps {

/// Records a painted text `size` high at (x, y), its width measured, for the accessibility tree.
inline void add_text(FrameLayout& frame, TextRenderer const& text, std::string_view s, float size,
                     double x, double y, bool heading) {
  double const w = measure_text(text, s, size);
  frame.drawn_texts.push_back(
      DrawnText{std::string(s), zarn_ui::Rect{x, y, x + w, y + size * 1.4}, heading, {}, {}});
}

/// Records a painted text at `rect` without measuring it (a row's line, whose width the row
/// gives).
inline void add_text_at(FrameLayout& frame, std::string_view s, zarn_ui::Rect const& rect,
                        bool heading = false) {
  frame.drawn_texts.push_back(DrawnText{std::string(s), rect, heading, {}, std::nullopt});
}

/// Records a text painted inside the pressable row registered last, as one of its details.
inline void add_row_text(FrameLayout& frame, std::string_view s, zarn_ui::Rect const& rect) {
  frame.drawn_texts.push_back(DrawnText{std::string(s), rect, false, {}, std::nullopt});
  if (!frame.hit_targets.empty()) {
    frame.drawn_texts.back().in_target = frame.hit_targets.size() - 1;
  }
}

/// Appends a target to `frame.hit_targets`: later entries win a press.
inline void add_target(FrameLayout& frame, zarn_ui::Rect const& rect, UiAction action) {
  frame.hit_targets.push_back(HitTarget{rect, std::move(action)});
}

} // namespace maps
