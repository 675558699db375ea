#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/system/DesktopEntries.h"

namespace kivo::testing {

// A desktop of a test's own: a temporary data folder whose applications folder holds the
// entries the test writes, and the environment that points the desktop's lookups at it alone.
class DesktopFolder {
 public:
  DesktopFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-desktop-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / "data" / "applications");
    std::filesystem::create_directories(root_ / "system");
  }
  ~DesktopFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  DesktopFolder(const DesktopFolder&) = delete;
  DesktopFolder& operator=(const DesktopFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes "<id>" into the applications folder with these keys of [Desktop Entry].
  std::filesystem::path addEntry(const std::string& id, const std::map<std::string, std::string>& keys) {
    auto path = root_ / "data" / "applications" / id;
    std::ofstream out(path);
    out << "[Desktop Entry]\nType=Application\n";
    for (const auto& [key, value] : keys) out << key << "=" << value << "\n";
    return path;
  }

  // An executable script in the folder.
  std::filesystem::path addScript(const std::string& name, const std::string& body) {
    auto path = root_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  platform::DesktopEntries::Environment environment() const {
    std::map<std::string, std::string> values{{"XDG_DATA_HOME", (root_ / "data").string()},
                                              {"XDG_DATA_DIRS", (root_ / "system").string()},
                                              {"HOME", root_.string()},
                                              {"PATH", "/usr/bin:/bin"}};
    return [values](std::string_view name) -> std::optional<std::string> {
      auto found = values.find(std::string(name));
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }

 private:
  std::filesystem::path root_;
};

}  // namespace kivo::testing
