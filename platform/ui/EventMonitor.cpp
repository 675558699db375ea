/*
 * Keeps the monitors in one list in the order they were added and offers each event from the
 * newest to the oldest until one takes it.
 */
#include "platform/ui/EventMonitor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform::EventMonitor {

namespace {
struct Entry {
  Token token;
  Handler handler;
};
std::vector<Entry>& monitors() {
  static std::vector<Entry> all;
  return all;
}
// Not set back by reset(), so an old token can't remove a later monitor.
Token nextToken = 1;
}  // namespace

Token addLocalMonitor(Handler handler) {
  Token token = nextToken++;
  monitors().push_back({token, std::move(handler)});
  return token;
}

void removeMonitor(Token token) {
  std::erase_if(monitors(), [token](const Entry& e) { return e.token == token; });
}

bool windowWillSendEvent(Window& window, const Event& event) {
  // A copy: a monitor may remove itself or add another while it runs.
  auto current = monitors();
  for (auto it = current.rbegin(); it != current.rend(); ++it) {
    // Looks in the live list, so a monitor removed by an earlier one in this pass is not called.
    bool stillThere = std::any_of(monitors().begin(), monitors().end(), [&](const Entry& e) { return e.token == it->token; });
    if (stillThere && it->handler(window, event)) return true;
  }
  return false;
}

void reset() { monitors().clear(); }

}  // namespace platform::EventMonitor
