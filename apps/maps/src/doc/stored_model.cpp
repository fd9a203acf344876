#include "doc/stored_model.h"

namespace maps {

MapModel const* stored_model(Document& doc, DocBaseline const& baseline, StoredModel& cache) {
  auto heads = doc.heads();
  if (baseline.heads == heads) {
    // The live model's last copy read the document in this very state; `copied` is kept equal
    // to a full load even when only the places an action named were read again.
    cache = {};
    return baseline.has_data && baseline.copied ? &*baseline.copied : nullptr;
  }
  if (cache.heads != heads) {
    cache.model.reset(); // the old model's memory goes before the new one is read
    cache.model = load_model_from_doc(doc);
    cache.heads = std::move(heads);
  }
  return cache.model ? &*cache.model : nullptr;
}

} // namespace maps
