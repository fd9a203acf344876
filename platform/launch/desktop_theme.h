#pragma once
// The window's theme: the one ZARN_THEME names, else the desktop's appearance as the Settings
// portal gives it (high contrast, dark or light), live; light when nothing says otherwise.
// Reduced motion follows the desktop in either case. The first frame never waits for the portal:
// it shows the appearance the portal gave in the previous run, kept in a small file, and the
// portal's answer switches the theme only when the desktop changed meanwhile.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bus/desktop_settings.h"
#include "platform/theme/theme.h"

namespace zarn_ui::launch {

/// High contrast wins over the colour scheme; only a dark preference gives the dark theme.
Theme theme_for(bus::Appearance const& appearance, std::optional<std::string> const& override_name);

/// The remembered appearance as its file holds it, and back; none for a text that is not one
/// (another version, a damaged file).
std::string appearance_text(bus::Appearance const& appearance);
std::optional<bus::Appearance> parse_appearance(std::string_view text);

class DesktopTheme {
public:
  struct Options {
    bool follow_desktop = false;              // false: light, nothing is asked or overridden
    std::optional<std::string> bus_address;   // none: the user's session bus
    std::optional<std::string> override_name; // ZARN_THEME; empty counts as unset
    /// Where the portal's last answer is kept for the next start; none: nothing is kept and
    /// every start begins with no preference.
    std::optional<std::filesystem::path> remembered = std::nullopt;
  };
  /// Starts asking the portal (with an SDL user event to wake the loop on a change).
  explicit DesktopTheme(Options options);
  ~DesktopTheme();
  DesktopTheme(DesktopTheme const&) = delete;
  DesktopTheme& operator=(DesktopTheme const&) = delete;

  /// The theme for the first frame, at once: the remembered appearance (no preference when
  /// none is).
  Theme first();
  /// The theme to switch to when the portal's appearance differs from the one shown.
  std::optional<Theme> take_change();

private:
  Options options_;
  std::unique_ptr<bus::DesktopSettings> settings_;
  bus::Appearance shown_;                     // what the last theme handed out follows
  std::optional<bus::Appearance> remembered_; // what the file holds
};

} // namespace zarn_ui::launch
