/*
 * Passes posted events through a list of taps and records those that get past. A tap's handle owns
 * its TapState and the list holds it weakly, so dropping the handle takes the tap out. post()
 * copies the live taps under the mutex, then calls their callbacks without it through
 * callOnLoop(), which hops to the tap's run loop and waits for the answer. A tap gets no calls
 * until addSource() has given it a loop.
 */
#include "platform/system/SimulatedEventTapCenter.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace platform {

// The option, mask and callback are set before the state enters the list and do not change after,
// so they are read without a lock. The atomics can change while another thread is posting.
struct SimulatedEventTapCenter::TapState {
  EventTapOption option;
  std::uint64_t mask;
  EventTap::Callback callback;
  std::atomic<bool> enabled{true};
  std::atomic<bool> valid{true};
  std::atomic<RunLoop*> loop{nullptr};
  std::atomic<bool> holdsKeyboard{false};
};

namespace {

using TapState = SimulatedEventTapCenter::TapState;

class SimulatedEventTap final : public EventTap {
 public:
  explicit SimulatedEventTap(std::shared_ptr<TapState> state) : state_(std::move(state)) {}
  ~SimulatedEventTap() override { invalidate(); }

  void setEnabled(bool enabled) override {
    if (state_->valid) state_->enabled = enabled;
  }
  bool isEnabled() const override { return state_->valid && state_->enabled; }
  void addSource(RunLoop& loop) override { state_->loop = &loop; }
  // Final: nothing sets valid back to true, and setEnabled() ignores an invalid tap. The
  // destructor calls this because post() may still hold the state.
  void invalidate() override {
    state_->valid = false;
    state_->enabled = false;
    state_->holdsKeyboard = false;
  }
  bool isValid() const override { return state_->valid; }
  void holdKeyboard(bool hold) override { state_->holdsKeyboard = hold && state_->valid; }

  const std::shared_ptr<TapState>& state() const { return state_; }

 private:
  std::shared_ptr<TapState> state_;
};

// Runs the tap's callback on its loop and waits for the answer. A callback that keeps the
// answer back past the platform's limit lets the event through, as the system does.
bool callOnLoop(const std::shared_ptr<TapState>& tap, std::uint32_t type, const InputEvent& event) {
  RunLoop* loop = tap->loop;
  if (!loop) return true;
  // Waiting here for a posted task would block the very loop that has to run it.
  if (loop->isCurrent()) return tap->callback(type, event);
  // Shared with the task because the wait can end after two seconds; the task may still run later
  // and needs a live promise to answer.
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  loop->post([tap, type, event, answer] { answer->set_value(tap->callback(type, event)); });
  if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return true;
  return future.get();
}

}  // namespace

std::unique_ptr<EventTap> SimulatedEventTapCenter::createTap(EventTapOption option, std::uint64_t mask,
                                                             std::vector<EventTapChord>,
                                                             EventTap::Callback callback) {
  if (refused_ || !callback) return nullptr;
  auto state = std::make_shared<TapState>();
  state->option = option;
  state->mask = mask;
  state->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  taps_.insert(taps_.begin(), state);
  return std::make_unique<SimulatedEventTap>(std::move(state));
}

std::uint64_t SimulatedEventTapCenter::currentModifierFlags() {
  std::lock_guard lock(mutex_);
  return flags_;
}

InputEvent SimulatedEventTapCenter::currentState() {
  std::lock_guard lock(mutex_);
  InputEvent state;
  state.flags = flags_;
  state.location = mouse_;
  return state;
}

void SimulatedEventTapCenter::setModifierFlags(std::uint64_t flags) {
  std::lock_guard lock(mutex_);
  flags_ = flags;
}

void SimulatedEventTapCenter::setMouseLocation(Point location) {
  std::lock_guard lock(mutex_);
  mouse_ = location;
}

bool SimulatedEventTapCenter::post(const InputEvent& event) {
  std::vector<std::shared_ptr<TapState>> taps;
  {
    std::lock_guard lock(mutex_);
    // One lock per tap: a tap that goes between a check and a second lock would be read through null.
    std::erase_if(taps_, [](const std::weak_ptr<TapState>& t) {
      auto held = t.lock();
      return !held || !held->valid;
    });
    // A tap can die after the sweep above, so lock() may give null here; the loop below tests for
    // it.
    for (const auto& weak : taps_) taps.push_back(weak.lock());
    // What the hardware does moves the session's state before anyone sees the event.
    if (event.type == InputEventType::flagsChanged) flags_ = event.flags;
    if (event.type != InputEventType::keyDown && event.type != InputEventType::keyUp &&
        event.type != InputEventType::flagsChanged) {
      mouse_ = event.location;
    }
  }
  for (const auto& tap : taps) {
    // Read afresh for each tap, so one that an earlier callback disabled or invalidated is skipped
    // for this same event.
    if (!tap || !tap->valid || !tap->enabled || !(tap->mask & InputEventType::maskBit(event.type))) continue;
    bool passes = callOnLoop(tap, event.type, event);
    // A false from a tap that is not filtering changes nothing. A swallowed event skips the older
    // taps and the delivered list, yet the flags or mouse position set above stay moved.
    if (tap->option == EventTapOption::filtering && !passes) return false;
  }
  // A held keyboard's keys reach no program.
  bool isKey = event.type == InputEventType::keyDown || event.type == InputEventType::keyUp ||
               event.type == InputEventType::flagsChanged;
  // Tested after the callbacks, so taps still see the keys, and a hold that one of them starts
  // already counts for this event.
  if (isKey && std::ranges::any_of(taps, [](const auto& tap) { return tap && tap->valid && tap->holdsKeyboard; })) {
    return false;
  }
  std::lock_guard lock(mutex_);
  delivered_.push_back(event);
  return true;
}

void SimulatedEventTapCenter::disableBySystem(EventTap& tap, bool byTimeout) {
  auto* simulated = dynamic_cast<SimulatedEventTap*>(&tap);
  if (!simulated || !simulated->isValid()) return;
  const auto& state = simulated->state();
  // Switched off before the notice goes out, so a callback that responds by enabling the tap again
  // has the last word.
  state->enabled = false;
  InputEvent notice;
  notice.type = byTimeout ? InputEventType::tapDisabledByTimeout : InputEventType::tapDisabledByUserInput;
  callOnLoop(state, notice.type, notice);
}

std::vector<InputEvent> SimulatedEventTapCenter::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void SimulatedEventTapCenter::clearDelivered() {
  std::lock_guard lock(mutex_);
  delivered_.clear();
}

std::size_t SimulatedEventTapCenter::liveTapCount() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& weak : taps_) {
    if (auto tap = weak.lock(); tap && tap->valid) ++count;
  }
  return count;
}

}  // namespace platform
