/*
 * Keeps the switcher's settings and decides, from window records, which windows are listed and how
 * they are labelled. Data passes first through reading, which fills in the ordered-in state of
 * windows away from the visible Spaces and tells whether accessibility facts are needed. After
 * that, listed filters the windows and place labels one of them. An ordered-in state that was not
 * asked for counts as listed, so reading has to come first for hidden windows to drop out.
 */
#include "core/switcher/WindowSwitcher.h"

#include <algorithm>

namespace kivo::WindowSwitcher {

namespace {

bool onVisibleSpace(const Window& window, const SpaceSet& visibleSpaces) {
  return std::ranges::any_of(window.spaces, [&](std::uint64_t space) { return visibleSpaces.contains(space); });
}

}  // namespace

std::string Window::title() const {
  if (!serverTitle.empty()) return serverTitle;
  if (accessibility && accessibility->title) return *accessibility->title;
  return {};
}

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }

void setEnabled(bool flag, platform::UserDefaults& defaults) { defaults.set(enabledKey, platform::PlistValue(flag)); }

ScreenRecordingStep screenRecordingStep(platform::UserDefaults& defaults) {
  // Asking for the step also uses it up: the flag is stored before ask is returned, so the next
  // call with the same defaults gives openSettings.
  if (defaults.boolean(screenRecordingAskedKey) == true) return ScreenRecordingStep::openSettings;
  defaults.set(screenRecordingAskedKey, platform::PlistValue(true));
  return ScreenRecordingStep::ask;
}

ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback) {
  // The store points at the caller's defaults, which must outlive it.
  return ShortcutStore{
      .defaults = &defaults,
      .fallback = fallback,
      .keyCodeName = std::string(keyCodeKey),
      .modifiersName = std::string(modifiersKey),
      .accepts = acceptsShortcut,
  };
}

bool acceptsShortcut(const Shortcut& shortcut) {
  constexpr std::uint32_t chordBits = Shortcut::command | Shortcut::option | Shortcut::control;
  return shortcut.keyCode <= 0xFFFF && shortcut.modifiers != 0 && (shortcut.modifiers & chordBits) != 0 &&
         (shortcut.modifiers & Shortcut::shift) == 0;
}

Reading reading(std::vector<Window> windows, const SpaceSet& visibleSpaces,
                const std::function<std::optional<bool>(std::uint32_t)>& isOrderedIn) {
  for (auto& window : windows) {
    // Only a window on some other Space may be hidden there; asking costs a server call each.
    if (!window.spaces.empty() && !onVisibleSpace(window, visibleSpaces)) {
      // Without a callback the state stays unknown, which isListed does not take as hidden.
      window.isOrderedIn = isOrderedIn ? isOrderedIn(window.id) : std::nullopt;
    }
  }
  Reading result;
  // Runs after the loop because it reads isOrderedIn, and before the move, which takes the windows
  // away.
  result.needsAccessibility = needsAccessibility(windows, visibleSpaces);
  result.windows = std::move(windows);
  return result;
}

bool needsAccessibility(const std::vector<Window>& windows, const SpaceSet& visibleSpaces) {
  return std::ranges::any_of(windows, [&](const Window& window) {
    // On a visible Space isListed checks the subrole, which only the accessibility record holds.
    if (onVisibleSpace(window, visibleSpaces)) return true;
    // Minimized windows are the ones not ordered in; only the accessibility facts can say so.
    return window.isOrderedIn == false && !window.title().empty() && !window.spaces.empty();
  });
}

bool isListed(const Window& window, const SpaceSet& visibleSpaces, bool hasAccessibility) {
  if (window.title().empty()) return false;
  if (window.spaces.empty()) return false;
  // Comes before the ordered-in test below, which would drop a minimized window as hidden.
  if (window.isMinimized()) return true;
  if (hasAccessibility && onVisibleSpace(window, visibleSpaces)) {
    // A window without an accessibility record is left out here, as is one without a subrole.
    return window.accessibility && window.accessibility->subrole == "AXStandardWindow";
  }
  // Only a definite false excludes the window; an empty optional differs from false, so an unknown
  // state lists it.
  return window.isOrderedIn != false;
}

std::vector<Window> listed(const std::vector<Window>& windows, const SpaceSet& visibleSpaces, bool hasAccessibility) {
  std::vector<Window> result;
  for (const auto& window : windows) {
    if (isListed(window, visibleSpaces, hasAccessibility)) result.push_back(window);
  }
  return result;
}

bool isFrontShowing(const Window& window, const SpaceSet& visibleSpaces) {
  if (window.isMinimized()) return false;
  return onVisibleSpace(window, visibleSpaces);
}

std::optional<std::string> place(const Window& window, const SpaceSet& visibleSpaces,
                                 const std::vector<DisplaySpaces>& displays) {
  std::optional<std::string> base;
  // A window on a visible Space gets no Space label, so it reads "Minimized" or has no label;
  // elsewhere both parts can join, as in "Desktop 2 · Minimized".
  if (!onVisibleSpace(window, visibleSpaces)) base = spaceLabel(window.spaces, displays);
  if (window.isMinimized()) return base ? *base + " · Minimized" : std::string("Minimized");
  return base;
}

std::optional<std::string> spaceLabel(const std::vector<std::uint64_t>& spaces,
                                      const std::vector<DisplaySpaces>& displays) {
  // The first display that holds one of the window's Spaces decides the label, even if a later
  // display holds another.
  for (const auto& display : displays) {
    for (std::uint64_t space : spaces) {
      if (std::ranges::find(display.spaces, space) == display.spaces.end()) continue;
      if (display.fullScreen.contains(space)) return std::string("Full Screen");
      // Desktops are numbered per display, skipping full-screen Spaces: with Spaces 1, 9, 4 and 9
      // full-screen, Space 4 is "Desktop 2".
      int desktop = 0;
      for (std::uint64_t candidate : display.spaces) {
        if (display.fullScreen.contains(candidate)) continue;
        ++desktop;
        if (candidate == space) break;
      }
      return "Desktop " + std::to_string(desktop);
    }
  }
  return std::nullopt;
}

}  // namespace kivo::WindowSwitcher
