#pragma once
// What the window benchmarks share: a private X server when Xvfb is installed (else SDL's
// dummy driver), a private session bus when none is set, a closed port on 127.0.0.1 for a start
// without network, a window run while a measurement goes on beside it, CPU time, medians, and
// the "metric NAME VALUE" lines scripts/bench reads. A benchmark that cannot measure throws
// `Failure` and ends through `guarded_main`, so that the destructors stopping its X server and bus
// run; those also end with the benchmark's process when it is killed.

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/launch/launch.h"

namespace bench {

/// Why a benchmark could not measure; scripts/bench shows the text and fails.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Runs a benchmark's body; a Failure is printed on stderr and gives status 1 after the stack
/// (and with it every private server) is unwound.
inline int guarded_main(std::function<int()> const& body) {
  try {
    return body();
  } catch (std::exception const& f) {
    std::fprintf(stderr, "benchmark failed: %s\n", f.what());
    return 1;
  }
}

/// In a child just forked: it ends with its parent, however the parent ends (a crash, a kill),
/// so that no server outlives the benchmark that started it.
inline void end_with_parent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) {
    _exit(127);
  }
}

/// Xvfb on a display it picks itself (-displayfd), so parallel runs do not collide; SDL's dummy
/// driver when Xvfb is missing or SDL_VIDEODRIVER=dummy asks for it.
class PrivateDisplay {
public:
  PrivateDisplay() {
    char const* asked = getenv("SDL_VIDEODRIVER");
    if (access("/usr/bin/Xvfb", X_OK) != 0 || (asked && std::string(asked) == "dummy")) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_t const parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      end_with_parent(parent);
      close(fds[0]);
      freopen("/dev/null", "w", stderr);
      std::string const fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t const n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) {
      // Appended: GCC 12 warns falsely on a one-letter literal + string (-Wrestrict).
      std::string display = std::string(":").append(buf, static_cast<std::size_t>(n));
      display.erase(display.find_last_not_of("\n") + 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      name_ = "Xvfb " + display;
    } else {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(PrivateDisplay const&) = delete;
  PrivateDisplay& operator=(PrivateDisplay const&) = delete;
  std::string const& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_ = "SDL dummy driver";
};

/// A session bus of its own for the benchmark's windows (a plain start takes its name there and
/// asks it for the desktop settings and the accessibility bus), when none is set and dbus-daemon
/// is installed; it ends with the benchmark.
class PrivateSessionBus {
public:
  PrivateSessionBus() {
    if (getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ||
        access("/usr/bin/dbus-daemon", X_OK) != 0) {
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_t const parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      end_with_parent(parent);
      close(fds[0]);
      std::string const fd = std::to_string(fds[1]);
      execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address",
            fd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[512] = {};
    ssize_t const n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) {
      std::string address(buf, static_cast<std::size_t>(n));
      address.erase(address.find_last_not_of("\n") + 1);
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateSessionBus(PrivateSessionBus const&) = delete;
  PrivateSessionBus& operator=(PrivateSessionBus const&) = delete;
  /// Whether the bus is the benchmark's own (not the user's session bus).
  bool is_private() const { return pid_ > 0; }

private:
  pid_t pid_ = -1;
};

/// A folder of the benchmark's own in the temporary folder ("<name>-<pid>"), removed with all
/// it holds at the benchmark's end.
class ScratchDir {
public:
  explicit ScratchDir(std::string const& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(ScratchDir const&) = delete;
  ScratchDir& operator=(ScratchDir const&) = delete;

  std::filesystem::path const& path() const { return path_; }

private:
  std::filesystem::path path_;
};

/// A data folder of the benchmark's own for its windows (XDG_DATA_HOME), removed at its end, so
/// that what a plain start keeps there (the desktop's appearance) never reaches the user's.
class PrivateDataHome {
public:
  PrivateDataHome() { setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }

private:
  ScratchDir dir_{"maps-bench-data"};
};

/// A port on 127.0.0.1 that nothing listens on: connections to it are refused at once.
inline int closed_port() {
  int const s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 9;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (s >= 0) {
    close(s);
  }
  return port;
}

/// CPU time of the whole process (every thread), user and system.
/// Runs the window of `application` while `during` runs on a thread of its own, and closes it
/// once `during` returns. A window that fails throws Failure.
inline void run_window_during(zarn_ui::launch::LaunchSpec const& application,
                              zarn_ui::launch::WindowOptions options,
                              std::function<void()> const& during) {
  std::thread beside([&] {
    during();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  auto const result =
      zarn_ui::launch::run_window(application, zarn_ui::launch::LaunchArgs{}, options);
  beside.join();
  if (!result) {
    throw Failure("the window failed: " + result.error().display());
  }
}

inline double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto const secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

inline double median(std::vector<double> v) {
  if (v.empty()) {
    return 0.0;
  }
  std::sort(v.begin(), v.end());
  std::size_t const mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
}

inline void metric(char const* name, double value) {
  std::printf("metric %s %.3f\n", name, value);
  std::fflush(stdout);
}

} // namespace bench
