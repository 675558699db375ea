/*
 * Turns accelerator strings such as "<Super>Page_Up" into key chords, and works out which chords
 * switch workspaces and jump to desktops. The versions without parameters check the session first:
 * on a GNOME-based one they read the window manager's accelerators from GSettings and hand them to
 * the overload that takes lists, otherwise they return the built-in chords. Those overloads touch
 * neither settings nor environment, and parse drops what it cannot express. Nothing is cached, so
 * a later call sees changed settings.
 */
#include "platform/system/DesktopKeybindings.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/foundation/VirtualKeys.h"
#include "platform/x11/X11KeyCodes.h"

namespace platform::DesktopKeybindings {
namespace {

// Key names of the keys that mean the same on every layout, by the X keyboard's names of their
// positions.
// The number row counts by position too: its keys are where a desktop's number keys are meant.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> positionalKeys{{
    {"Left", "LEFT"}, {"Right", "RGHT"}, {"Up", "UP"}, {"Down", "DOWN"},
    {"Page_Up", "PGUP"}, {"Prior", "PGUP"}, {"Page_Down", "PGDN"}, {"Next", "PGDN"},
    {"Home", "HOME"}, {"End", "END"}, {"Tab", "TAB"}, {"Return", "RTRN"},
    {"space", "SPCE"}, {"Escape", "ESC"},
    {"1", "AE01"}, {"2", "AE02"}, {"3", "AE03"}, {"4", "AE04"}, {"5", "AE05"},
    {"6", "AE06"}, {"7", "AE07"}, {"8", "AE08"}, {"9", "AE09"}, {"0", "AE10"},
}};

// Matches by substring and case, so "ubuntu:GNOME" counts as GNOME-based; an unset variable reads
// as empty and gives false.
bool isGnomeBased() {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view session = desktops != nullptr ? desktops : "";
  for (std::string_view name : {"GNOME", "Unity", "Budgie", "Pantheon"}) {
    if (session.find(name) != std::string_view::npos) return true;
  }
  return false;
}

constexpr const char* windowManagerKeys = "org.gnome.desktop.wm.keybindings";

// Several spellings fold into one flag, so "<Super>Left" and "<Mod4>Left" parse to equal chords.
// Case matters: "super" is unknown, and parse then rejects the whole accelerator.
std::optional<std::uint64_t> modifierNamed(std::string_view name) {
  if (name == "Super" || name == "Mod4" || name == "Meta") return ModifierFlag::command;
  if (name == "Control" || name == "Ctrl" || name == "Primary") return ModifierFlag::control;
  if (name == "Alt" || name == "Mod1") return ModifierFlag::option;
  if (name == "Shift") return ModifierFlag::shift;
  return std::nullopt;
}

}  // namespace

// Peels the modifiers off the front, then looks up what is left as a key name. "<Control><Super>3"
// gathers control and command, leaves "3" and takes the code of position AE03. An empty string, or
// modifiers with no key after them, matches no name and gives none.
std::optional<Chord> parse(std::string_view accelerator) {
  Chord chord;
  while (!accelerator.empty() && accelerator.front() == '<') {
    auto end = accelerator.find('>');
    if (end == std::string_view::npos) return std::nullopt;
    auto flag = modifierNamed(accelerator.substr(1, end - 1));
    if (!flag) return std::nullopt;
    chord.flags |= *flag;
    // For "<Super>Left" the ">" is at index 6: the name is the 5 characters from index 1, and
    // dropping 7 leaves "Left".
    accelerator.remove_prefix(end + 1);
  }
  for (const auto& [name, position] : positionalKeys) {
    if (name != accelerator) continue;
    auto code = X11KeyCodes::virtualKey(position);
    if (!code) return std::nullopt;
    chord.keyCode = *code;
    return chord;
  }
  return std::nullopt;
}

