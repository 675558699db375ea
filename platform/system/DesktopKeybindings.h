#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::DesktopKeybindings {

// A key chord as the desktop's settings spell it ("<Super>Page_Up", "<Control><Alt>Left"), in the
// platform's virtual key code and modifier flags.
struct Chord {
  std::uint16_t keyCode = 0;
  std::uint64_t flags = 0;
  friend bool operator==(const Chord&, const Chord&) = default;
};

// One accelerator; none for a key the virtual codes do not name by position (letters depend on
// the layout) or for an unknown modifier.
std::optional<Chord> parse(std::string_view accelerator);

// The accelerators the desktop stores under a key of a settings schema (GNOME's window manager
// keeps its own in "org.gnome.desktop.wm.keybindings"); empty where the schema is not installed.
std::vector<std::string> accelerators(const std::string& schema, const std::string& key);

// The chords that switch one workspace left and right, the first of each the one to press.
struct WorkspaceSwitches {
  std::vector<Chord> left, right;
  friend bool operator==(const WorkspaceSwitches&, const WorkspaceSwitches&) = default;
};
// Kivo's own, for desktops that publish none: Control-Super-Left and -Right, each also with
// Shift; chords no text field uses (Control-Left is a word move everywhere).
WorkspaceSwitches ownWorkspaceSwitches();
// The first two chords of each direction's accelerators; Kivo's own unless both have one.
WorkspaceSwitches workspaceSwitches(const std::vector<std::string>& left, const std::vector<std::string>& right);
// The desktop's now: on a GNOME-based desktop (XDG_CURRENT_DESKTOP), its window manager's
// workspace switches; Kivo's own elsewhere (the schema is installed on many desktops that do
// not read it).
WorkspaceSwitches workspaceSwitches();

// The chord that jumps to each of desktops 1 to 9.
using DesktopSwitches = std::array<std::optional<Chord>, 9>;
// Kivo's own: Control-Super with the number row's 1 to 9, chords no program uses (Alt with a
// digit picks a tab in browsers and terminals).
DesktopSwitches ownDesktopSwitches();
// For each desktop, the first of its accelerators that names a chord; Kivo's own where none does.
DesktopSwitches desktopSwitches(const std::array<std::vector<std::string>, 9>& accelerators);
// The desktop's now: on a GNOME-based desktop its window manager's switch-to-workspace keys where
// it publishes them, Kivo's own for the other desktops and elsewhere.
DesktopSwitches desktopSwitches();

}  // namespace platform::DesktopKeybindings
