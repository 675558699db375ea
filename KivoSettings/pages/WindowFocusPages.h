#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The pages of the window features, focus, screenshots, night light, snippets, web search and
// statistics, added to the window's list.
void addWindowFocusPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
