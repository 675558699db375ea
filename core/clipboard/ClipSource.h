#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The app a clip came from; any field may be unknown.
struct ClipSource {
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  std::optional<std::string> path;

  // The app's name, or "Unknown app".
  std::string displayName() const { return name ? *name : std::string("Unknown app"); }

  friend bool operator==(const ClipSource&, const ClipSource&) = default;
};

}  // namespace kivo
