/*
 * Maps each window-management switch to its defaults key and its Boolean member. Loading and
 * saving walk allFeatures and go through rawValue, isOn and setOn, so a new feature needs an entry
 * in that list and a case in all three switches.
 */
#include "core/settings/WindowFeatures.h"

namespace kivo {

std::string_view WindowFeatures::rawValue(Feature feature) {
  switch (feature) {
    case Feature::move: return "windowManagementMove";
    case Feature::resize: return "windowManagementResize";
    case Feature::snap: return "windowManagementSnap";
    case Feature::spaces: return "windowManagementSpaces";
    case Feature::throwToSpace: return "windowManagementThrow";
    case Feature::menuBar: return "windowManagementMenuBar";
  }
  return {};
}

std::optional<WindowFeatures::Feature> WindowFeatures::featureFromRawValue(std::string_view key) {
  // Searches with rawValue itself, so the two directions cannot disagree; the match is exact, and
  // an unknown key gives none.
  for (Feature feature : allFeatures) {
    if (rawValue(feature) == key) {
      return feature;
    }
  }
  return std::nullopt;
}

bool WindowFeatures::isOn(Feature feature) const {
  switch (feature) {
    case Feature::move: return move;
    case Feature::resize: return resize;
    case Feature::snap: return snap;
    case Feature::spaces: return spaces;
    case Feature::throwToSpace: return throwToSpace;
    case Feature::menuBar: return menuBar;
  }
  return false;
}

void WindowFeatures::setOn(Feature feature, bool on) {
  switch (feature) {
    case Feature::move: move = on; break;
    case Feature::resize: resize = on; break;
    case Feature::snap: snap = on; break;
    case Feature::spaces: spaces = on; break;
    case Feature::throwToSpace: throwToSpace = on; break;
    case Feature::menuBar: menuBar = on; break;
  }
}

WindowFeatures WindowFeatures::load(const platform::UserDefaults& defaults) {
  WindowFeatures features = allOn();
  for (Feature feature : allFeatures) {
    // The test is whether a Boolean is stored, not whether it is true: a stored false must still
    // switch the feature off.
    if (auto stored = defaults.boolean(rawValue(feature))) {
      features.setOn(feature, *stored);
    }
  }
  return features;
}

void WindowFeatures::save(platform::UserDefaults& defaults) const {
  // Writes all six keys, those still at their default included.
  for (Feature feature : allFeatures) {
    defaults.set(rawValue(feature), isOn(feature));
  }
}

}  // namespace kivo