std::vector<std::string> accelerators(const std::string& schemaName, const std::string& key) {
  std::vector<std::string> result;
  // GSettings aborts on a schema or key that is not installed: both are looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return result;
  // TRUE searches the parent sources as well, so a schema installed in another data folder is
  // found.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName.c_str(), TRUE);
  if (schema == nullptr) return result;
  bool hasKey = g_settings_schema_has_key(schema, key.c_str());
  bool isList = false;
  if (hasKey) {
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key.c_str());
    // g_settings_get_strv may only be asked for a key of string array type, so a key of another
    // type ends as an empty list.
    isList = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_STRING_ARRAY);
    g_settings_schema_key_unref(schemaKey);
  }
  g_settings_schema_unref(schema);
  if (!isList) return result;
  GSettings* settings = g_settings_new(schemaName.c_str());
  gchar** values = g_settings_get_strv(settings, key.c_str());
  // The array ends with a null pointer; each string is copied into the result before g_strfreev
  // releases them.
  for (gchar** value = values; value != nullptr && *value != nullptr; ++value) result.emplace_back(*value);
  g_strfreev(values);
  g_object_unref(settings);
  return result;
}

WorkspaceSwitches ownWorkspaceSwitches() {
  constexpr std::uint64_t controlSuper = ModifierFlag::control | ModifierFlag::command;
  constexpr std::uint64_t shifted = controlSuper | ModifierFlag::shift;
  return {{{KeyCode::leftArrow, controlSuper}, {KeyCode::leftArrow, shifted}},
          {{KeyCode::rightArrow, controlSuper}, {KeyCode::rightArrow, shifted}}};
}

WorkspaceSwitches workspaceSwitches(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  auto chords = [](const std::vector<std::string>& accelerators) {
    std::vector<Chord> found;
    for (const auto& accelerator : accelerators) {
      auto chord = parse(accelerator);
      // Duplicates are compared as chords, not text: "<Super>Page_Up", "<Super>Prior",
      // "<Control><Alt>Left" keeps the first and third, since Prior is the same key as Page_Up.
      if (!chord || std::ranges::find(found, *chord) != found.end()) continue;
      found.push_back(*chord);
      if (found.size() == 2) break;
    }
    return found;
  };
  WorkspaceSwitches desktop{chords(left), chords(right)};
  // The directions stand or fall together: if only one side has a usable chord, both are replaced,
  // so a desktop's chord is never paired with a built-in one.
  if (desktop.left.empty() || desktop.right.empty()) return ownWorkspaceSwitches();
  return desktop;
}

WorkspaceSwitches workspaceSwitches() {
  if (!isGnomeBased()) return ownWorkspaceSwitches();
  return workspaceSwitches(accelerators(windowManagerKeys, "switch-to-workspace-left"),
                           accelerators(windowManagerKeys, "switch-to-workspace-right"));
}

DesktopSwitches ownDesktopSwitches() {
  DesktopSwitches own;
  for (std::size_t desktop = 0; desktop < own.size(); ++desktop) {
    // Index 0 is desktop 1, hence the + 1: the last index, 8, parses "<Control><Super>9".
    own[desktop] = parse("<Control><Super>" + std::to_string(desktop + 1));
  }
  return own;
}

DesktopSwitches desktopSwitches(const std::array<std::vector<std::string>, 9>& accelerators) {
  // Starting from the built-in chords means a desktop with an empty or unparsable list keeps its
  // default, each decided separately, unlike the left and right pair.
  DesktopSwitches result = ownDesktopSwitches();
  for (std::size_t desktop = 0; desktop < result.size(); ++desktop) {
    for (const auto& accelerator : accelerators[desktop]) {
      if (auto chord = parse(accelerator)) {
        result[desktop] = chord;
        break;
      }
    }
  }
  return result;
}

DesktopSwitches desktopSwitches() {
  if (!isGnomeBased()) return ownDesktopSwitches();
  std::array<std::vector<std::string>, 9> published;
  for (std::size_t desktop = 0; desktop < published.size(); ++desktop) {
    // An uninstalled key comes back as an empty list, which the overload below treats as not
    // published.
    published[desktop] = accelerators(windowManagerKeys, "switch-to-workspace-" + std::to_string(desktop + 1));
  }
  return desktopSwitches(published);
}

}  // namespace platform::DesktopKeybindings
