/*
 * Builds a map from container folder to readable name and uses it to shorten paths. A refresh
 * lists the folder, reuses the names of the current map and asks the resolver about the rest; the
 * result is a new map, and the current one is left unchanged.
 */
#include "core/files/ContainerNames.h"

#include "platform/foundation/FileManager.h"

namespace kivo {

ContainerNames::ContainerNames(const std::vector<std::string>& entries, const Resolve& resolve,
                               const std::map<std::string, std::string>& known) {
  std::vector<std::string> visible;
  std::vector<std::string> unknown;
  for (const std::string& entry : entries) {
    if (entry.starts_with(".")) continue;
    visible.push_back(entry);
    auto found = known.find(entry);
    if (found == known.end()) unknown.push_back(entry);
  }
  std::map<std::string, std::string> resolved;
  // The resolver may be empty; unknown folders then stay without a name.
  if (!unknown.empty() && resolve) resolved = resolve(unknown);
  for (const std::string& entry : visible) {
    std::string name;
    if (auto found = known.find(entry); found != known.end()) {
      name = found->second;
    } else if (auto fresh = resolved.find(entry); fresh != resolved.end()) {
      name = fresh->second;
    }
    // Folders without a name are left out, so displayPath returns their paths unchanged and the
    // next refresh asks for them again.
    if (!name.empty()) names[entry] = std::move(name);
  }
}

const ContainerNames& ContainerNames::none() {
  static const ContainerNames empty;
  return empty;
}

ContainerNames ContainerNames::refresh(const std::string& home, const Resolve& resolve, const ContainerNames& current) {
  auto listing = platform::defaultFileManager().list(home + folderSuffix);
  if (!listing) return none();
  std::vector<std::string> entries;
  for (const auto& item : *listing) entries.push_back(item.name);
  return ContainerNames(entries, resolve, current.names);
}

// With "X" named "Notes", "~/Library/Mobile Documents/X/Documents/a.txt" becomes "Notes/a.txt".
// Paths outside the prefix or in an unnamed container come back as they were.
std::string ContainerNames::displayPath(const std::string& path) const {
  const std::string prefix = abbreviatedPrefix;
  if (!path.starts_with(prefix)) return path;
  const std::string rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string container = rest.substr(0, slash);
  const std::string remainder = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  auto found = names.find(container);
  if (found == names.end()) return path;
  std::string tail = remainder;
  // Only a first component that is exactly "Documents" is dropped. In com~apple~CloudDocs it is
  // kept, so the path still shows that folder.
  if (container != "com~apple~CloudDocs") {
    const auto first = remainder.find('/');
    if (remainder.substr(0, first) == "Documents") tail = first == std::string::npos ? "" : remainder.substr(first + 1);
  }
  return tail.empty() ? found->second : found->second + "/" + tail;
}

}  // namespace kivo
