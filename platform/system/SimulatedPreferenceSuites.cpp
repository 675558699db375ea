/*
 * Hands out in-memory preference domains by name, creating each at its first opening.
 */
#include "platform/system/SimulatedPreferenceSuites.h"

namespace platform {

std::shared_ptr<UserDefaults> SimulatedPreferenceSuites::open(std::string_view suiteName) {
  // Refusal is checked first, so a refused name keeps its stored domain and gets it back after
  // allow.
  if (suiteName.empty() || refused_.contains(suiteName)) return nullptr;
  auto found = suites_.find(suiteName);
  if (found == suites_.end()) found = suites_.emplace(std::string(suiteName), makeMemoryDefaults()).first;
  return found->second;
}

std::unique_ptr<PreferenceSuites> PreferenceSuites::makeSimulated() { return std::make_unique<SimulatedPreferenceSuites>(); }

}  // namespace platform
