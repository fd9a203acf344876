// What the user's saved places cost a real window, measured from outside its process: under a
// private Xvfb and session bus, windows started one after the other as plain starts without
// network, on documents of 10 and of 10,000 saved places. Each is dragged through the X test
// extension (the button pressed on the map, the pointer moved in 40 steps, each step waiting for
// the frame it causes, five drags to and fro). Figures: the process's CPU time (every thread)
// per presented frame during the drags, and its proportional set size (PSS) right after them and
// once the window rests; the ratio and the difference per place of the two windows come from
// the same run, in which the window that goes first alternates from run to run.
//
//   bench_owned_window_bench [--runs R]    (default 5)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/maps_app.h"
#include "net/http.h"
#include "plain_start.h"
#include "platform/launch/launch.h"
#include "saved_document.h"
#include "shell/launch_record.h"
#include "window_harness.h"

// Last: the X headers define macros (None, Status, Bool) that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "x_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int DRAGS = 5;
constexpr int DRAG_STEPS = 40;
constexpr int STEP_X = 6;
constexpr int STEP_Y = 3;
/// Well beyond the wait after its last busy frame before a window rests.
constexpr auto REST_WITHIN = 10s;
constexpr int FEW_PLACES = 10;
constexpr int MANY_PLACES = 10000;

/// What the child writes on its pipe.
constexpr char FRAME_BYTE = 'f';
constexpr char REST_BYTE = 'r';

/// Child: a plain start of the application on the document in its XDG data folder, its services
/// on `url`; a byte on `fd` for each frame it presents and each time it rests.
int child_window(int fd, std::string const& url) {
  auto application = maps::maps_launch_spec();
  application.create_app = [url] {
    return zarn_ui::launch::AppBox(bench::plain_start_at(url, fs::path(getenv("XDG_CACHE_HOME"))));
  };
  zarn_ui::launch::WindowStats stats;
  stats.on_frame = [fd] { (void)!write(fd, &FRAME_BYTE, 1); };
  stats.on_rest = [fd] { (void)!write(fd, &REST_BYTE, 1); };
  auto const result = zarn_ui::launch::run_window(
      application, zarn_ui::launch::LaunchArgs{},
      zarn_ui::launch::WindowOptions{
          .session_bus = true, .desktop_theme = true, .accessibility = true, .stats = &stats});
  return result ? 0 : 1;
}

/// CPU time of the process `pid` so far (every thread, also those that ended), in seconds.
double cpu_seconds_of(pid_t pid) {
  clockid_t clock = 0;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) {
    throw bench::Failure("no CPU clock for the window's process");
  }
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// The proportional set size of `pid`, in KiB.
double pss_kib(pid_t pid) {
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / "smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) {
      return std::strtod(line.c_str() + 4, nullptr);
    }
  }
  throw bench::Failure("no PSS for the window's process");
}

