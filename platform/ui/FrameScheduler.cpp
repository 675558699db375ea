#include "platform/ui/FrameScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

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
  double due = 0;  // when the pending tick runs
};
State& state() {
  static State s;
  return s;
}

// The main screen's refresh, looked up again at most once a second: asking the display for
// its screens costs more than a caret's step does.
double refreshInterval() {
  static double interval = 1.0 / 60, lookedUp = -INFINITY;
  double now = mediaTime();
  if (now - lookedUp >= 1.0 || now < lookedUp) {
    lookedUp = now;
    auto screen = Screen::main();
    double rate = screen && screen->maximumFramesPerSecond > 0 ? screen->maximumFramesPerSecond : 60;
    interval = 1.0 / rate;
  }
  return interval;
}

// Asks for a tick at media time `at`, though not sooner than a refresh after the last one; a
// tick already on its way at that time or sooner stands.
void tickAt(double at) {
  auto& s = state();
  double now = mediaTime();
  double due = std::max(now, at);
  if (s.lastTick >= 0) due = std::max(due, s.lastTick + refreshInterval());
  if (s.ticking) {
    if (s.due <= due) return;
    if (s.loop) s.loop->cancel(s.timer);
  }
  s.ticking = true;
  s.due = due;
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due - now));
  s.loop = &mainQueue();
  s.timer = s.loop->after(delay, [] {
    auto& st = state();
    st.ticking = false;
    st.timer = 0;
    tick();
  });
}
}  // namespace

void animationsDidStart() { tickAt(mediaTime()); }

void tick() {
  auto& s = state();
  s.lastTick = mediaTime();
  // Windows with moving layers are found before the step, so that an animation's last frame
  // (drawn with the model values once it has ended) is drawn too.
  // Only what the moving layers covered, before the step and after it, is drawn again.
  // A window where only fades move, as at its last frame, steps them alone: a caret blinking in
  // an open panel is woken often, and each of its steps should cost its few pixels.
  std::vector<std::pair<Window*, std::optional<std::vector<Rect>>>> moving;
  static std::vector<Window*> fading;
  fading.clear();
  for (auto* w : Application::shared().windows()) {
    if (w->canStepFadesAlone()) {
      fading.push_back(w);
    } else if (w->isVisible() && w->isAttachedToDisplay() && w->hasRunningLayerAnimations()) {
      moving.emplace_back(w, w->animatedAreas());
    }
  }
  AnimationDriver::advanceAnimations();
  for (auto& [w, before] : moving) {
    if (Application::shared().hasWindow(w)) w->layersDidAnimate(before);
  }
  // A fade that ended or changed in the step is drawn the usual way, from where it was.
  for (std::size_t i = 0; i < fading.size(); ++i) {
    Window* w = fading[i];
    if (Application::shared().hasWindow(w) && !w->stepFadesAlone()) w->layersDidAnimate(std::vector<Rect>{});
  }
  // An animation that holds still between steps (a blink) is woken at its next step, not at
  // every refresh; the small slack lands the tick just past the step rather than just before.
  if (AnimationDriver::hasRunningAnimations()) {
    double now = mediaTime();
    double next = AnimationDriver::nextStepTime(now);
    if (std::isfinite(next)) tickAt(next > now ? next + 1e-4 : now);
  }
}

bool isTicking() { return state().ticking; }

void reset() {
  auto& s = state();
  if (s.ticking && s.loop && s.loop == &mainQueue()) s.loop->cancel(s.timer);
  s = State{};
}

}  // namespace platform::FrameScheduler
