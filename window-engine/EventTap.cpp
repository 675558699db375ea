/*
 * Wraps a platform event tap so that it recovers when the system switches it off. Both factories
 * go through make, which ties the platform tap's callback to a shared State holding the handler,
 * the wanted flag and the counters. Ordinary events go on to the handler; notices of a switch-off
 * are dealt with in the callback itself. setEnabled records the wish first, since the callback
 * reads it to decide whether to switch on again.
 */
#include "window-engine/EventTap.h"

#include "platform/system/SystemPlatform.h"

namespace vrel {

using platform::InputEventType::tapDisabledByTimeout;
using platform::InputEventType::tapDisabledByUserInput;

struct EventTap::State {
  Handler handler;
  std::atomic<std::int64_t> timeout{0};
  std::atomic<std::int64_t> userInput{0};
  std::atomic<bool> wanted{false};
  // Set once the tap exists; the platform tap's own callback only reaches it through here.
  std::unique_ptr<platform::EventTap> port;
};

std::uint64_t EventTap::mask(const std::vector<std::uint32_t>& types) {
  std::uint64_t m = 0;
  for (auto t : types) m |= platform::InputEventType::maskBit(t);
  return m;
}

std::unique_ptr<EventTap> EventTap::make(platform::EventTapOption option, const std::vector<std::uint32_t>& types,
                                         bool enabled, Handler handler, std::vector<platform::EventTapChord> chords) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  state->wanted.store(enabled, std::memory_order_relaxed);
  // State owns the platform tap, which holds this callback; a strong pointer here would form a
  // cycle and neither would be freed.
  std::weak_ptr<State> weak = state;
  auto callback = [weak](std::uint32_t type, const InputEvent& event) -> bool {
    auto s = weak.lock();
    // State is already gone, so the event gets the same answer that listen-only taps give.
    if (!s) return true;
    if (type == tapDisabledByTimeout || type == tapDisabledByUserInput) {
      // A switch-off that agrees with the owner's wish is neither counted nor undone.
      if (!s->wanted.load(std::memory_order_relaxed)) return true;
      (type == tapDisabledByTimeout ? s->timeout : s->userInput).fetch_add(1);
      // The port is empty until make has stored it, so a notice that early is counted only.
      if (s->port) s->port->setEnabled(true);
      return true;
    }
    return s->handler(type, event);
  };
  auto& center = platform::SystemPlatform::get<platform::EventTapCenter>();
  auto port = center.createTap(option, mask(types), std::move(chords), std::move(callback));
  // A refused tap becomes a null result, so from here on every EventTap that exists has a port,
  // and the methods below use it unchecked.
  if (!port) return nullptr;
  port->setEnabled(enabled);
  state->port = std::move(port);
  return std::unique_ptr<EventTap>(new EventTap(std::move(state)));
}

std::unique_ptr<EventTap> EventTap::listenOnly(const std::vector<std::uint32_t>& types, bool enabled,
                                               Listener handler) {
  return make(platform::EventTapOption::listenOnly, types, enabled,
              [h = std::move(handler)](std::uint32_t type, const InputEvent& event) {
                h(type, event);
                // A listener has no say over the event, so its answer is fixed to true.
                return true;
              },
              {});
}

std::unique_ptr<EventTap> EventTap::filtering(const std::vector<std::uint32_t>& types, bool enabled, Handler handler,
                                              std::vector<platform::EventTapChord> chords) {
  return make(platform::EventTapOption::filtering, types, enabled, std::move(handler), std::move(chords));
}

EventTap::~EventTap() { invalidate(); }

void EventTap::setEnabled(bool enabled) {
  // Compares with the wish, not with the system's state: asking again for on does not revive a tap
  // the system switched off; the callback does that.
  if (state_->wanted.load(std::memory_order_relaxed) == enabled) return;
  state_->wanted.store(enabled, std::memory_order_relaxed);
  state_->port->setEnabled(enabled);
}

bool EventTap::isWanted() const { return state_->wanted.load(std::memory_order_relaxed); }
void EventTap::addSource(platform::RunLoop& loop) { state_->port->addSource(loop); }
void EventTap::invalidate() {
  // An owner may invalidate before the destructor does so again; the check makes the second call
  // do nothing.
  if (state_->port->isValid()) state_->port->invalidate();
}
bool EventTap::isValid() const { return state_->port->isValid(); }
std::int64_t EventTap::timeoutCount() const { return state_->timeout.load(); }
std::int64_t EventTap::userInputCount() const { return state_->userInput.load(); }
platform::EventTap& EventTap::platformTap() { return *state_->port; }

}  // namespace vrel