/// A started window: its process, the pipe its frames arrive on, its X window.
class Child {
public:
  Child(char const* self, fs::path const& dir, std::string const& url) {
    int fds[2];
    if (pipe(fds) != 0) {
      throw bench::Failure("no pipe to the child");
    }
    pid_t const parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      bench::end_with_parent(parent);
      close(fds[0]);
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
      std::string const fd = std::to_string(fds[1]);
      execl(self, self, "--child-window", fd.c_str(), url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    frames_fd_ = fds[0];
    if (pid_ < 0) {
      close(frames_fd_);
      throw bench::Failure("the window's process could not start");
    }
  }
  ~Child() {
    // Its last save may wait for another writer's lock; a window that does not end is killed.
    kill(pid_, SIGTERM);
    auto const until = Clock::now() + 15s;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    close(frames_fd_);
  }
  Child(Child const&) = delete;
  Child& operator=(Child const&) = delete;

  pid_t pid() const { return pid_; }
  std::uint64_t frames() const { return frames_; }

  /// Waits until the window rested (at most `limit`); whether it did.
  bool rest(std::chrono::milliseconds limit) { return one_more(rests_, limit, 10); }
  /// Counts the frames presented until one more came or `limit` passed; whether one came.
  bool next_frame(std::chrono::milliseconds limit) { return one_more(frames_, limit, 5); }
  /// Counts the frames presented until none came for `quiet`; false when `limit` passed first.
  bool settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    auto const until = Clock::now() + limit;
    auto last = Clock::now();
    while (Clock::now() - last < quiet) {
      if (Clock::now() >= until) {
        return false;
      }
      if (read_frames(10)) {
        last = Clock::now();
      }
    }
    return true;
  }

private:
  /// Reads the pipe until `count` (one of the counters it fills) grows or `limit` passed.
  bool one_more(std::uint64_t const& count, std::chrono::milliseconds limit, int poll_ms) {
    std::uint64_t const before = count;
    auto const until = Clock::now() + limit;
    while (count == before && Clock::now() < until) {
      read_frames(poll_ms);
    }
    return count > before;
  }
  bool read_frames(int timeout_ms) {
    pollfd p{frames_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) {
      return false;
    }
    char buf[256];
    ssize_t const n = read(frames_fd_, buf, sizeof buf);
    if (n <= 0) {
      throw bench::Failure("the window ended");
    }
    for (ssize_t i = 0; i < n; ++i) {
      ++(buf[i] == REST_BYTE ? rests_ : frames_);
    }
    return true;
  }

  pid_t pid_ = -1;
  int frames_fd_ = -1;
  std::uint64_t frames_ = 0;
  std::uint64_t rests_ = 0;
};

/// The test extension's view of the display: the window of a process, the pointer and button.
class Pointer {
public:
  Pointer() : dpy_(XOpenDisplay(nullptr)) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (dpy_ == nullptr || !XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
      throw bench::Failure("no X connection with the XTEST extension");
    }
  }
  ~Pointer() { XCloseDisplay(dpy_); }
  Pointer(Pointer const&) = delete;
  Pointer& operator=(Pointer const&) = delete;

  /// The screen rectangle of the top-level window that `pid` made, waiting for it.
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Area window_of(pid_t pid, std::chrono::milliseconds within) {
    auto const until = Clock::now() + within;
    while (Clock::now() < until) {
      if (auto const w = find(DefaultRootWindow(dpy_), pid)) {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, *w, &a);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, *w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return Area{x, y, a.width, a.height};
      }
      std::this_thread::sleep_for(20ms);
    }
    throw bench::Failure("the window did not appear");
  }

  void move(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XFlush(dpy_);
  }
  void button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    XFlush(dpy_);
  }

private:
  std::optional<Window> find(Window under, pid_t pid) {
    Atom const wm_pid = XInternAtom(dpy_, "_NET_WM_PID", True);
    if (wm_pid == 0) {
      return std::nullopt; // no window has said its process yet
    }
    return bench::find_window(dpy_, under, [&](Window w) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      bool ours = false;
      if (XGetWindowProperty(dpy_, w, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data != nullptr) {
        ours = format == 32 && items == 1 &&
               static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
      }
      return ours;
    });
  }

  Display* dpy_;
};

struct Measured {
  double cpu_ms_per_frame = 0.0;
  double moving_pss_kib = 0.0; // right after the drags
  double pss_kib = 0.0;        // once the window rests
};

