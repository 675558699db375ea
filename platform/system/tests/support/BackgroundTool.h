#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::testing {

// An outside program that keeps running while the test goes on (xclip serving what it copied),
// against a test's own display; it is ended with the object.
class BackgroundTool final {
 public:
  BackgroundTool(const std::string& displayName, const std::vector<std::string>& arguments);
  ~BackgroundTool();
  BackgroundTool(const BackgroundTool&) = delete;
  BackgroundTool& operator=(const BackgroundTool&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace platform::testing
