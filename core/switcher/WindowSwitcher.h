#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/Shortcut.h"
#include "core/settings/ShortcutStore.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The window switcher's model, shared by both programs: its settings, the record of one window
// as read, and the rules that decide which windows of the front app are listed and how each
// card is labelled. Pure: nothing here asks the window server or draws.
namespace WindowSwitcher {

inline constexpr std::string_view title = "Window switcher";
inline constexpr std::string_view enabledKey = "windowSwitcherEnabled";
inline constexpr std::string_view screenRecordingAskedKey = "screenRecordingAsked";
inline constexpr std::string_view keyCodeKey = "windowSwitcherKeyCode";
inline constexpr std::string_view modifiersKey = "windowSwitcherModifiers";

enum class ScreenRecordingStep { ask, openSettings };

// One window of the app being switched, as the window server and the accessibility API told it.
struct Window {
  struct Accessibility {
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    bool isMinimized = false;
    friend bool operator==(const Accessibility&, const Accessibility&) = default;
  };

  std::uint32_t id = 0;
  std::int32_t pid = 0;
  std::string serverTitle;             // "" when the window list gives no name
  std::vector<std::uint64_t> spaces;   // [] when unknown
  std::optional<Accessibility> accessibility;
  std::optional<bool> isOrderedIn;     // none when not asked or not answerable

  // The window list's name, else the accessibility title, else "".
  std::string title() const;
  bool isMinimized() const { return accessibility && accessibility->isMinimized; }

  friend bool operator==(const Window&, const Window&) = default;
};

struct Reading {
  std::vector<Window> windows;
  bool needsAccessibility = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// One display's Spaces in the window server's order, and which of them are full-screen Spaces.
struct DisplaySpaces {
  std::vector<std::uint64_t> spaces;
  std::set<std::uint64_t> fullScreen;
  friend bool operator==(const DisplaySpaces&, const DisplaySpaces&) = default;
};

using SpaceSet = std::set<std::uint64_t>;

// Settings.
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool flag, platform::UserDefaults& defaults);
// The system's permission prompt only the first time; afterwards the settings pane.
ScreenRecordingStep screenRecordingStep(platform::UserDefaults& defaults);
ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback);
// A key below 65536 with Command, Option or Control and never Shift: Shift is the same chord
// stepping backwards.
bool acceptsShortcut(const Shortcut& shortcut);

// Listing rules. The visible Spaces are the current Space of every display.
Reading reading(std::vector<Window> windows, const SpaceSet& visibleSpaces,
                const std::function<std::optional<bool>(std::uint32_t)>& isOrderedIn);
bool needsAccessibility(const std::vector<Window>& windows, const SpaceSet& visibleSpaces);
bool isListed(const Window& window, const SpaceSet& visibleSpaces, bool hasAccessibility);
std::vector<Window> listed(const std::vector<Window>& windows, const SpaceSet& visibleSpaces, bool hasAccessibility);
bool isFrontShowing(const Window& window, const SpaceSet& visibleSpaces);
std::optional<std::string> place(const Window& window, const SpaceSet& visibleSpaces,
                                 const std::vector<DisplaySpaces>& displays);
std::optional<std::string> spaceLabel(const std::vector<std::uint64_t>& spaces,
                                      const std::vector<DisplaySpaces>& displays);

}  // namespace WindowSwitcher

}  // namespace kivo
