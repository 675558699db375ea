#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The six window-management switches, each kept as a Boolean under its own defaults key.
struct WindowFeatures {
  enum class Feature { move, resize, snap, spaces, throwToSpace, menuBar };
  static constexpr std::array<Feature, 6> allFeatures = {Feature::move, Feature::resize, Feature::snap,
                                                         Feature::spaces, Feature::throwToSpace, Feature::menuBar};
  // A feature's raw value is its user-defaults key.
  static std::string_view rawValue(Feature feature);
  static std::optional<Feature> featureFromRawValue(std::string_view key);

  bool move = true;
  bool resize = true;
  bool snap = true;
  bool spaces = true;
  bool throwToSpace = true;
  bool menuBar = true;

  static constexpr WindowFeatures allOn() { return {}; }

  bool isOn(Feature feature) const;
  void setOn(Feature feature, bool on);

  // Starts from all on and takes each key only when it holds a Boolean.
  static WindowFeatures load(const platform::UserDefaults& defaults);
  void save(platform::UserDefaults& defaults) const;

  friend bool operator==(const WindowFeatures&, const WindowFeatures&) = default;
};

}  // namespace kivo
