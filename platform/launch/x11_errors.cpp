#include "platform/launch/x11_errors.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <spdlog/spdlog.h>

// Apart from the rest: the X headers define macros (None, Status, Bool) that clash with names
// elsewhere.
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace zarn_ui::launch {

namespace {
std::atomic<DisplayLossSave*> g_loss_save{nullptr};
} // namespace

void on_display_lost() {
  DisplayLossSave* const saver = g_loss_save.load();
  if (saver != nullptr && std::this_thread::get_id() != saver->thread_) {
    // The window's thread reads the same display and meets the loss at its next event; it
    // saves and ends the process. This thread must not return into Xlib meanwhile.
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (saver != nullptr && g_loss_save.exchange(nullptr) == saver) {
    spdlog::error("the connection to the display was lost; saving the document before exit");
    saver->last_save_();
  } else {
    spdlog::error("the connection to the display was lost");
  }
  spdlog::default_logger()->flush();
  std::_Exit(1);
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler previous_handler = nullptr;

int on_x_io_error(Display*) {
  on_display_lost(); // never returns
  return 0;
}

int on_x_error(Display* display, XErrorEvent* error) {
  // A wake-up for a window that is gone has nobody left to wake.
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) {
    return 0;
  }
  return previous_handler ? previous_handler(display, error) : 0;
}

} // namespace
#endif

void tolerate_late_wakeups() {
#if defined(SDL_VIDEO_DRIVER_X11)
  static std::once_flag once;
  std::call_once(once, [] { previous_handler = XSetErrorHandler(&on_x_error); });
#endif
}

DisplayLossSave::DisplayLossSave(std::function<void()> last_save)
    : last_save_(std::move(last_save)), thread_(std::this_thread::get_id()) {
  g_loss_save.store(this);
  // A write to a display that went away fails with EPIPE and reaches the handler above; the
  // default SIGPIPE would end the process first, without the save.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_);
#if defined(SDL_VIDEO_DRIVER_X11)
  // Once SDL is up: the handler is the process's, and SDL sets its own while it starts.
  XSetIOErrorHandler(&on_x_io_error);
#endif
}

DisplayLossSave::~DisplayLossSave() {
  DisplayLossSave* self = this;
  g_loss_save.compare_exchange_strong(self, nullptr);
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
}

} // namespace zarn_ui::launch
