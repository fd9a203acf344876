#include "platform/widgets/clipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

// Apart from the rest: the X headers define macros (None, Status, Bool) that clash with names
// elsewhere.
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace zarn_ui::widget {

namespace {

std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  SDL_free(text);
  return out;
}

#if defined(SDL_VIDEO_DRIVER_X11)

/// The largest selection read in pieces; the text fields keep far less of it.
constexpr std::size_t MAX_INCREMENTAL_BYTES = std::size_t{64} << 20;
constexpr auto SELECTION_WAIT = std::chrono::seconds(2);

Display* x_display() {
  SDL_Window* window = SDL_GetKeyboardFocus();
  for (Uint32 id = 1; window == nullptr && id < 8; ++id) {
    window = SDL_GetWindowFromID(id);
  }
  if (window == nullptr) {
    return nullptr;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

struct WantedEvent {
  Window window;
  int type;
  Atom property; // PropertyNotify: this property's new value
};

Bool is_wanted(Display*, XEvent* event, XPointer arg) {
  auto const* wanted = reinterpret_cast<WantedEvent const*>(arg);
  if (event->xany.window != wanted->window || event->type != wanted->type) {
    return False;
  }
  if (event->type == PropertyNotify) {
    return event->xproperty.atom == wanted->property && event->xproperty.state == PropertyNewValue
               ? True
               : False;
  }
  return True;
}

/// Waits for one event of `wanted` alone, leaving every other event to SDL.
bool wait_for(Display* display, WantedEvent wanted, XEvent& event,
              std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (XCheckIfEvent(display, &event, &is_wanted, reinterpret_cast<XPointer>(&wanted)) == True) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// Another client's selection as UTF-8 text, read here rather than by SDL 2: SDL does not follow
/// the INCR protocol that owners use for large texts (xclip above 1 MiB), reads such a text as
/// empty and leaves the owner waiting on a transfer it never takes. None when SDL is to read it:
/// no X display, no owner, or the owner is SDL itself.
std::optional<std::string> read_selection(char const* selection_name) {
  Display* display = x_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  Atom const selection = XInternAtom(display, selection_name, False);
  Window const owner = XGetSelectionOwner(display, selection);
  if (owner == None) {
    return std::nullopt;
  }
  Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom const incr = XInternAtom(display, "INCR", False);
  Atom const property = XInternAtom(display, "ZARN_PASTE", False);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  Window const window =
      XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                    InputOnly, CopyFromParent, CWEventMask, &attributes);
  // An owner on this connection is SDL itself (its text is what SDL answered): it answers only
  // from the event loop this call holds up. A client's ids share the bits above the lowest 21
  // (fewer with more clients, which then only counts more owners as this one).
  constexpr XID CLIENT_ID_MASK = ~XID{0x1fffff};
  if ((owner & CLIENT_ID_MASK) == (window & CLIENT_ID_MASK)) {
    XDestroyWindow(display, window);
    return std::nullopt;
  }
  std::string text;
  auto const until = std::chrono::steady_clock::now() + SELECTION_WAIT;
  XConvertSelection(display, selection, utf8, property, window, CurrentTime);
  XFlush(display);
  XEvent event;
  if (wait_for(display, {window, SelectionNotify, None}, event, until) &&
      event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success) {
      if (type == utf8 && format == 8) {
        text.assign(reinterpret_cast<char const*>(data), items);
      }
      bool const pieces = type == incr;
      if (data != nullptr) {
        XFree(data);
      }
      // Deleting the property (above) asks for the first piece; each deletion the next; an
      // empty piece ends the transfer.
      while (pieces && wait_for(display, {window, PropertyNotify, property}, event, until)) {
        data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType,
                               &type, &format, &items, &after, &data) != Success) {
          break;
        }
        if (type == None) {
          continue; // the notice of the INCR answer itself, already read: the piece comes next
        }
        bool const more = items > 0 && format == 8 && text.size() + items <= MAX_INCREMENTAL_BYTES;
        if (more) {
          text.append(reinterpret_cast<char const*>(data), items);
        }
        if (data != nullptr) {
          XFree(data);
        }
        if (!more) {
          break;
        }
      }
    }
  }
  XDestroyWindow(display, window);
  XFlush(display);
  return text;
}

#else

std::optional<std::string> read_selection(char const*) {
  return std::nullopt;
}

#endif

} // namespace

std::string clipboard_text() {
  if (auto text = read_selection("CLIPBOARD")) {
    return std::move(*text);
  }
  return take(SDL_GetClipboardText());
}

void set_clipboard_text(std::string_view text) {
  (void)SDL_SetClipboardText(std::string(text).c_str());
}

std::string primary_selection_text() {
  if (auto text = read_selection("PRIMARY")) {
    return std::move(*text);
  }
  return take(SDL_GetPrimarySelectionText());
}

void set_primary_selection_text(std::string_view text) {
  (void)SDL_SetPrimarySelectionText(std::string(text).c_str());
}

} // namespace zarn_ui::widget
