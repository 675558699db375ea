#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "window-engine/EventTap.h"
#include "window-engine/GestureRecognizer.h"
#include "window-engine/TapThread.h"

namespace vrel {

// The engine's input side. It listens, never delaying an event, to every modifier change and,
// only while a gesture is armed, to pointer moves, on its own tap thread "dk.olvesk.vrel.tap";
// every outcome but none goes to the observer, every real pointer move also to `follow`.
class GestureEngine final {
 public:
  enum class StartError { tapRefused };

  GestureEngine(GestureBinding binding, double threshold, std::function<void(const Outcome&)> observer,
                std::function<void(Point)> follow);
  ~GestureEngine();
  GestureEngine(const GestureEngine&) = delete;
  GestureEngine& operator=(const GestureEngine&) = delete;

  // Makes both taps and starts the tap thread; once per engine.
  [[nodiscard]] std::expected<void, StartError> start();
  // Takes effect with the next event; never produces an outcome by itself.
  void setBinding(GestureBinding binding);
  void stop();

  std::int64_t moveTapTimeouts() const;
  std::int64_t moveTapUserInputs() const;
  // Whether the pointer tap is on (it is exactly while a gesture is armed).
  bool isMoveTapOn() const;
  bool isRunning() const { return tapThread_.hasRunLoop(); }
  // The binding the recognizer holds (for tests; read it while the engine is idle or stopped).
  const GestureBinding& binding() const { return state_->recognizer.binding; }

  struct State {
    GestureRecognizer recognizer;
    std::function<void(const Outcome&)> observer;
    std::function<void(Point)> follow;
    std::shared_ptr<EventTap> moveTap;
    State(GestureRecognizer r, std::function<void(const Outcome&)> o, std::function<void(Point)> f)
        : recognizer(std::move(r)), observer(std::move(o)), follow(std::move(f)) {}
    void onFlags(const InputEvent& event);
    void onMove(const InputEvent& event);
  };

 private:
  std::shared_ptr<State> state_;
  TapThread tapThread_{"dk.olvesk.vrel.tap"};
};

// Whether an event was posted by a program rather than made by the user. Programs that name
// themselves (this one included) carry their process id; the X server's test extension cannot
// tell who posted, and what it posts is also what remote desktops and assistive pointers send,
// so such events count as the user's.
inline bool isPostedByProcess(const InputEvent& event) { return event.sourcePid() > 0; }

}  // namespace vrel
