#include "doc/stored_model.h"

namespace maps {

MapModel const* stored_model_but_places(Document& doc, DocBaseline const& baseline,
                                        StoredModel& cache) {
  auto const heads = doc.heads();
  if (cache.heads == heads) {
    return cache.model ? &*cache.model : nullptr;
  }
  if (baseline.heads == heads) {
    // The live model's last copy read the document in this very state; `copied` is kept equal
    // to a full load's fields even when only the places an action named were read again. A
    // load of an older state is of no more use.
    cache = {};
    return baseline.has_data && baseline.copied ? &*baseline.copied : nullptr;
  }
  return stored_model(doc, cache);
}

MapModel const* stored_model(Document& doc, StoredModel& cache) {
  auto heads = doc.heads();
  if (cache.heads != heads) {
    cache.model.reset(); // the old model's memory goes before the new one is read
    cache.model = load_model_from_doc(doc);
    cache.heads = std::move(heads);
  }
  return cache.model ? &*cache.model : nullptr;
}

} // namespace maps