/// Starts a window on `dir`, drags its map and measures it.
Measured measure(char const* self, fs::path const& dir, std::string const& url, Pointer& pointer) {
  Child child(self, dir, url);
  if (!child.next_frame(20s)) {
    throw bench::Failure("the window showed no frame");
  }
  Pointer::Area const area = pointer.window_of(child.pid(), 5s);
  // On the map, right of the side panel.
  int x = area.x + area.width * 2 / 3;
  int y = area.y + area.height / 2;
  pointer.move(x, y);
  if (!child.settle(1500ms, 15s)) { // the start's own work and the hover are over
    throw bench::Failure("the window did not settle after its start");
  }
  double const cpu0 = cpu_seconds_of(child.pid());
  std::uint64_t const frames0 = child.frames();
  for (int d = 0; d < DRAGS; ++d) {
    int const dir = d % 2 == 0 ? 1 : -1;
    pointer.button(true);
    for (int s = 0; s < DRAG_STEPS; ++s) {
      x += STEP_X * dir;
      y += STEP_Y * dir;
      pointer.move(x, y);
      (void)child.next_frame(500ms);
    }
    pointer.button(false);
    (void)child.next_frame(200ms);
  }
  double const cpu = cpu_seconds_of(child.pid()) - cpu0;
  std::uint64_t const frames = child.frames() - frames0;
  if (frames < DRAGS * DRAG_STEPS / 2) {
    throw bench::Failure("the drags presented " + std::to_string(frames) + " frames");
  }
  double const moving = pss_kib(child.pid());
  if (!child.rest(REST_WITHIN)) {
    throw bench::Failure("the window did not rest after the drags");
  }
  return Measured{cpu * 1000.0 / static_cast<double>(frames), moving, pss_kib(child.pid())};
}

} // namespace

int measure_main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child-window") == 0) {
    maps::ensure_crypto_provider();
    return child_window(std::atoi(argv[2]), argv[3]);
  }
  int runs = 5;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
  }
  bench::PrivateDisplay const display;
  bench::PrivateSessionBus const bus;
  if (display.name() == "SDL dummy driver") {
    throw bench::Failure("no Xvfb: the window cannot be dragged");
  }
  bench::ScratchDir const scratch("owned-window-bench");
  fs::path const& dir = scratch.path();
  bench::write_document(dir / "few" / "data", FEW_PLACES);
  bench::write_document(dir / "many" / "data", MANY_PLACES);
  std::string const url = "http://127.0.0.1:" + std::to_string(bench::closed_port());
  Pointer pointer;

  std::vector<double> few_cpu, many_cpu, cpu_ratio, pss_per_place, moving_pss_per_place;
  for (int r = 0; r < runs; ++r) {
    // Which window goes first alternates, so that a machine that slows down or speeds up over a
    // run weighs on both alike.
    bool const few_first = r % 2 == 0;
    std::optional<Measured> few;
    std::optional<Measured> many;
    for (bool const few_now : {few_first, !few_first}) {
      (few_now ? few : many) = measure(argv[0], dir / (few_now ? "few" : "many"), url, pointer);
    }
    few_cpu.push_back(few->cpu_ms_per_frame);
    many_cpu.push_back(many->cpu_ms_per_frame);
    cpu_ratio.push_back(many->cpu_ms_per_frame / few->cpu_ms_per_frame);
    pss_per_place.push_back((many->pss_kib - few->pss_kib) / (MANY_PLACES - FEW_PLACES));
    moving_pss_per_place.push_back((many->moving_pss_kib - few->moving_pss_kib) /
                                   (MANY_PLACES - FEW_PLACES));
  }
  std::printf("windows under %s, %d drags of %d steps: CPU per presented frame %.2f ms with %d "
              "saved places, %.2f ms with %d; PSS %.2f KiB more per place once at rest, %.2f "
              "KiB right after the drags (median of %d)\n",
              display.name().c_str(), DRAGS, DRAG_STEPS, bench::median(few_cpu), FEW_PLACES,
              bench::median(many_cpu), MANY_PLACES, bench::median(pss_per_place),
              bench::median(moving_pss_per_place), runs);
  bench::metric("window_drag_cpu_ratio", bench::median(cpu_ratio));
  bench::metric("window_pss_kib_per_place", bench::median(pss_per_place));
  bench::metric("window_moving_pss_kib_per_place", bench::median(moving_pss_per_place));
  return 0;
}

int main(int argc, char** argv) {
  return bench::guarded_main([&] { return measure_main(argc, argv); });
}
