#include "KivoSettings/app/FeaturePage.h"

namespace kivo {

// Each feature page adds one entry here (pages/ holds the pages themselves).
std::vector<FeaturePageSpec>& featurePageSpecs() {
  static std::vector<FeaturePageSpec> specs = {};
  return specs;
}

const FeaturePageSpec* featurePageSpec(KivoModule module) {
  for (const auto& spec : featurePageSpecs()) {
    if (spec.module == module) return &spec;
  }
  return nullptr;
}

}  // namespace kivo
