#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "core/settings/KivoModule.h"

namespace kivo {

// The window's list of feature pages, gathered from every page of pages/: only the program's
// top knows them all, so the pages and their controls never include it.
// The pages the window can open, one per feature that has one. A page not listed here has a
// row button that opens nothing. Tests add pages of their own for their duration.
std::vector<FeaturePageEntry>& featurePageEntries();
const FeaturePageEntry* featurePageEntry(KivoModule module);

}  // namespace kivo
