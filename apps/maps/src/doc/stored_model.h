#pragma once
// The document's model as a fresh load would answer it now, for readers that must not see the
// live model (the resource surface). A load is kept with the heads it was read at and reused
// while they stay; the live model's own copy serves the fields but the places when it was read
// at the present heads, so an unchanged document costs one heads comparison and no load.

#include <optional>
#include <vector>

#include "doc/load.h"

namespace maps {

/// A load of the document's model and the heads it was read at.
struct StoredModel {
  std::optional<std::vector<zarn_ui::doc::ChangeHash>> heads; // none: never read
  std::optional<MapModel> model;                              // none: no map data at `heads`
};

/// What load_model_from_doc(doc) answers but for its places, which may be left out: for readers
/// of the other fields. Null when the document holds no map data. Taken from `cache` when it
/// was loaded at the present heads, else from `baseline` when it was read at them (and `cache`
/// let go), else from `cache` loaded again. Valid until the document, `baseline` or `cache`
/// change.
MapModel const* stored_model_but_places(Document& doc, DocBaseline const& baseline,
                                        StoredModel& cache);

/// What load_model_from_doc(doc) answers, or null when the document holds no map data: from
/// `cache`, loaded again when the heads moved. Valid until the document or `cache` change.
MapModel const* stored_model(Document& doc, StoredModel& cache);

} // namespace maps
