#include "platform/ui/FrameScheduler.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform::FrameScheduler {

namespace {
struct State {
  RunLoop* loop = nullptr;  // the loop the pending tick waits on
  RunLoop::TimerId timer = 0;
  double lastTick = -1;
  bool ticking = false;
};
State& state() {
  static State s;
  return s;
}

double refreshInterval() {
  auto screen = Screen::main();
  double rate = screen && screen->maximumFramesPerSecond > 0 ? screen->maximumFramesPerSecond : 60;
  return 1.0 / rate;
}
}  // namespace

void animationsDidStart() {
  auto& s = state();
  if (s.ticking) return;
  s.ticking = true;
  double now = mediaTime();
  double due = s.lastTick < 0 ? now : std::max(now, s.lastTick + refreshInterval());
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due - now));
  s.loop = &mainQueue();
  s.timer = s.loop->after(delay, [] {
    auto& st = state();
    st.ticking = false;
    st.timer = 0;
    tick();
  });
}

void tick() {
  auto& s = state();
  s.lastTick = mediaTime();
  // Windows with moving layers are found before the step, so that an animation's last frame
  // (drawn with the model values once it has ended) is drawn too.
  std::vector<Window*> moving;
  for (auto* w : Application::shared().windows()) {
    if (w->isVisible() && w->isAttachedToDisplay() && w->hasRunningLayerAnimations()) moving.push_back(w);
  }
  AnimationDriver::advanceAnimations();
  for (auto* w : moving) {
    if (Application::shared().hasWindow(w)) w->layersDidAnimate();
  }
  if (AnimationDriver::hasRunningAnimations()) animationsDidStart();
}

bool isTicking() { return state().ticking; }

void reset() {
  auto& s = state();
  if (s.ticking && s.loop && s.loop == &mainQueue()) s.loop->cancel(s.timer);
  s = State{};
}

}  // namespace platform::FrameScheduler
