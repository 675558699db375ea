/*
 * Turns folder names into display names by running a child process and parsing the JSON object it
 * prints. lookUp hands ContainerNames::refresh a callback that goes through viaChild, which runs
 * the child, checks how it ended and decodes its output. A failed lookup reaches refresh as an
 * empty map, not as an error.
 */
#include "Kivo/app/ContainerLookup.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shared/LogSubsystem.h"

namespace kivo::ContainerLookup {

namespace {

platform::Logger containersLog() { return platform::Logger(logSubsystem(), "containers"); }

std::optional<std::map<std::string, std::string>> decodeMap(const std::string& text) {
  // The false argument turns parse exceptions off, so malformed text comes back as a discarded
  // value.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  std::map<std::string, std::string> names;
  for (const auto& [key, value] : json.items()) {
    // One value that is not a string rejects the whole answer: {"a":"A","b":1} gives none, not a
    // map holding a alone.
    if (!value.is_string()) return std::nullopt;
    names[key] = value.get<std::string>();
  }
  return names;
}

}  // namespace

ChildRunner selfRunner() {
  return [](const std::vector<std::string>& names) {
    std::vector<std::string> arguments{std::string(childFlag)};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return ChildProcess::runSelf(arguments, childTimeout, containersLog());
  };
}

std::optional<std::map<std::string, std::string>> viaChild(const std::vector<std::string>& names,
                                                           const ChildRunner& run) {
  auto ending = run(names);
  if (!ending) return std::nullopt;
  auto log = containersLog();
  if (ending->succeeded()) {
    if (auto map = decodeMap(ending->output)) {
      log.notice(fmt::format("Containernes navne: {} af {} slået op på {:.1f} ms", map->size(), names.size(),
                             ending->milliseconds));
      return map;
    }
  }
  // Also reached after a clean exit whose output did not decode.
  log.error(fmt::format("Underprocessen svarede ikke efter {:.1f} ms", ending->milliseconds));
  return std::nullopt;
}

ContainerNames lookUp(const std::string& home, const ContainerNames& known, const ChildRunner& run) {
  return ContainerNames::refresh(
      home,
      [&run](const std::vector<std::string>& names) {
        return viaChild(names, run).value_or(std::map<std::string, std::string>{});
      },
      known);
}

}  // namespace kivo::ContainerLookup
