#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The keep-awake, window switcher and web search pages, as the window's registry lists them.
void addAwakeSwitcherWebPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
