#pragma once
// Finding a window on the benchmark's X display. Include it after every other header: the X
// headers define macros (None, Status, Bool) that clash with names in them.

#include <functional>
#include <optional>

#include <X11/Xlib.h>

namespace bench {

/// The first window below `under` (depth first, `under` itself left out) that `matches`.
inline std::optional<Window> find_window(Display* dpy, Window under,
                                         std::function<bool(Window)> const& matches) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, under, &root, &parent, &children, &n)) {
    return std::nullopt;
  }
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) {
    found =
        matches(children[i]) ? std::optional(children[i]) : find_window(dpy, children[i], matches);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

} // namespace bench
