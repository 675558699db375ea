#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Languages.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

// A program's bundle: "<Name>.app/Contents/{MacOS,Resources,Helpers,Info.plist}".
class Bundle {
 public:
  // The bundle at `path` (the "<Name>.app" folder). None when the path is no folder. A bundle
  // whose Info.plist is missing or does not decode opens with an empty information dictionary.
  static std::optional<Bundle> open(const std::filesystem::path& path);

  // The running program's bundle: the one its executable sits in ("…/X.app/Contents/MacOS/x").
  // A program run outside a bundle (a test binary) gets a bundle at its executable's folder,
  // without information. Tests may install their own.
  static const Bundle& main();
  static void setMain(std::optional<Bundle> bundle);  // none restores the real one

  const std::filesystem::path& bundlePath() const { return path_; }
  std::filesystem::path contentsPath() const { return path_ / "Contents"; }
  std::filesystem::path executableFolder() const { return contentsPath() / "MacOS"; }
  std::filesystem::path resourcesPath() const { return contentsPath() / "Resources"; }
  std::filesystem::path helpersPath() const { return contentsPath() / "Helpers"; }
  std::filesystem::path infoPlistPath() const { return contentsPath() / "Info.plist"; }
  // Contents/MacOS/<CFBundleExecutable>, when the information names one.
  std::optional<std::filesystem::path> executablePath() const;

  const PlistDictionary& infoDictionary() const { return info_; }
  const PlistValue* object(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::string> identifier() const { return string("CFBundleIdentifier"); }
  std::optional<std::string> developmentRegion() const { return string("CFBundleDevelopmentRegion"); }
  std::optional<std::string> shortVersion() const { return string("CFBundleShortVersionString"); }
  std::optional<std::string> version() const { return string("CFBundleVersion"); }

  // The names of the Resources' ".lproj" folders without the extension, sorted.
  std::vector<std::string> localizations() const;
  // The localization the user sees (Languages::preferredLocalization over localizations()).
  std::optional<std::string> preferredLocalization(
      const std::vector<std::string>& languages = Languages::preferred()) const;

  // A resource file: first in the preferred localization's folder, then in Resources itself.
  std::optional<std::filesystem::path> resource(std::string_view fileName) const;

 private:
  Bundle(std::filesystem::path path, PlistDictionary info) : path_(std::move(path)), info_(std::move(info)) {}

  std::filesystem::path path_;
  PlistDictionary info_;
};

}  // namespace platform
