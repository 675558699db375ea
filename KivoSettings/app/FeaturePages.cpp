#include "KivoSettings/app/FeaturePage.h"
#include "KivoSettings/pages/SearchUtilityPages.h"
#include "KivoSettings/pages/WindowFocusPages.h"

namespace kivo {

// Each feature page adds one entry here (pages/ holds the pages themselves).
std::vector<FeaturePageSpec>& featurePageSpecs() {
  static std::vector<FeaturePageSpec> specs = [] {
    std::vector<FeaturePageSpec> all;
    addSearchUtilityPages(all);
    addWindowFocusPages(all);
    return all;
  }();
  return specs;
}

const FeaturePageSpec* featurePageSpec(KivoModule module) {
  for (const auto& spec : featurePageSpecs()) {
    if (spec.module == module) return &spec;
  }
  return nullptr;
}

}  // namespace kivo
