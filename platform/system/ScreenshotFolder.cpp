/*
 * Works out where the desktop's screenshot tools save their pictures, from environment variables,
 * key files and GSettings. folder() asks configured() first, which tries one tool after another,
 * and falls back to the Screenshots folder inside the pictures folder. Raw settings pass through
 * folderOf(), which turns them into an absolute path or rejects them, so a useless value lets the
 * search go on. Nothing is cached: each call reads the settings again, through the Sources it is
 * given.
 */
#include "platform/system/ScreenshotFolder.h"

#include <gio/gio.h>

#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform::ScreenshotFolder {

namespace {

// The casts matter because isspace is undefined for negative char values, which bytes of UTF-8
// text can be.
std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return std::string(text);
}

// An unset variable and an empty one look the same to the callers.
std::string variable(const Sources& sources, std::string_view name) {
  auto value = sources.environment(name);
  return value ? *value : std::string();
}

std::filesystem::path home(const Sources& sources) {
  std::string given = variable(sources, "HOME");
  return given.empty() ? std::filesystem::path("/") : std::filesystem::path(given);
}

std::filesystem::path configHome(const Sources& sources) {
  std::string given = variable(sources, "XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
  if (!given.empty() && given.starts_with("/")) return given;
  return home(sources) / ".config";
}

// A folder as the tools write it: a path, or a file URL; "~" and "$HOME" stand for the home.
// Anything that is no absolute path names no folder.
std::optional<std::filesystem::path> folderOf(std::string value, const Sources& sources) {
  value = trimmed(value);
  // Values in user-dirs.dirs are quoted; the size check keeps a lone quote from counting as a
  // pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.starts_with("file://")) {
    auto url = URL::parse(value);
    auto path = url ? url->filePath() : std::nullopt;
    if (!path) return std::nullopt;
    value = path->string();
  }
  const std::string user = home(sources).string();
  // The slash after the tilde stays in the remainder: with HOME=/home/u, "~/Shots" becomes
  // "/home/u" + "/Shots". "~other/Shots" is not expanded and fails the absolute-path test below.
  if (value == "~" || value.starts_with("~/")) value = user + value.substr(1);
  if (value == "$HOME" || value.starts_with("$HOME/")) value = user + value.substr(5);
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  if (!value.starts_with("/")) return std::nullopt;
  return std::filesystem::path(value);
}

// The value of the first of `keys` in a key file (groups are not told apart: each tool keeps
// its folder under one key of its own).
std::optional<std::string> keyFileValue(const std::filesystem::path& file, std::initializer_list<std::string_view> keys) {
  std::ifstream in(file);
  std::string line;
  std::size_t lines = 0;
  // At most 9999 lines are looked at, which bounds the work on a huge file. A file that cannot be
  // opened fails the first getline and gives none.
  while (std::getline(in, line) && ++lines < 10000) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trimmed(std::string_view(line).substr(0, equals));
    for (std::string_view wanted : keys) {
      // The earliest matching line in the file wins, whatever the order of `keys`. Only the first
      // "=" splits the line, so a value may contain more of them.
      if (key == wanted) return trimmed(std::string_view(line).substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> gnomeSetting() {
  static constexpr const char* schemaName = "org.gnome.gnome-screenshot";
  static constexpr const char* key = "auto-save-directory";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  // g_settings_new aborts the program when the schema is not installed, and reading an unknown key
  // is fatal too, so both are looked up beforehand.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName, TRUE);
  if (schema == nullptr) return std::nullopt;
  const bool hasKey = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  if (!hasKey) return std::nullopt;
  GSettings* settings = g_settings_new(schemaName);
  gchar* value = g_settings_get_string(settings, key);
  std::string folder = value != nullptr ? value : "";
  // The string and the settings object belong to the caller, hence the copy into `folder` before
  // both are let go.
  g_free(value);
  g_object_unref(settings);
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> configured(const Sources& sources) {
  const std::filesystem::path config = configHome(sources);
  struct Tool {
    std::string_view desktop;  // the desktop whose own tool it is; empty: any desktop's
    std::function<std::optional<std::string>()> read;
  };
  // Flameshot belongs to no desktop: on another desktop it is the likeliest tool.
  const std::vector<Tool> tools{
      {"", [&] { return keyFileValue(config / "flameshot/flameshot.ini", {"savePath"}); }},
      {"KDE",
       [&] {
         return keyFileValue(config / "spectaclerc", {"imageSaveLocation", "defaultSaveLocation", "default-save-location"});
       }},
      {"XFCE", [&] { return keyFileValue(config / "xfce4/xfce4-screenshooter", {"screenshot_dir"}); }},
      {"GNOME", [&] { return sources.gnomeScreenshot ? sources.gnomeScreenshot() : gnomeSetting(); }},
  };
  // The running desktop's own tool first, as it is the one its screenshot key starts.
  const std::string desktop = variable(sources, "XDG_CURRENT_DESKTOP");
  auto ofThisDesktop = [&](const Tool& tool) {
    // The empty name must be ruled out first, since find() matches an empty string anywhere. A
    // substring is enough because the variable can be a list such as "ubuntu:GNOME".
    return !tool.desktop.empty() && desktop.find(tool.desktop) != std::string::npos;
  };
  // Two passes over the table: on KDE the order is Spectacle, then Flameshot, Xfce and GNOME. A
  // tool's settings are read only when its turn comes.
  for (bool own : {true, false}) {
    for (const auto& tool : tools) {
      if (ofThisDesktop(tool) != own) continue;
      if (auto value = tool.read()) {
        if (auto folder = folderOf(*value, sources)) return folder;
      }
    }
  }
  return std::nullopt;
}

std::filesystem::path fallback(const Sources& sources) {
  std::filesystem::path pictures = home(sources) / "Pictures";
  // An absent or unusable entry leaves ~/Pictures in place, giving for example
  // /home/u/Pictures/Screenshots.
  if (auto value = keyFileValue(configHome(sources) / "user-dirs.dirs", {"XDG_PICTURES_DIR"})) {
    if (auto folder = folderOf(*value, sources)) pictures = *folder;
  }
  return pictures / "Screenshots";
}

std::filesystem::path folder(const Sources& sources) {
  if (auto named = configured(sources)) return *named;
  return fallback(sources);
}

}  // namespace platform::ScreenshotFolder
