#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The pages of the search, file, clipboard and utility features, as the window's registry lists them.
void addSearchUtilityPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
