#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The app search and bookmark search pages, as the window's registry lists them.
void addAppBookmarkPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
