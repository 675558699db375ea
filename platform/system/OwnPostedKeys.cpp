#include "platform/system/OwnPostedKeys.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

namespace platform::OwnPostedKeys {

namespace {

using Clock = std::chrono::steady_clock;
// The server hands a posted key back within milliseconds; one still waiting after this was
// swallowed (by a grab of another program, a server that went away).
constexpr std::chrono::seconds forgottenAfter{2};

struct Posted {
  std::uint8_t keycode;
  bool press;
  Clock::time_point at;
};

struct Registry {
  std::mutex mutex;
  std::deque<Posted> keys;
};

Registry& registry() {
  static Registry shared;
  return shared;
}

void forgetOld(std::deque<Posted>& keys, Clock::time_point now) {
  while (!keys.empty() && now - keys.front().at > forgottenAfter) keys.pop_front();
}

}  // namespace

void willPost(std::uint8_t keycode, bool press) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto now = Clock::now();
  forgetOld(r.keys, now);
  r.keys.push_back({keycode, press, now});
}

bool take(std::uint8_t keycode, bool press) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  forgetOld(r.keys, Clock::now());
  auto found = std::ranges::find_if(r.keys, [&](const Posted& p) { return p.keycode == keycode && p.press == press; });
  if (found == r.keys.end()) return false;
  r.keys.erase(found);
  return true;
}

}  // namespace platform::OwnPostedKeys
