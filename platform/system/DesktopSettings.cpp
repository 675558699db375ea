/*
 * Builds the pointer preferences from layered sources, each valid value overwriting the one
 * before: the struct's defaults, the environment, then the desktop's XSETTINGS. The X11 reader
 * keeps nothing between calls, so a changed setting shows at the next call; the simulated one
 * hands back what was last set, under a mutex.
 */
#include "platform/system/DesktopSettings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/system/SystemPlatform.h"
#include "platform/x11/X11Settings.h"

namespace platform {
namespace {

class X11DesktopSettings final : public DesktopSettings {
 public:
  explicit X11DesktopSettings(X11Connection& connection) : connection_(connection) {}

  DesktopPreferences current() override {
    DesktopPreferences preferences;
    if (const char* theme = std::getenv("XCURSOR_THEME"); theme != nullptr && *theme != '\0') {
      preferences.cursorTheme = theme;
    }
    if (const char* size = std::getenv("XCURSOR_SIZE"); size != nullptr) {
      std::string_view text(size);
      int pixels = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pixels);
      // The whole text must be a number: "48" gives 48, while "48px" stops at the p and is
      // dropped, as are 0 and 513.
      if (error == std::errc{} && end == text.data() + text.size() && pixels > 0 && pixels <= 512) {
        preferences.cursorSize = pixels;
      }
    }
    auto settings = X11Settings::current(connection_);
    // Milliseconds; a manager's nonsense (none, negative, minutes) is not taken.
    if (auto time = X11Settings::integer(settings, "Net/DoubleClickTime"); time && *time > 0 && *time <= 5000) {
      // Dividing by 1000.0 keeps the fraction: 400 becomes 0.4, where integer division would give
      // 0.
      preferences.doubleClickInterval = *time / 1000.0;
    }
    if (auto theme = X11Settings::string(settings, "Gtk/CursorThemeName"); theme && !theme->empty()) {
      preferences.cursorTheme = *theme;
    }
    // A size out of range leaves the one from XCURSOR_SIZE, or the default, in place.
    if (auto size = X11Settings::integer(settings, "Gtk/CursorThemeSize"); size && *size > 0 && *size <= 512) {
      preferences.cursorSize = *size;
    }
    return preferences;
  }

 private:
  // Not owned: the connection must outlive this object.
  X11Connection& connection_;
};

}  // namespace

DesktopSettings& DesktopSettings::shared() { return SystemPlatform::get<DesktopSettings>(); }
std::unique_ptr<DesktopSettings> DesktopSettings::makeSimulated() { return std::make_unique<SimulatedDesktopSettings>(); }
std::unique_ptr<DesktopSettings> DesktopSettings::makeReal(X11Connection& connection) {
  return std::make_unique<X11DesktopSettings>(connection);
}

DesktopPreferences SimulatedDesktopSettings::current() {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so a concurrent set() cannot change the string
  // midway.
  return preferences_;
}

void SimulatedDesktopSettings::set(DesktopPreferences preferences) {
  std::lock_guard lock(mutex_);
  preferences_ = std::move(preferences);
}

}  // namespace platform
