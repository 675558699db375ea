#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The night light's page, added to the window's list.
void addNightLightPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
