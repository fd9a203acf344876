#pragma once
// Which X errors the process survives. SDL 2 wakes a waiting event loop by sending a client
// message over a second X connection to the most recently made window (the navigation card's,
// once it exists). A wake-up still queued at the server when that window is destroyed fails
// there with BadWindow, reported when SDL closes that connection at shutdown; Xlib's default
// handler would end the process for it. Only that error is let pass. A lost display ends the
// process still, but after the document is saved.

#include <csignal>
#include <functional>
#include <thread>

namespace zarn_ui::launch {

/// Installs, once per process and before SDL starts (so that SDL chains to it and puts it back
/// at shutdown), an X error handler that ignores BadWindow answers to SendEvent and hands every
/// other error to the handler that was there before. Does nothing without X11 support.
void tolerate_late_wakeups();

/// While one lives (one at a time), a lost connection to the X display runs `last_save` on the
/// thread that made it (the window's) and then ends the process with status 1, as Xlib would
/// have without the save. Met on another thread, the loss waits for the window's thread to meet
/// it too. Made once SDL started (it takes over Xlib's
/// handler for lost connections, which is the process's). SIGPIPE is ignored meanwhile, so that
/// a write to the gone display fails into that handler instead of ending the process.
class DisplayLossSave {
public:
  explicit DisplayLossSave(std::function<void()> last_save);
  ~DisplayLossSave();
  DisplayLossSave(DisplayLossSave const&) = delete;
  DisplayLossSave& operator=(DisplayLossSave const&) = delete;

private:
  std::function<void()> last_save_;
  std::thread::id thread_;
  struct sigaction previous_pipe_ {};
  friend void on_display_lost();
};

} // namespace zarn_ui::launch
