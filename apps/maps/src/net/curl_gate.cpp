#include "net/curl_gate.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace maps {

namespace {

/// The longest a quit waits for transfers to leave libcurl: a name lookup in progress cannot be
/// interrupted, and then ending the process has to take the risk rather than hang.
constexpr std::chrono::seconds EXIT_WAIT{2};

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> closed{false};
  int inside = 0;
  std::unordered_set<curl_socket_t> sockets;
};

Gate& gate() {
  // Never destroyed: parked threads wait on it while the process ends.
  static auto* g = new Gate;
  return *g;
}

/// The passes this thread holds: a pass taken inside another goes through a closed gate, and
/// a thread that exits from inside libcurl does not wait for itself.
thread_local int passes_held = 0;

void close_gate() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  g.closed = true;
  for (curl_socket_t const fd : g.sockets) {
    ::shutdown(fd, SHUT_RDWR);
  }
  g.changed.wait_for(lock, EXIT_WAIT, [&] { return g.inside == passes_held; });
}

// Registered while the program starts, after the libraries' own exit handlers, so it runs
// before them.
[[maybe_unused]] int const GATE_CLOSES_AT_EXIT = std::atexit(close_gate);

curl_socket_t open_socket(void* /*unused*/, curlsocktype /*purpose*/, curl_sockaddr* address) {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (g.closed) {
    return CURL_SOCKET_BAD;
  }
  curl_socket_t const fd =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd != CURL_SOCKET_BAD) {
    g.sockets.insert(fd);
  }
  return fd;
}

int close_socket(void* /*unused*/, curl_socket_t fd) {
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    g.sockets.erase(fd);
  }
  return ::close(fd);
}

int on_progress(void* /*unused*/, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/,
                curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
  return gate().closed.load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

CurlPass::CurlPass() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  while (g.closed && passes_held == 0) {
    g.changed.wait(lock); // never ends: the process is going
  }
  ++g.inside;
  ++passes_held;
}

CurlPass::~CurlPass() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  --g.inside;
  --passes_held;
  g.changed.notify_all();
}

namespace detail {

CURLcode gate_transfer(CURL* h) {
  CURLcode rc = curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  if (rc == CURLE_OK) {
    rc = curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &close_socket);
  }
  if (rc == CURLE_OK) {
    rc = curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  }
  if (rc == CURLE_OK) {
    rc = curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  return rc;
}

} // namespace detail

} // namespace maps
