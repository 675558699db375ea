#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kivo {

// The registry of Kivo's own pasteboard writes, so that the clipboard watcher can tell a change
// we made from another app's copy. Kept per pasteboard name, so that writes to one pasteboard
// never make a change of another look like ours.
class ClipboardOwnWrites final {
 public:
  enum class Check { own, inProgress, foreign };
  static constexpr std::size_t keptCounts = 16;

  struct State {
    std::map<std::string, std::vector<std::int64_t>, std::less<>> written;  // oldest first
    std::map<std::string, int, std::less<>> writing;                       // present while >= 1

    void recordWritten(std::int64_t changeCount, const std::string& name);
    void endWriting(const std::string& name);
    Check check(const std::string& name, std::int64_t changeCount) const;
  };

  static ClipboardOwnWrites& shared();

  // Takes the lock itself.
  void beginWriting(const std::string& name);
  // Runs `body` with the lock held.
  template <class Body>
  decltype(auto) withState(Body&& body) {
    std::lock_guard lock(mutex_);
    return body(state_);
  }

 private:
  std::mutex mutex_;
  State state_;
};

}  // namespace kivo
