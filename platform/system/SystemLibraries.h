#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {

class X11Connection;

// The libraries the window engine opens by path and looks calls up in by name, once, turning a
// feature off when its call is missing. Here each library is a table of the calls this platform
// provides (over X11 on a desktop, over the simulation in tests); tests take a call or a whole
// library away to see the feature step aside.
class SystemLibraries final {
 public:
  // The paths callers open, and their tables' names.
  static constexpr std::string_view windowServerPath =
      "/System/Library/PrivateFrameworks/SkyLight.framework/Versions/A/SkyLight";
  static constexpr std::string_view graphicsPath =
      "/System/Library/Frameworks/CoreGraphics.framework/Versions/A/CoreGraphics";
  static constexpr std::string_view accessibilityPath =
      "/System/Library/Frameworks/ApplicationServices.framework/Versions/A/ApplicationServices";

  // An open library: a small number naming it, never 0.
  using Handle = int;

  SystemLibraries();

  static std::unique_ptr<SystemLibraries> makeSimulated();
  static std::unique_ptr<SystemLibraries> makeReal(X11Connection& connection);

  // None when no library lives at the path (or it was taken away).
  std::optional<Handle> open(std::string_view path) const;
  // Whether the library exports the name; a missing handle gives false.
  bool exports(std::optional<Handle> library, std::string_view name) const;
  // The same for a library by path.
  bool exports(std::string_view path, std::string_view name) const;

  void removeSymbol(std::string_view path, std::string_view name);
  void removeLibrary(std::string_view path);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<Handle, std::set<std::string, std::less<>>>, std::less<>> libraries_;
};

}  // namespace platform
