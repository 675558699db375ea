#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class X11Connection;

// The preferences a person sets for the whole desktop that pointer handling follows.
struct DesktopPreferences {
  double doubleClickInterval = 0.5;  // seconds between the clicks of a double click
  std::string cursorTheme = "default";
  int cursorSize = 24;               // pixels
  friend bool operator==(const DesktopPreferences&, const DesktopPreferences&) = default;
};

// The real one reads them, at each call, from the desktop's XSETTINGS manager (Net/DoubleClickTime,
// Gtk/CursorThemeName, Gtk/CursorThemeSize), then from XCURSOR_THEME and XCURSOR_SIZE; what none
// of them sets keeps the values above.
class DesktopSettings {
 public:
  virtual ~DesktopSettings() = default;
  virtual DesktopPreferences current() = 0;

  // The process-wide default (SystemPlatform::get<DesktopSettings>()) and its two makers.
  static DesktopSettings& shared();
  static std::unique_ptr<DesktopSettings> makeSimulated();
  static std::unique_ptr<DesktopSettings> makeReal(X11Connection& connection);
};

// Preferences a test sets.
class SimulatedDesktopSettings final : public DesktopSettings {
 public:
  DesktopPreferences current() override;
  void set(DesktopPreferences preferences);

 private:
  std::mutex mutex_;
  DesktopPreferences preferences_;
};

}  // namespace platform
