#pragma once
// The document's model as a fresh load would answer it now, for readers that must not see the
// live model (the resource surface). A load is kept with the heads it was read at and reused
// while they stay; the live model's own copy serves when it was read at the present heads, so
// an unchanged document costs one heads comparison and no load.

#include <optional>
#include <vector>

#include "doc/load.h"

namespace maps {

/// A load of the document's model and the heads it was read at.
struct StoredModel {
  std::optional<std::vector<zarn_ui::doc::ChangeHash>> heads; // none: never read
  std::optional<MapModel> model;                              // none: no map data at `heads`
};

/// What load_model_from_doc(doc) answers, or null when the document holds no map data. Taken
/// from `baseline` when it was read at the present heads, else from `cache`, which is loaded
/// again only when the heads moved. Valid until the document, `baseline` or `cache` change.
MapModel const* stored_model(Document& doc, DocBaseline const& baseline, StoredModel& cache);

} // namespace maps
