#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A named look that views are drawn in. Light is "Aqua", dark "DarkAqua"; an appearance can
// also stand for a variant (a high-contrast one, say) that matches one of those as its base.
// Code asks an appearance for its best match among the names it knows how to draw, so that a
// variant it has never heard of still gets the right light or dark colours.
class Appearance final {
 public:
  static constexpr std::string_view aqua = "Aqua";
  static constexpr std::string_view darkAqua = "DarkAqua";

  // The two standard appearances, shared for the life of the program; none for other names.
  static std::shared_ptr<const Appearance> named(std::string_view name);
  // An appearance of our own making: `matches` are the standard names it stands in for, best
  // first (empty for one that matches neither light nor dark).
  static std::shared_ptr<const Appearance> make(std::string name, std::vector<std::string> matches);

  const std::string& name() const { return name_; }
  // The first of `names` that this appearance is or stands in for, in the order of its own
  // matches; none when it matches none of them.
  std::optional<std::string> bestMatch(std::span<const std::string_view> names) const;
  std::optional<std::string> bestMatch(std::initializer_list<std::string_view> names) const {
    return bestMatch(std::span<const std::string_view>(names.begin(), names.size()));
  }
  // Dark exactly when DarkAqua is the best match among (Aqua, DarkAqua).
  bool isDark() const;

  // The appearance that drawing on this thread resolves colours in: the innermost
  // performAsCurrent, else the application's effective appearance.
  static std::shared_ptr<const Appearance> currentDrawing();
  void performAsCurrent(const std::function<void()>& work) const;

  Appearance(std::string name, std::vector<std::string> matches)
      : name_(std::move(name)), matches_(std::move(matches)) {}

 private:
  std::string name_;
  std::vector<std::string> matches_;
};

using AppearanceRef = std::shared_ptr<const Appearance>;

// The system-wide display settings that views consult: the system's own appearance and the
// accessibility switches. Tests set them; on the desktop they come from the display.
struct DisplayOptions {
  bool systemIsDark = false;
  bool increaseContrast = false;
  bool reduceMotion = false;
  // Whether keyboard navigation reaches every control, not only text fields and lists.
  bool fullKeyboardAccess = false;
  double mainScreenScale = 2;
  bool hasMainScreen = true;
};

DisplayOptions& displayOptions();

}  // namespace platform
