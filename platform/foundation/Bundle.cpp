/*
 * Opens bundle folders, answers lookups in their Info.plist and Resources, and finds the bundle of
 * the running program. Files are reached through defaultFileManager(). The main bundle is worked
 * out on the first call of main() and then kept in one slot, guarded by mainMutex, until setMain()
 * changes it.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/FileManager.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::mutex mainMutex;
// Allocated once and never deleted, so the slot still exists while other static objects are
// destroyed at exit.
std::optional<Bundle>& installedMain() {
  static auto* bundle = new std::optional<Bundle>();
  return *bundle;
}

// On Linux /proc/self/exe links to the running program. If it cannot be resolved the path is
// empty, and main() falls back to a bundle at an empty path.
fs::path executable() {
  auto resolved = defaultFileManager().realPath("/proc/self/exe");
  return resolved ? *resolved : fs::path();
}

}  // namespace

std::optional<Bundle> Bundle::open(const fs::path& path) {
  FileManager& files = defaultFileManager();
  if (!files.isDirectory(path)) {
    return std::nullopt;
  }
  // Stays empty also when the file decodes to something other than a dictionary.
  PlistDictionary info;
  if (auto bytes = files.contents(path / "Contents" / "Info.plist")) {
    if (auto value = PropertyList::decode(*bytes); value && value->dictionary()) {
      info = *value->dictionary();
    }
  }
  return Bundle(path, std::move(info));
}

const Bundle& Bundle::main() {
  std::lock_guard lock(mainMutex);
  auto& bundle = installedMain();
  if (!bundle) {
    fs::path program = executable();
    fs::path folder = program.parent_path();
    // …/X.app/Contents/MacOS/x
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents" &&
        folder.parent_path().parent_path().extension() == ".app") {
      // May still give none, in which case the fallback below applies.
      bundle = open(folder.parent_path().parent_path());
    }
    if (!bundle) {
      bundle = Bundle(folder, {});
    }
  }
  return *bundle;
}

// Passing none empties the slot, so the next main() works the bundle out again from the
// executable.
void Bundle::setMain(std::optional<Bundle> bundle) {
  std::lock_guard lock(mainMutex);
  installedMain() = std::move(bundle);
}

std::optional<fs::path> Bundle::executablePath() const {
  auto name = string("CFBundleExecutable");
  // An empty name would otherwise yield the MacOS folder itself as the program.
  if (!name || name->empty()) {
    return std::nullopt;
  }
  return executableFolder() / *name;
}

// The pointer leads into info_, so it must not outlive this bundle.
const PlistValue* Bundle::object(std::string_view key) const {
  auto found = info_.find(key);
  return found == info_.end() ? nullptr : &found->second;
}

std::optional<std::string> Bundle::string(std::string_view key) const {
  const PlistValue* value = object(key);
  // A key that holds another type, such as a boolean, counts as missing.
  if (value == nullptr || value->string() == nullptr) {
    return std::nullopt;
  }
  return *value->string();
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> names;
  auto entries = defaultFileManager().list(resourcesPath());
  if (!entries) {
    return names;
  }
  for (auto& entry : *entries) {
    fs::path name = entry.name;
    if (name.extension() == ".lproj" && name.stem() != "") {
      names.push_back(name.stem().string());
    }
  }
  // Sorting makes the result independent of the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> Bundle::preferredLocalization(const std::vector<std::string>& languages) const {
  return Languages::preferredLocalization(localizations(), languages, developmentRegion());
}

std::optional<fs::path> Bundle::resource(std::string_view fileName) const {
  FileManager& files = defaultFileManager();
  if (fileName.empty() || fileName.find('/') != std::string_view::npos) {
    return std::nullopt;  // a resource name is one name, never a path out of the bundle
  }
  // Only the one preferred localization is tried: a file that exists solely in another language's
  // folder is not found.
  if (auto localization = preferredLocalization()) {
    fs::path localized = resourcesPath() / (*localization + ".lproj") / fileName;
    if (files.fileExists(localized)) {
      return localized;
    }
  }
  fs::path plain = resourcesPath() / fileName;
  if (files.fileExists(plain)) {
    return plain;
  }
  return std::nullopt;
}

}  // namespace platform
