/*
 * Answers questions about the machine from os-release, sysfs and system calls. The os-release text
 * is parsed into a map, from which the first non-empty field of a preference list is taken.
 * Nothing is cached, so each such question reads its file again. A fact that cannot be read comes
 * back as an empty string, zero or a plain default, not as an error.
 */
#include "platform/foundation/Host.h"

#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <limits.h>
#include <unistd.h>

namespace platform::Host {
namespace {

std::string trimmed(std::string text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// os-release is KEY=value lines, values optionally in quotes with backslash escapes.
std::optional<std::map<std::string, std::string>> readOsRelease(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::map<std::string, std::string> fields;
  std::string line;
  while (std::getline(file, line)) {
    auto equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, equals));
    std::string raw = trimmed(line.substr(equals + 1));
    std::string value;
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
      char quote = raw[0];
      for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // In double quotes a backslash is dropped and the next character kept, so "a\"b" gives a"b
        // instead of ending at the inner quote; in single quotes it is an ordinary character.
        if (raw[i] == '\\' && quote == '"' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i]);
      }
    } else {
      value = raw;
    }
    // A key that appears twice keeps its last value.
    fields[key] = value;
  }
  return fields;
}

// The second file is read only when the first cannot be opened; one that opens but lacks a field
// does not lead on to it.
std::map<std::string, std::string> systemOsRelease() {
  if (auto fields = readOsRelease("/etc/os-release")) return *fields;
  if (auto fields = readOsRelease("/usr/lib/os-release")) return *fields;
  return {};
}

std::string firstOf(const std::map<std::string, std::string>& fields, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto found = fields.find(key); found != fields.end() && !found->second.empty()) return found->second;
  }
  return {};
}

}  // namespace

std::string systemVersion() { return firstOf(systemOsRelease(), {"VERSION_ID", "VERSION", "PRETTY_NAME"}); }

std::string systemVersion(const std::filesystem::path& osRelease) {
  auto fields = readOsRelease(osRelease);
  return fields ? firstOf(*fields, {"VERSION_ID", "VERSION", "PRETTY_NAME"}) : std::string();
}

std::string systemName() {
  std::string name = firstOf(systemOsRelease(), {"PRETTY_NAME", "NAME"});
  return name.empty() ? "Linux" : name;
}

std::string machineModel() { return machineModel("/sys/class/dmi/id/product_name"); }

std::string machineModel(const std::filesystem::path& productName) {
  std::ifstream file(productName);
  if (!file) return {};
  std::string line;
  std::getline(file, line);
  return trimmed(line);
}

std::string hostName() {
  // Zero-filled, with the last byte kept out of the call, because gethostname need not terminate a
  // name it cuts short.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// hardware_concurrency may return 0 when the count is unknown.
unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::uint64_t physicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, so both values are checked before the casts to unsigned; the
  // product is then computed in 64 bits.
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

}  // namespace platform::Host
