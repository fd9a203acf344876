// Pasting from another program's clipboard under a private X server: a text large enough that
// its owner hands it over in pieces (the INCR protocol, which xclip uses above 1 MiB) arrives
// whole, and a text field keeps what fits in it, as it does with a smaller paste.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/widgets/clipboard.h"
#include "platform/widgets/text_input.h"
#include "xvfb.h"

// Last: the X headers define macros (None, Status, Bool) that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace maps {
namespace {

/// Owns CLIPBOARD on a connection of its own and answers every UTF8_STRING request in
/// 64 KiB pieces through INCR, as owners of large texts do.
class IncrOwner {
public:
  IncrOwner(std::string const& display, std::string text) : text_(std::move(text)) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) {
      return;
    }
    // A requestor that gave up is gone: the test says so, the process goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~IncrOwner() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  bool ok() const { return display_ != nullptr; }
  int pieces_sent() const { return pieces_; }

private:
  void serve() {
    Window requestor = None;
    Atom property = None;
    std::size_t sent = 0;
    bool sending = false;
    while (!stop_) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest && !sending) {
        auto const& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == utf8_) {
          requestor = request.requestor;
          property = request.property;
          XSelectInput(display_, requestor, PropertyChangeMask);
          long const size = static_cast<long>(text_.size());
          XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                          reinterpret_cast<unsigned char const*>(&size), 1);
          reply.xselection.property = property;
          sending = true;
          sent = 0;
        }
        XSendEvent(display_, request.requestor, False, 0, &reply);
        XFlush(display_);
      } else if (event.type == PropertyNotify && sending && event.xproperty.window == requestor &&
                 event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
        std::size_t const n = std::min<std::size_t>(64 * 1024, text_.size() - sent);
        XChangeProperty(display_, requestor, property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(text_.data() + sent),
                        static_cast<int>(n));
        sent += n;
        ++pieces_;
        if (n == 0) {
          sending = false; // the empty piece ends it
          XSelectInput(display_, requestor, NoEventMask);
        }
        XFlush(display_);
      }
    }
  }

  std::string text_;
  Display* display_ = nullptr;
  Window window_ = None;
  Atom clipboard_ = None, utf8_ = None, incr_ = None;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pieces_{0};
};

TEST(LargePaste, ATextOverOneMebibyteArrivesWholeAndTheFieldKeepsWhatFits) {
  if (!test::Xvfb::binary()) {
    GTEST_SKIP() << "no Xvfb";
  }
  test::Xvfb x("640x480x24");
  ASSERT_FALSE(x.display().empty());
  x.use();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("paste", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  std::string text;
  for (int i = 0; text.size() < (std::size_t{1} << 20) + 4096; ++i) {
    text += "Marienplatz " + std::to_string(i) + ", ";
  }
  {
    IncrOwner owner(x.display(), text);
    ASSERT_TRUE(owner.ok());
    auto const asked = std::chrono::steady_clock::now();
    std::string const pasted = zarn_ui::widget::clipboard_text();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(pasted.size(), text.size());
    EXPECT_TRUE(pasted == text);
    EXPECT_GT(owner.pieces_sent(), 16);

    // Control+V in a capped field pastes again (the owner answers every request).
    zarn_ui::widget::TextInput field;
    field.set_max_length(1000);
    field.set_focused(true);
    zarn_ui::Key paste{true, std::string("v"), {}};
    paste.modifiers.control = true;
    field.handle_event(zarn_ui::Event{paste});
    EXPECT_EQ(field.text(), text.substr(0, 1000));
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace maps
