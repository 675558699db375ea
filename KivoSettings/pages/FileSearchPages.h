#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The file search page, as the window's registry lists it.
void addFileSearchPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
