#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace platform {

class X11Connection;

// Another program's preferences domain, opened by its suite name ("com.apple.screencapture"),
// read and written as the program's own defaults are. The system may refuse to open a suite
// (a name that cannot name a domain file): the callers
// then work without it.
//
// The real implementation keeps each suite as "<suite>.plist" in the configuration folder
// (Folders::configHome()), where the programs of this desktop look for it; the simulation keeps
// them in memory and can be told to refuse one.
class PreferenceSuites {
 public:
  virtual ~PreferenceSuites() = default;
  // The suite's domain (the same one for every opening of a name), or none when refused.
  virtual std::shared_ptr<UserDefaults> open(std::string_view suiteName) = 0;

  static std::unique_ptr<PreferenceSuites> makeSimulated();
  static std::unique_ptr<PreferenceSuites> makeReal(X11Connection& connection);
  // The file-backed suites in `folder` (the real implementation's, for tests on a folder of theirs).
  static std::unique_ptr<PreferenceSuites> makeFiles(std::filesystem::path folder);
};

}  // namespace platform
