#include "platform/actions/executor.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace zarn_actions {
namespace {

using zarn_ui::doc::Document;
using zarn_ui::doc::ObjId;
using zarn_ui::doc::ScalarValue;

// Writes a key, then fails when told to.
class WritingAction final : public TypedAction {
public:
  explicit WritingAction(bool fail) : fail_(fail) {}
  std::string debug_text() const override { return "WritingAction"; }
  base::Result<void> apply_action_to_doc(Document& doc) const override {
    if (auto r = doc.put(ObjId::root(), "written", ScalarValue{true}); !r) {
      return r;
    }
    if (fail_) {
      return base::fail("updater failed");
    }
    return {};
  }

private:
  bool fail_;
};

class RefusingTransport final : public ActionTransport {
public:
  ActionResult<void> replicate(EncodedAction const&, ActionContext const*) override {
    ++calls;
    return tl::unexpected(ActionError::rejected("transport refused"));
  }
  int calls = 0;
};

bool written(Document& doc) {
  auto v = doc.get(ObjId::root(), "written");
  return v && v->has_value();
}

TEST(Executor, OnlyAnAppliedActionIsReplicatedAndARefusedOneLeavesNoTrace) {
  EncodedAction const encoded{"test.action", {'1'}};

  Document failing;
  auto const before = failing.heads();
  LocalTransport local;
  auto const failed =
      executor::dispatch_by(failing, WritingAction(true), encoded, local, failing.actor());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "updater failed");
  EXPECT_TRUE(local.sent.empty()) << "a dropped action never reaches other replicas";
  EXPECT_EQ(failing.heads(), before);

  Document refused;
  RefusingTransport refusing;
  auto const r =
      executor::dispatch_by(refused, WritingAction(false), encoded, refusing, refused.actor());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "transport refused");
  EXPECT_EQ(refusing.calls, 1);
  EXPECT_FALSE(written(refused));
  EXPECT_EQ(refused.pending_ops(), 0u);
  EXPECT_TRUE(refused.heads().empty());

  Document ok;
  auto const done = executor::dispatch_by(ok, WritingAction(false), encoded, local, ok.actor());
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_TRUE(done->change.has_value());
  EXPECT_EQ(local.sent.size(), 1u);
  EXPECT_TRUE(written(ok));
}

// Runs what it is given against the document.
class LambdaAction final : public TypedAction {
public:
  explicit LambdaAction(std::function<base::Result<void>(Document&)> body)
      : body_(std::move(body)) {}
  std::string debug_text() const override { return "LambdaAction"; }
  base::Result<void> apply_action_to_doc(Document& doc) const override { return body_(doc); }

private:
  std::function<base::Result<void>(Document&)> body_;
};

TEST(Executor, AChangeTheFileCouldNotHoldIsRefusedAndRemovingStaysPossible) {
  EncodedAction const encoded{"test.action", {'1'}};
  LocalTransport local;
  Document doc;
  // Just under the file limit: 60 MiB in one value.
  ASSERT_TRUE(doc.put(ObjId::root(), "big", ScalarValue{std::string(std::size_t{60} << 20, 'a')}));
  doc.commit();
  auto const heads = doc.heads();

  auto const grow = executor::dispatch_by(
      doc, LambdaAction([](Document& d) {
        return d.put(ObjId::root(), "more", ScalarValue{std::string(std::size_t{8} << 20, 'b')});
      }),
      encoded, local, doc.actor());
  ASSERT_FALSE(grow);
  EXPECT_NE(grow.error().message.find("more than the 64 MiB that can be saved"), std::string::npos)
      << grow.error().message;
  EXPECT_EQ(doc.heads(), heads) << "the document is as it was";
  EXPECT_EQ(doc.pending_ops(), 0u);
  EXPECT_TRUE(local.sent.empty());

  // A small change still fits.
  ASSERT_TRUE(executor::dispatch_by(doc, WritingAction(false), encoded, local, doc.actor()));
  EXPECT_TRUE(written(doc));
}

TEST(Executor, NearTheLimitOnlyGrowingChangesAreRefused) {
  Document doc;
  ASSERT_TRUE(doc.put(ObjId::root(), "a", ScalarValue{std::string(4000, 'a')}));
  ASSERT_TRUE(doc.put(ObjId::root(), "b", ScalarValue{std::string(4000, 'b')}));
  doc.commit();
  std::uintmax_t const limit = doc.save_compacted().size() + 100;
  EXPECT_TRUE(executor::check_saved_size(doc, limit));

  ASSERT_TRUE(doc.put(ObjId::root(), "c", ScalarValue{std::string(4000, 'c')}));
  auto const refused = executor::check_saved_size(doc, limit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(doc.pending_ops(), 1u) << "the check leaves the pending ops to the caller";
  doc.rollback();

  // Past the limit already (another writer's merge): removing is kept, growing is not.
  ASSERT_TRUE(doc.put(ObjId::root(), "c", ScalarValue{std::string(4000, 'c')}));
  doc.commit();
  ASSERT_TRUE(doc.delete_key(ObjId::root(), "a"));
  EXPECT_TRUE(executor::check_saved_size(doc, limit));
  doc.commit();
  ASSERT_TRUE(doc.put(ObjId::root(), "d", ScalarValue{std::string(4000, 'd')}));
  EXPECT_FALSE(executor::check_saved_size(doc, limit));
}

} // namespace
} // namespace zarn_actions
