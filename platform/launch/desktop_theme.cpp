#include "platform/launch/desktop_theme.h"

#include <SDL.h>

#include <charconv>
#include <fstream>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/launch/loop_wake.h"
#include "platform/render/atomic_file.h"

namespace zarn_ui::launch {

namespace {

// A start reads this much of the file at most; the text is a few dozen bytes.
constexpr std::size_t MAX_REMEMBERED_BYTES = 256;
constexpr std::string_view APPEARANCE_VERSION = "appearance 1";
constexpr double MIN_TEXT_SCALE = 0.5;
constexpr double MAX_TEXT_SCALE = 3.0;

std::optional<bus::Appearance> read_remembered(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(MAX_REMEMBERED_BYTES, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_appearance(text);
}

} // namespace

std::string appearance_text(bus::Appearance const& appearance) {
  return fmt::format("{}\n{} {} {} {}\n", APPEARANCE_VERSION,
                     static_cast<unsigned>(appearance.scheme), appearance.high_contrast ? 1 : 0,
                     appearance.reduce_motion ? 1 : 0, appearance.text_scale);
}

std::optional<bus::Appearance> parse_appearance(std::string_view text) {
  if (!text.starts_with(APPEARANCE_VERSION) || text.size() == APPEARANCE_VERSION.size() ||
      text[APPEARANCE_VERSION.size()] != '\n') {
    return std::nullopt;
  }
  text.remove_prefix(APPEARANCE_VERSION.size() + 1);
  unsigned fields[3] = {};
  for (unsigned& f : fields) {
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
    if (ec != std::errc{} || end == text.data() + text.size() || *end != ' ') {
      return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  }
  double scale = 0.0;
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (ec != std::errc{} || end == text.data() ||
      (end != text.data() + text.size() && *end != '\n')) {
    return std::nullopt;
  }
  if (fields[0] > static_cast<unsigned>(bus::Appearance::Scheme::Light) || fields[1] > 1 ||
      fields[2] > 1 || !(scale >= MIN_TEXT_SCALE && scale <= MAX_TEXT_SCALE)) {
    return std::nullopt;
  }
  bus::Appearance a;
  a.scheme = static_cast<bus::Appearance::Scheme>(fields[0]);
  a.high_contrast = fields[1] == 1;
  a.reduce_motion = fields[2] == 1;
  a.text_scale = scale;
  return a;
}

Theme theme_for(bus::Appearance const& appearance,
                std::optional<std::string> const& override_name) {
  Theme theme = Theme::light();
  if (override_name && !override_name->empty()) {
    theme = theme_named(*override_name);
  } else if (appearance.high_contrast) {
    theme = Theme::high_contrast();
  } else if (appearance.scheme == bus::Appearance::Scheme::Dark) {
    theme = Theme::dark();
  }
  return theme.with_reduce_motion(appearance.reduce_motion)
      .with_text_scale(static_cast<float>(appearance.text_scale));
}

DesktopTheme::DesktopTheme(Options options) : options_(std::move(options)) {
  if (!options_.follow_desktop) {
    return;
  }
  bus::SettingsOptions settings{options_.bus_address, nullptr};
  settings.wake = push_wake;
  settings_ = std::make_unique<bus::DesktopSettings>(std::move(settings));
}

DesktopTheme::~DesktopTheme() = default;

Theme DesktopTheme::first() {
  if (!settings_) {
    return Theme::light();
  }
  if (options_.remembered) {
    remembered_ = read_remembered(*options_.remembered);
  }
  shown_ = remembered_.value_or(bus::Appearance{});
  return theme_for(shown_, options_.override_name);
}

std::optional<Theme> DesktopTheme::take_change() {
  if (!settings_) {
    return std::nullopt;
  }
  auto const appearance = settings_->take_change();
  if (!appearance) {
    return std::nullopt;
  }
  if (options_.remembered && remembered_ != appearance) {
    std::string const text = appearance_text(*appearance);
    auto const written = atomic_file::write_creating_parent(
        *options_.remembered, {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
    if (written) {
      remembered_ = appearance;
    } else {
      spdlog::debug("the desktop's appearance is not kept for the next start: {}", written.error());
    }
  }
  if (*appearance == shown_) {
    // The common case: the desktop still looks as it did at the last start.
    return std::nullopt;
  }
  shown_ = *appearance;
  return theme_for(shown_, options_.override_name);
}

} // namespace zarn_ui::launch
