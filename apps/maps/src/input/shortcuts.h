#pragma once
// The window's keyboard shortcuts, for keys no control took: arrows pan, + and - zoom, "/"
// focuses the search field, letters open panels and toggle the selection's saved mark, Escape
// steps back.

#include "platform/widget/event.h"

namespace zarn_ui::doc {
class Document;
}

namespace maps {

class MapsApp;

/// Runs the shortcut of `key`; true when it was one. `doc` may be null (no document at hand);
/// with `shortcut_held` (Control or Super down) a letter that has a Control meaning elsewhere is
/// left alone.
bool run_shortcut(MapsApp& app, zarn_ui::doc::Document* doc, zarn_ui::Key const& key,
                  bool shortcut_held);

} // namespace maps
