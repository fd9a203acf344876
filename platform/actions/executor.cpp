#include "platform/actions/executor.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/doc/doc_file.h"

namespace zarn_actions {

ActionResult<void> LocalTransport::replicate(EncodedAction const& action,
                                             ActionContext const* context) {
  sent.push_back(Entry{action, context ? std::optional(*context) : std::nullopt});
  return {};
}

namespace executor {

namespace {

ActionResult<Outcome> run(zarn_ui::doc::Document& doc, TypedAction const& action,
                          EncodedAction const& encoded, ActionTransport& transport,
                          std::span<std::uint8_t const> actor,
                          std::optional<ActionContext> context) {
  if (encoded.ns.empty() || encoded.payload.empty()) {
    return tl::unexpected(ActionError::rejected("empty action"));
  }
  auto const& own = doc.actor();
  if (!std::equal(own.begin(), own.end(), actor.begin(), actor.end())) {
    return tl::unexpected(ActionError::rejected("the actor does not write this document"));
  }
  // What was written before belongs to its own change; the action gets a change of its own,
  // or none at all when its updater fails or the transport refuses it. It is replicated only
  // once it applied, so no other replica sees an action this document dropped.
  doc.commit();
  if (auto applied = action.apply_action_to_doc(doc); !applied) {
    doc.rollback();
    return tl::unexpected(ActionError::rejected(applied.error()));
  }
  if (auto fits = check_saved_size(doc, zarn_ui::persist::detail::MAX_FILE_BYTES); !fits) {
    doc.rollback();
    return tl::unexpected(fits.error());
  }
  if (auto sent = transport.replicate(encoded, context ? &*context : nullptr); !sent) {
    doc.rollback();
    return tl::unexpected(sent.error());
  }
  return Outcome{doc.commit(), std::move(context)};
}

} // namespace

ActionResult<void> check_saved_size(zarn_ui::doc::Document& doc, std::uintmax_t limit) {
  if (doc.saved_size_estimate() <= limit) {
    return {};
  }
  // Near the limit the file is measured as the save would write it at the latest (compacted),
  // on copies, so that the pending ops stay pending for a rollback.
  zarn_ui::doc::Document after(doc);
  std::uintmax_t const with = after.save_compacted().size();
  if (with <= limit) {
    return {};
  }
  zarn_ui::doc::Document before(doc);
  before.rollback();
  std::uintmax_t const without = before.save_compacted().size();
  if (with <= without) {
    return {}; // it makes room (a deletion): always kept, and saved once it fits
  }
  return tl::unexpected(ActionError::rejected(fmt::format(
      "this change would make your saved data {} MiB, more than the {} MiB that can be saved; "
      "nothing was changed (remove saved places or searches to make room)",
      (with + (1 << 20) - 1) >> 20, limit >> 20)));
}

ActionResult<Outcome> dispatch_by(zarn_ui::doc::Document& doc, TypedAction const& action,
                                  EncodedAction const& encoded, ActionTransport& transport,
                                  std::span<std::uint8_t const> actor) {
  return run(doc, action, encoded, transport, actor, std::nullopt);
}

ActionResult<Outcome>
dispatch_by_with_context(zarn_ui::doc::Document& doc, TypedAction const& action,
                         EncodedAction const& encoded, ActionTransport& transport,
                         std::span<std::uint8_t const> actor, ActionContext context) {
  return run(doc, action, encoded, transport, actor, std::move(context));
}

} // namespace executor
} // namespace zarn_actions

namespace zarn_ui::bound_dispatch {

std::optional<std::vector<doc::ChangeHash>> typed_action_before(doc::Document& doc) {
  return doc.heads();
}

void report_typed_action(doc::Document& /*doc*/, std::vector<doc::ChangeHash> const& before,
                         std::vector<doc::ChangeHash> const& after) {
  if (spdlog::should_log(spdlog::level::debug)) {
    spdlog::debug("typed action: {} head(s) before, {} after{}", before.size(), after.size(),
                  before == after ? " (no change)" : "");
  }
}

} // namespace zarn_ui::bound_dispatch
