#include "platform/system/NightLightTools.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace platform::NightLightTools {

namespace {

// The kernel keeps this many bytes of a process's name.
constexpr std::size_t commLength = 15;

std::string trimmed(std::string text) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// The names of the user's running processes, as the kernel keeps them.
std::vector<std::string> processNames(const Sources& sources) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(sources.processes, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || !std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
    struct stat status {};
    if (::stat(it->path().c_str(), &status) != 0 || status.st_uid != sources.user) continue;
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (comm && std::getline(comm, name)) names.push_back(trimmed(name));
  }
  return names;
}

bool runs(const std::vector<std::string>& names, std::string_view program) {
  const std::string_view kept = program.substr(0, std::min(program.size(), commLength));
  return std::ranges::find(names, kept) != names.end();
}

std::optional<bool> gnomeSetting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, std::string(gnomeSchema).c_str(), TRUE);
  if (schema == nullptr) return std::nullopt;
  const bool hasKey = g_settings_schema_has_key(schema, std::string(gnomeKey).c_str());
  g_settings_schema_unref(schema);
  if (!hasKey) return std::nullopt;
  GSettings* settings = g_settings_new(std::string(gnomeSchema).c_str());
  const bool on = g_settings_get_boolean(settings, std::string(gnomeKey).c_str());
  g_object_unref(settings);
  return on;
}

// KDE's night colour: "Active=true" in the [NightColor] group of kwinrc.
bool kdeSetting(const Sources& sources) {
  std::filesystem::path config;
  if (auto home = sources.environment("XDG_CONFIG_HOME"); home && !home->empty()) {
    config = *home;
  } else if (auto user = sources.environment("HOME"); user && !user->empty()) {
    config = std::filesystem::path(*user) / ".config";
  } else {
    return false;
  }
  std::ifstream file(config / kdeFile);
  std::string line;
  bool inGroup = false;
  bool active = false;
  while (std::getline(file, line)) {
    line = trimmed(line);
    if (line.starts_with("[")) {
      inGroup = line == "[NightColor]";
      continue;
    }
    if (!inGroup) continue;
    auto equals = line.find('=');
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != "Active") continue;
    active = trimmed(line.substr(equals + 1)) == "true";
  }
  return active;
}

std::optional<std::string> programAmong(const std::vector<std::string>& names) {
  for (std::string_view program : programs) {
    if (runs(names, program)) return std::string(program);
  }
  return std::nullopt;
}

std::optional<std::string> desktopNightLightAmong(const std::vector<std::string>& names, const Sources& sources) {
  if (runs(names, gnomeProcess)) {
    auto on = sources.gnomeNightLight ? sources.gnomeNightLight() : gnomeSetting();
    if (on.value_or(false)) return "GNOME";
  }
  if (runs(names, kdeProcess) && kdeSetting(sources)) return "KDE";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> runningProgram(const Sources& sources) { return programAmong(processNames(sources)); }

std::optional<std::string> desktopNightLight(const Sources& sources) {
  return desktopNightLightAmong(processNames(sources), sources);
}

std::optional<std::string> active(const Sources& sources) {
  // The processes are read once for both questions.
  const auto names = processNames(sources);
  if (auto program = programAmong(names)) return program;
  return desktopNightLightAmong(names, sources);
}

}  // namespace platform::NightLightTools
