/*
 * Converts the segment to and from its stored name, so that load hands back what save wrote.
 */
#include "core/settings/FeaturesSegment.h"

namespace kivo::FeaturesSegments {

std::string_view rawValue(FeaturesSegment segment) {
  // Anything but search is named "utility", so a third segment would need its own branch here and
  // in fromRawValue.
  return segment == FeaturesSegment::search ? "search" : "utility";
}

std::optional<FeaturesSegment> fromRawValue(std::string_view raw) {
  if (raw == "search") {
    return FeaturesSegment::search;
  }
  if (raw == "utility") {
    return FeaturesSegment::utility;
  }
  return std::nullopt;
}

std::optional<FeaturesSegment> load(const platform::UserDefaults& defaults) {
  auto stored = defaults.string(defaultsKey);
  return stored ? fromRawValue(*stored) : std::nullopt;
}

void save(platform::UserDefaults& defaults, FeaturesSegment segment) {
  defaults.set(defaultsKey, std::string(rawValue(segment)));
}

}  // namespace kivo::FeaturesSegments
