// The UI's one write path into the document: every lasting model change is a MapsAction that
// goes through the action host, after which the live model takes over what the action wrote.

#include "app/maps_app.h"
#include "doc/load.h"
#include "doc/save.h"
#include "doc/updaters.h"
#include "model/json.h"
#include "platform/launch/state.h"
#include "sdk/sdk_integration.h"

namespace maps {

namespace {

constexpr std::string_view DISPATCH_APP_ID = "test.zarn.Maps";
constexpr std::string_view DISPATCH_APP_NAME = "Maps";

} // namespace

base::Result<void> MapsApp::dispatch_maps_action(zarn_ui::doc::Document& doc,
                                                 MapsAction const& action) {
  // The document must hold map data before the updater runs.
  seed_if_empty(doc, model, doc_baseline);
  auto const before = doc.heads();
  auto context = new_action_context(DISPATCH_APP_ID, DISPATCH_APP_NAME, action);
  auto applied =
      dispatch_with_context(actions, doc, MAPS_ACTION_NAMESPACE, action, std::move(context));
  if (!applied) {
    // A failed dispatch forces nothing.
    refresh_model_from_doc(doc, model, doc_baseline);
    return applied;
  }
  // The fields the action wrote are taken over even when their stored value did not change
  // (ClearRoute must remove an estimate that never reached the document). Only they are read
  // again, and of the places only those the action named, unless the document also changed
  // from outside since the last copy.
  auto const ids = place_ids_written_by(action);
  refresh_written_fields(doc, model, doc_baseline, before, fields_written_by(action),
                         ids ? std::optional<std::span<std::string const>>(*ids) : std::nullopt);
  return {};
}

void MapsApp::take_external_place_writes(zarn_ui::State& state) {
  auto const applied = state.take_applied();
  if (applied.empty() || !doc_loaded || !doc_baseline.heads ||
      applied.front().before != *doc_baseline.heads) {
    return; // the tick's full comparison reads what changed
  }
  // Actions from outside that only wrote named places, one after the other since the live
  // model's last copy, let the tick read just those places: with thousands saved, one upsert
  // from another program would otherwise cost a load of them all.
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < applied.size(); ++i) {
    auto const& a = applied[i];
    if ((i > 0 && a.before != applied[i - 1].after) || a.action.ns != MAPS_ACTION_NAMESPACE) {
      return;
    }
    auto const action = from_json_bytes<MapsAction>(a.action.payload);
    if (!action || fields_written_by(*action) != FieldSet(ModelField::Places)) {
      return;
    }
    auto named = place_ids_written_by(*action);
    if (!named) {
      return;
    }
    ids.insert(ids.end(), std::make_move_iterator(named->begin()),
               std::make_move_iterator(named->end()));
  }
  auto& doc = state.document();
  if (applied.back().after != doc.heads()) {
    return; // the document also changed another way (a merge of what another process saved)
  }
  refresh_written_fields(doc, model, doc_baseline, applied.front().before, ModelField::Places,
                         std::span<std::string const>(ids));
}

} // namespace maps
