#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/LoginItemService.h"

namespace platform {

class FileManager;

// The login item as an XDG autostart entry: "<bundle id>.desktop" in the autostart folder
// ($XDG_CONFIG_HOME/autostart), starting the program at `program`.
class AutostartLoginItem final : public LoginItemService {
 public:
  // `program` none: the installed program where one is and the running one lies in a build
  // folder, else the running program's own executable (its bundle's).
  AutostartLoginItem(std::filesystem::path autostartFolder, std::string bundleIdentifier, std::string name,
                     std::optional<std::filesystem::path> program = std::nullopt);

  // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart).
  static std::filesystem::path defaultFolder();

  LoginItemStatus status() override;
  [[nodiscard]] std::expected<void, LoginItemFailure> registerItem() override;
  [[nodiscard]] std::expected<void, LoginItemFailure> unregisterItem() override;

  std::filesystem::path entryPath() const { return folder_ / (bundleIdentifier_ + ".desktop"); }
  // The Exec value that starts `program` with no arguments: quoted so that spaces, quotes,
  // dollar signs, backticks, backslashes and percent signs in the path reach the program as
  // they are. None for a path a desktop entry cannot carry (a line break, a control character).
  static std::optional<std::string> execLine(const std::filesystem::path& program);

  // The program the entry starts, as its Exec line names it; none without a readable entry.
  std::optional<std::filesystem::path> entryProgram() const;
  // Whether `program` lies in a CMake build folder (one of the folders above it holds a
  // CMakeCache.txt): such a program goes with `make clean` or a moved clone.
  static bool isInBuildFolder(const std::filesystem::path& program);
  // The installed Kivo of this bundle identifier: "Kivo" on the PATH, else in ~/.local/bin (where
  // `make install` puts it, and which a login session's PATH may lack), when it leads to a bundle
  // of `bundleIdentifier` outside a build folder.
  static std::optional<std::filesystem::path> installedProgram(std::string_view bundleIdentifier);

 private:
  std::filesystem::path folder_;
  std::string bundleIdentifier_;
  std::string name_;
  std::optional<std::filesystem::path> program_;
};

}  // namespace platform
