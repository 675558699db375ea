/*
 * Turns modifier changes and pointer moves into gesture outcomes. Two listening taps share one tap
 * thread: the flags tap is on from the start and feeds the recognizer, whose arm and disarm
 * outcomes switch the pointer tap on and off. Recognizer, callbacks and pointer tap sit in a
 * shared State that the tap listeners reach only through weak pointers.
 */
#include "window-engine/GestureEngine.h"

#include "window-engine/Log.h"

namespace vrel {

using platform::InputEventType::flagsChanged;
using platform::InputEventType::mouseMoved;

GestureEngine::GestureEngine(GestureBinding binding, double threshold, std::function<void(const Outcome&)> observer,
                             std::function<void(Point)> follow)
    : state_(std::make_shared<State>(GestureRecognizer(std::move(binding), threshold), std::move(observer),
                                     std::move(follow))) {}

GestureEngine::~GestureEngine() { stop(); }

void GestureEngine::State::onFlags(const InputEvent& event) {
  Modifier modifiers = Modifier::fromFlags(event.flags);
  // Nanoseconds to seconds, the unit of the binding's retap interval: 1'500'000'000 becomes 1.5.
  double time = static_cast<double>(event.timestamp) / 1'000'000'000.0;
  Outcome outcome = recognizer.update(modifiers, event.location, time);
  if (isNone(outcome)) return;
  // The pointer tap is on before the arm reaches the observer, and only while armed.
  if (std::holds_alternative<GestureRecognizer::Arm>(outcome)) {
    if (moveTap && !moveTap->isWanted()) moveTap->setEnabled(true);
  } else if (std::holds_alternative<GestureRecognizer::Disarm>(outcome)) {
    if (moveTap && moveTap->isWanted()) moveTap->setEnabled(false);
  }
  Log::keys(modifiers, outcome);
  if (observer) observer(outcome);
}

void GestureEngine::State::onMove(const InputEvent& event) {
  // Moves that carry a program's process id stop here, so they reach neither follow nor the
  // recognizer.
  if (isPostedByProcess(event)) return;
  // Called before the recognizer and for every remaining move, even one that yields no outcome.
  if (follow) follow(event.location);
  Outcome outcome = recognizer.move(event.location);
  if (isNone(outcome)) return;
  if (observer) observer(outcome);
}

std::expected<void, GestureEngine::StartError> GestureEngine::start() {
  // State keeps the pointer tap, whose listener would keep State in turn if this pointer were
  // strong.
  std::weak_ptr<State> weak = state_;
  std::shared_ptr<EventTap> moveTap = EventTap::listenOnly({mouseMoved}, false, [weak](std::uint32_t, const InputEvent& e) {
    if (auto s = weak.lock()) s->onMove(e);
  });
  std::shared_ptr<EventTap> flagsTap = EventTap::listenOnly({flagsChanged}, true, [weak](std::uint32_t, const InputEvent& e) {
    if (auto s = weak.lock()) s->onFlags(e);
  });
  // One tap without the other is no use; the one that was made is released on return and State
  // stays unchanged.
  if (!moveTap || !flagsTap) return std::unexpected(StartError::tapRefused);
  // Must be set before the thread starts, because onFlags reads it there to switch the pointer
  // tap.
  state_->moveTap = moveTap;
  tapThread_.start({moveTap, flagsTap});
  return {};
}

void GestureEngine::setBinding(GestureBinding binding) {
  std::weak_ptr<State> weak = state_;
  auto apply = [weak, b = std::move(binding)]() mutable {
    if (auto s = weak.lock()) s->recognizer.binding = std::move(b);
  };
  // The recognizer belongs to the tap thread while it runs; idle, nothing else touches it.
  if (!tapThread_.perform(apply)) apply();
}

void GestureEngine::stop() {
  // The thread goes first, since its handlers use the pointer tap that is released next.
  tapThread_.stop();
  state_->moveTap.reset();
}

// The count lives in the tap, so it reads zero before start and again after stop.
std::int64_t GestureEngine::moveTapTimeouts() const { return state_->moveTap ? state_->moveTap->timeoutCount() : 0; }
std::int64_t GestureEngine::moveTapUserInputs() const {
  return state_->moveTap ? state_->moveTap->userInputCount() : 0;
}
bool GestureEngine::isMoveTapOn() const { return state_->moveTap && state_->moveTap->isWanted(); }

}  // namespace vrel
