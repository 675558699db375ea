/*
 * Answers questions about paths from the disk and the list of running applications, and keeps no
 * state between calls. Finding a running application takes two steps: the identifier is read from
 * the bundle or the desktop's list, then candidates are compared by identifier and resolved path.
 * Missing files and undecodable property lists come back as an empty result or false.
 */
#include "Kivo/launcher/LauncherLookups.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/files/FileIndexScanner.h"
#include "platform/foundation/PropertyList.h"

namespace kivo::LauncherLookups {

namespace {

std::optional<std::string> bundleIdentifier(const std::string& bundlePath) {
  std::ifstream file(std::filesystem::path(bundlePath) / "Contents" / "Info.plist", std::ios::binary);
  if (!file) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto plist = platform::PropertyList::decode(bytes);
  if (!plist) return std::nullopt;
  const auto* dictionary = plist->dictionary();
  if (!dictionary) return std::nullopt;
  auto found = dictionary->find("CFBundleIdentifier");
  if (found == dictionary->end()) return std::nullopt;
  const auto* text = found->second.string();
  if (!text) return std::nullopt;
  return *text;
}

// canonical needs the path to exist. When it fails only the text is tidied, so "/a/b/../c" becomes
// "/a/c" with links left as they are.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

// Expects an entry already resolved, as each listed path is resolved before the comparison.
std::optional<std::string> desktopFileIdentifier(platform::Workspace& workspace, const std::filesystem::path& entry) {
  for (const auto& app : workspace.applications()) {
    if (!app.identifier.empty() && resolved(app.path) == entry) return app.identifier;
  }
  return std::nullopt;
}

// Two copies of an application share an identifier, so the path must agree too. One without a
// bundle URL does not match.
bool matches(const platform::RunningApplication& app, const std::string& identifier,
             const std::filesystem::path& target) {
  return app.bundleIdentifier() == identifier && app.bundleURL() && resolved(*app.bundleURL()) == target;
}

}  // namespace

platform::RunningApplicationRef runningApplication(platform::Workspace& workspace, const std::string& bundlePath,
                                                   bool searchAll) {
  auto target = resolved(bundlePath);
  // A desktop entry's running copies carry its desktop file id and the entry file itself, as a
  // bundle's carry its identifier and folder; the id is the one the desktop lists the entry by.
  std::optional<std::string> identifier;
  if (bundlePath.ends_with(".desktop")) identifier = desktopFileIdentifier(workspace, target);
  else identifier = bundleIdentifier(bundlePath);
  if (!identifier) return nullptr;
  for (const auto& app : workspace.runningApplications(*identifier)) {
    if (app && matches(*app, *identifier, target)) return app;
  }
  if (!searchAll) return nullptr;
  // The identifier must still agree here; this pass only helps when the narrower query left the
  // application out.
  for (const auto& app : workspace.runningApplications()) {
    if (app && matches(*app, *identifier, target)) return app;
  }
  return nullptr;
}

bool isFolder(const std::string& path) {
  // With the error code a missing path gives false instead of an exception.
  std::error_code error;
  return std::filesystem::is_directory(path, error) && !FileIndexScanner::isPackage(path);
}

bool isSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // A link and its target count as two files, while two hard links to the same data count as one.
  if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace kivo::LauncherLookups
