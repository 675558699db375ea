#include "platform/system/PreferenceSuites.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/Folders.h"

namespace platform {

namespace {

// A suite name becomes a file name: one that could name another folder, or none, is no domain.
bool isDomainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.size() < 200;
}

class FilePreferenceSuites final : public PreferenceSuites {
 public:
  explicit FilePreferenceSuites(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::shared_ptr<UserDefaults> open(std::string_view suiteName) override {
    if (!isDomainName(suiteName)) return nullptr;
    std::lock_guard lock(mutex_);
    // One domain per file, so that two openings never write over each other's changes.
    auto found = suites_.find(suiteName);
    if (found != suites_.end()) return found->second;
    std::shared_ptr<UserDefaults> domain = makeFileDefaults(std::string(suiteName), folder_);
    suites_.emplace(std::string(suiteName), domain);
    return domain;
  }

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites_;
};

}  // namespace

std::unique_ptr<PreferenceSuites> PreferenceSuites::makeReal(X11Connection&) {
  return std::make_unique<FilePreferenceSuites>(Folders::configHome());
}

std::unique_ptr<PreferenceSuites> PreferenceSuites::makeFiles(std::filesystem::path folder) {
  return std::make_unique<FilePreferenceSuites>(std::move(folder));
}

}  // namespace platform
