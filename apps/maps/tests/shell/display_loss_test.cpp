// The window's ending when its display goes away: a change made just before the X server ended
// is in the saved document, and the process ends at once instead of at its time limit.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/launch/launch.h"
#include "platform/launch/state.h"
#include "xvfb.h"

namespace maps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Writes "edited" into the document on its first tick and then tells `ready_fd`.
class EditOnce final : public zarn_ui::widget::Widget {
public:
  explicit EditOnce(int ready_fd) : ready_fd_(ready_fd) {}
  std::string_view type_name() const override { return "EditOnce"; }
  void tick(zarn_ui::State& state) override {
    if (done_) {
      return;
    }
    done_ = true;
    (void)state.document().put(zarn_ui::doc::ObjId::root(), "edited",
                               zarn_ui::doc::ScalarValue{true});
    (void)state.document().commit();
    char const byte = 1;
    (void)!::write(ready_fd_, &byte, 1);
  }
  zarn_ui::layout::NodeId build_layout(zarn_ui::layout::LayoutTree& tree, zarn_ui::Theme const&,
                                       zarn_ui::widget::NodeWidgetMap&) override {
    return *tree.new_leaf({});
  }
  void apply_layout(zarn_ui::layout::LayoutTree const&, zarn_ui::Point,
                    zarn_ui::layout::NodeId) override {}
  void draw(zarn_ui::Scene&, zarn_ui::Affine, zarn_ui::widget::DrawCtx const&) override {}

private:
  int ready_fd_;
  bool done_ = false;
};

TEST(DisplayLoss, AChangeMadeJustBeforeTheDisplayWentIsSaved) {
  if (!test::Xvfb::binary()) {
    GTEST_SKIP() << "no Xvfb";
  }
  char tmpl[] = "/tmp/display-loss-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path const dir = tmpl;
  std::optional<test::Xvfb> x;
  x.emplace("640x480x24");
  ASSERT_FALSE(x->display().empty());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    x->use();
    zarn_ui::launch::LaunchSpec application;
    application.app_id = "test.zarn.display-loss";
    application.default_window_size = [] { return std::pair<std::int32_t, std::int32_t>{64, 64}; };
    int const ready = fds[1];
    application.create_app = [ready] {
      return zarn_ui::launch::AppBox(std::make_unique<EditOnce>(ready));
    };
    application.persist_open = [dir](std::string_view) {
      return zarn_ui::persist::Persistence::open_at(zarn_ui::persist::Options{dir, {}, {}, {}});
    };
    auto const result = zarn_ui::launch::run_window(application, zarn_ui::launch::LaunchArgs{},
                                                    zarn_ui::launch::WindowOptions{.run_for = 20s});
    ::_exit(result ? 0 : 3); // the display was never lost
  }
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  bool const changed = ::poll(&p, 1, 20000) == 1;
  ::close(fds[0]);
  if (!changed) {
    // A stuck child would hold the test's output open until ctest's time limit.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    FAIL() << "the window never made its change";
  }
  // The change is not written yet (the save waits most of a second); the display goes now.
  auto const lost = std::chrono::steady_clock::now();
  x.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_LT(std::chrono::steady_clock::now() - lost, 10s);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  auto saved = zarn_ui::persist::Persistence::open_at(zarn_ui::persist::Options{dir, {}, {}, {}});
  auto const edited = saved.document().get(zarn_ui::doc::ObjId::root(), "edited");
  EXPECT_TRUE(edited && edited->has_value()) << "the change was lost with the display";
  fs::remove_all(dir);
}

} // namespace
} // namespace maps
