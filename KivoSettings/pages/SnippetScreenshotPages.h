#pragma once

#include <vector>

#include "KivoSettings/controls/FeaturePage.h"

namespace kivo {

// The snippets and screenshots pages, added to the window's list.
void addSnippetScreenshotPages(std::vector<FeaturePageEntry>& list);

}  // namespace kivo
