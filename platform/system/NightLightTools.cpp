/*
 * Tells whether something else tints the screens by matching the names of the user's processes,
 * first against the known tools and then against the desktops' night lights. A list of processes,
 * read from the whole process folder or for given ids, passes through the same matching helpers,
 * which yield a name with its process id. The public functions differ in which processes they read
 * and which of the two questions they ask. No process list is kept between calls.
 */
#include "platform/system/NightLightTools.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform::NightLightTools {

namespace {

// The kernel keeps this many bytes of a process's name.
constexpr std::size_t commLength = 15;

std::string trimmed(std::string text) {
  // std::isspace is undefined for negative values, so bytes above 127 in UTF-8 text must arrive as
  // unsigned char.
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

struct Process {
  pid_t pid = 0;
  std::string name;
};

// A process of the user's with its name as the kernel keeps it, or none (another user's, gone).
std::optional<Process> processAt(const std::filesystem::path& folder, pid_t pid, const Sources& sources) {
  struct stat status {};
  // The folder's owner stands for the process's user. A process may end between the listing and
  // this call, so a failed stat means none, as does a name that cannot be read below.
  if (::stat(folder.c_str(), &status) != 0 || status.st_uid != sources.user) return std::nullopt;
  std::ifstream comm(folder / "comm");
  std::string name;
  if (!comm || !std::getline(comm, name)) return std::nullopt;
  return Process{pid, trimmed(name)};
}

// The user's running processes.
std::vector<Process> processNames(const Sources& sources) {
  std::vector<Process> names;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(sources.processes, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string pid = it->path().filename().string();
    // The process folder also holds entries that are not processes, such as meminfo; only names
    // made wholly of digits go on to the number conversion.
    if (pid.empty() || !std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
    if (auto process = processAt(it->path(), static_cast<pid_t>(std::stol(pid)), sources)) names.push_back(std::move(*process));
  }
  return names;
}

// Whether a process has ended and waits only for its parent to collect it: its name stays in
// the table, but it tints nothing, and the watch that follows its end would hear of it at once.
bool isZombie(const Sources& sources, pid_t pid) {
  std::ifstream stat(sources.processes / std::to_string(pid) / "stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The line looks like "1234 (name) S 1 ...", and the name may itself contain parentheses, so the
  // last one is sought; the state letter stands two places after it. A file that cannot be read
  // leaves the text empty and counts as no zombie.
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The live process running under a program's name, as much of it as the kernel keeps.
const Process* runs(const std::vector<Process>& names, std::string_view program, const Sources& sources) {
  // The wanted name is cut as the kernel cuts it: gammastep-indicator, 19 characters, is compared
  // as gammastep-indic. The whole name must match, so redshift does not match redshift-gtk.
  const std::string_view kept = program.substr(0, std::min(program.size(), commLength));
  for (const Process& process : names) {
    // The result points into the caller's vector, so it is valid only while that vector lives
    // unchanged.
    if (process.name == kept && !isZombie(sources, process.pid)) return &process;
  }
  return nullptr;
}

std::optional<bool> gnomeSetting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  // g_settings_new ends the process when the schema is not installed, and reading a missing key is
  // just as fatal, so both are checked first. TRUE extends the search to the parent schema
  // sources.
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
  // An empty variable counts as unset, so an empty XDG_CONFIG_HOME falls through to .config under
  // HOME.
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
      // Any other group header switches this off again, so an Active line under a different group
      // is not taken for night colour.
      inGroup = line == "[NightColor]";
      continue;
    }
    if (!inGroup) continue;
    auto equals = line.find('=');
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != "Active") continue;
    // The last Active line of the group wins, and only the exact lower-case "true" counts. A
    // missing file never enters the loop and leaves the answer false.
    active = trimmed(line.substr(equals + 1)) == "true";
  }
  return active;
}

std::optional<Seen> programAmong(const std::vector<Process>& names, const Sources& sources) {
  // The order of the program list decides, not that of the processes: with redshift-gtk and
  // redshift both running, redshift is reported.
  for (std::string_view program : programs) {
    if (const Process* process = runs(names, program, sources)) return Seen{std::string(program), process->pid};
  }
  return std::nullopt;
}

std::optional<Seen> desktopNightLightAmong(const std::vector<Process>& names, const Sources& sources) {
  if (const Process* process = runs(names, gnomeProcess, sources)) {
    // A supplied reader replaces GSettings altogether; even when it answers none, GSettings is not
    // asked, and none counts as off. GNOME being off does not end the search, as KDE is still
    // tried below.
    auto on = sources.gnomeNightLight ? sources.gnomeNightLight() : gnomeSetting();
    if (on.value_or(false)) return Seen{"GNOME", process->pid};
  }
  if (const Process* process = runs(names, kdeProcess, sources); process && kdeSetting(sources)) return Seen{"KDE", process->pid};
  return std::nullopt;
}

std::optional<Seen> among(const std::vector<Process>& names, const Sources& sources) {
  if (auto program = programAmong(names, sources)) return program;
  return desktopNightLightAmong(names, sources);
}

std::optional<std::string> nameOf(const std::optional<Seen>& seen) {
  return seen ? std::optional<std::string>(seen->name) : std::nullopt;
}

}  // namespace

std::optional<std::string> runningProgram(const Sources& sources) { return nameOf(programAmong(processNames(sources), sources)); }

std::optional<std::string> desktopNightLight(const Sources& sources) {
  return nameOf(desktopNightLightAmong(processNames(sources), sources));
}

std::optional<std::string> active(const Sources& sources) { return nameOf(look(sources)); }

std::optional<Seen> look(const Sources& sources) {
  // The processes are read once for both questions.
  return among(processNames(sources), sources);
}

std::vector<pid_t> processIds(const Sources& sources) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(sources.processes, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string pid = it->path().filename().string();
    // Nine digits at most keep the number within a 32-bit pid: 999999999 is below 2147483647.
    if (pid.empty() || pid.size() > 9 || !std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
    pids.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  // Directory iteration promises no order, so the ascending order has to be made here.
  std::ranges::sort(pids);
  return pids;
}

std::optional<Seen> lookAmong(std::span<const pid_t> processes, const Sources& sources) {
  std::vector<Process> names;
  for (pid_t pid : processes) {
    if (pid <= 0) continue;
    // An id that has ended or belongs to another user drops out without failing the rest.
    if (auto process = processAt(sources.processes / std::to_string(pid), pid, sources)) names.push_back(std::move(*process));
  }
  if (names.empty()) return std::nullopt;
  return among(names, sources);
}

}  // namespace platform::NightLightTools
