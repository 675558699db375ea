/*
 * Builds the list of feature pages once, on first use, and finds a page by its module with a
 * linear scan. Both functions work on the same static vector, which callers can change.
 */
#include "KivoSettings/app/FeaturePages.h"

#include "KivoSettings/pages/AppBookmarkPages.h"
#include "KivoSettings/pages/AwakeSwitcherWebPages.h"
#include "KivoSettings/pages/FileSearchPages.h"
#include "KivoSettings/pages/NightLightPages.h"
#include "KivoSettings/pages/SearchUtilityPages.h"
#include "KivoSettings/pages/SnippetScreenshotPages.h"
#include "KivoSettings/pages/WindowFocusPages.h"

namespace kivo {

// Each feature page adds one entry here (pages/ holds the pages themselves).
std::vector<FeaturePageEntry>& featurePageEntries() {
  static std::vector<FeaturePageEntry> pageEntries = [] {
    std::vector<FeaturePageEntry> all;
    addSearchUtilityPages(all);
    addWindowFocusPages(all);
    addAppBookmarkPages(all);
    addAwakeSwitcherWebPages(all);
    addNightLightPages(all);
    addFileSearchPages(all);
    addSnippetScreenshotPages(all);
    return all;
  }();
  return pageEntries;
}

// Gives the first entry for the module, or null when none is listed. The pointer leads into the
// shared vector, so adding entries can invalidate it.
const FeaturePageEntry* featurePageEntry(KivoModule module) {
  for (const auto& pageEntry : featurePageEntries()) {
    if (pageEntry.module == module) return &pageEntry;
  }
  return nullptr;
}

}  // namespace kivo
