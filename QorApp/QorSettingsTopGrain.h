#pragma once

#include <cstdint>

namespace qor {

// A program's choice of grain for the settings chrome and the tab bar's pill, per appearance.
struct QorSettingsTopGrain {
  struct Layer {
    double alpha = 0;  // the grain strength
    std::int64_t passes = 0;
    friend bool operator==(const Layer&, const Layer&) = default;
  };

  Layer chromeLight;
  Layer chromeDark;
  Layer pillLight;
  Layer pillDark;

  friend bool operator==(const QorSettingsTopGrain&, const QorSettingsTopGrain&) = default;
};

}  // namespace qor
