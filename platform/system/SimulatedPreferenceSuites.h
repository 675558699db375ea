#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/system/PreferenceSuites.h"

namespace platform {

// Suites in memory, as a test sets them up: each name opens the same domain until the
// simulation ends, and a refused name opens none.
class SimulatedPreferenceSuites final : public PreferenceSuites {
 public:
  std::shared_ptr<UserDefaults> open(std::string_view suiteName) override;
  void refuse(std::string suiteName) { refused_.insert(std::move(suiteName)); }
  void allow(const std::string& suiteName) { refused_.erase(suiteName); }

 private:
  std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites_;
  std::set<std::string, std::less<>> refused_;
};

}  // namespace platform
