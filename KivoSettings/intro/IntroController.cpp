/*
 * Runs the intro from one time origin, start_, by scheduling steps at offsets from it. start()
 * builds the windows and books the drop, the finish and the music's fade; cancelling or closing a
 * window takes the same closing path early. finish() fades the windows, and endIfDone() waits
 * until both the windows and the music are over, in either order. Flags make each stage happen
 * once, because booked steps are not withdrawn and may still arrive after an interruption.
 */
#include "KivoSettings/intro/IntroController.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "KivoSettings/intro/IntroOrb.h"
#include "KivoSettings/intro/IntroScene.h"
#include "core/search/PanelLayout.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {
platform::Logger introLog() { return platform::Logger(logSubsystem(), "intro"); }
}  // namespace

IntroController::IntroController(Request channel, std::optional<IntroOutline> outline, bool animates,
                                 std::unique_ptr<IntroSound> music, std::function<void()> onFinished,
                                 Schedule schedule)
    : channel_(std::move(channel)), outline_(std::move(outline)), animates_(animates), music_(std::move(music)),
      schedule_(std::move(schedule)), onFinished_(std::move(onFinished)) {}

IntroController::~IntroController() {
  if (screenObserver_) platform::Application::shared().removeScreenParametersObserver(*screenObserver_);
}

IntroController::Schedule IntroController::defaultScheduler() {
  return [](double time, std::function<void()> action) {
    double delay = std::max(0.0, time - platform::mediaTime());
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay));
    platform::Dispatch::after(platform::mainQueue(), wait, std::move(action));
  };
}

// The closure shares ownership of the channel and keeps it alive as long as the closure exists. A
// null channel makes each request do nothing.
IntroController::Request IntroController::through(std::shared_ptr<SettingsChannel> channel) {
  return [channel = std::move(channel)](SettingsBridge::Message message) {
    if (channel) (void)channel->request(message);
  };
}

std::optional<platform::Rect> IntroController::cardOnScreen() const {
  for (const auto& w : windows_) {
    // Only the key window is given a scene, so the first one found is the one with the card.
    if (!w->scene) continue;
    return w->convertRectToScreen(w->scene->card());
  }
  return std::nullopt;
}

std::optional<IntroController::Row> IntroController::invitationRowOnScreen() const {
  auto card = cardOnScreen();
  if (!card || !outline_) return std::nullopt;
  auto row = outline_->wideFrame();
  if (!row) return std::nullopt;
  // The outline runs down from the card's top-left corner; the screen's y runs up.
  const auto& r = row->rect;
  // With the card's top at 800 and a row 60 down and 40 high, the row's lower edge is at 800 - 60
  // - 40 = 700.
  return Row{{card->minX() + r.x, card->maxY() - r.y - r.height, r.width, r.height}, row->radius};
}

void IntroController::later(double time, void (IntroController::*step)()) {
  std::weak_ptr<IntroController> weak = weak_from_this();
  schedule_(time, [weak, step] {
    if (auto self = weak.lock()) (self.get()->*step)();
  });
}

void IntroController::start(const std::vector<IntroScreen>& screens, std::size_t keyIndex, bool followsMouse) {
  if (!windows_.empty() || isFinishing_) return;
  if (screens.empty()) return;
  // Without animation or an outline the panel is still requested. There are no windows to fade, so
  // skip() reaches the end within this call.
  if (!animates_ || !outline_) {
    skip();
    return;
  }
  double now = platform::mediaTime();
  // The music's delay and the drawing's origin come from the same lead-in, which keeps sound and
  // picture together. start_ must be set before makeWindows(), which hands it to the scene.
  start_ = now + leadIn;
  if (music_) music_->play(std::max(0.0, start_ - now));
  std::size_t key = followsMouse ? IntroScreen::indexUnderMouse(IntroScreen::all()) : keyIndex;
  // The index under the mouse comes from a fresh list of screens, which may be longer than the one
  // passed in; the clamp keeps it within the windows made.
  key = std::min(key, screens.size() - 1);
  windows_ = makeWindows(screens, key);
  for (auto& w : windows_) {
    w->setAlpha(0);
    w->orderFront();
  }
  windows_[key]->makeKeyAndOrderFront();
  fadeWindows(1);
  std::weak_ptr<IntroController> weak = weak_from_this();
  screenObserver_ = platform::Application::shared().observeScreenParameters([weak] {
    if (auto self = weak.lock()) self->screensChanged();
  });
  // IntroOrb::uniforms() begins the orb's fade-out at the same notBeforeDrawn() value, so the real
  // panel is requested as the orb starts to go.
  double dropAt = start_ + outline_->notBeforeDrawn(drop);
  later(dropAt, &IntroController::dropNow);
  std::weak_ptr<IntroController> self = weak_from_this();
  schedule_(start_ + outline_->settledTime(drop), [self] {
    if (auto c = self.lock()) c->finish(false);
  });
  if (music_) {
    schedule_(start_ + drop, [self] {
      auto c = self.lock();
      // An interrupted finish has already begun a shorter fade, which this one must not replace.
      if (c && !c->isMusicOver_ && c->music_) c->music_->fade(0, musicFade);
    });
    // The music counts as over at 6.08 + 3.0 = 9.08 s, so the program can outlast its windows
    // while the sound dies away.
    later(start_ + drop + musicFade, &IntroController::musicOver);
  } else {
    isMusicOver_ = true;
  }
}

std::vector<std::shared_ptr<IntroWindow>> IntroController::makeWindows(const std::vector<IntroScreen>& screens,
                                                                      std::size_t key) {
  std::vector<std::shared_ptr<IntroWindow>> made;
  std::weak_ptr<IntroController> weak = weak_from_this();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const auto& screen = screens[i];
    auto window = std::make_shared<IntroWindow>(screen.frame, i == key);
    if (i == key && outline_) {
      auto [width, height] = outline_->cardSize();
      const auto& v = screen.visibleFrame;
      auto placed = PanelPlacement::frame({v.minX(), v.minY(), v.width(), v.height()}, width, height,
                                          PanelPlacement::launcherFraction);
      // The placement is in global coordinates and the scene draws in its window's own: on a
      // screen that begins at x 1440, a card placed at 1800 lies at 360.
      platform::Rect card{placed.x - screen.frame.minX(), placed.y - screen.frame.minY(), placed.width,
                          placed.height};
      auto scene = std::make_shared<IntroScene>(*outline_, card, start_, drop);
      scene->setWantsLayer(true);
      window->setContentView(scene);
      window->scene = scene;
      scene->install();
    }
    // Cancelling still asks for the panel, while closing a window ends the intro without asking
    // for it.
    window->onCancel = [weak] {
      if (auto self = weak.lock()) self->skip();
    };
    window->onClose = [weak] {
      if (auto self = weak.lock()) self->finish(true);
    };
    // Windows rebuilt after the drop must let clicks through as the first ones do, or they would
    // cover the real panel.
    window->setIgnoresMouseEvents(hasShownPanel_);
    made.push_back(std::move(window));
  }
  return made;
}

void IntroController::fadeWindows(double alpha) {
  // No windows means no animation to wait for, so a fade to 0 counts as done at once.
  if (windows_.empty()) {
    if (alpha == 0) {
      hasFadedOut_ = true;
      endIfDone();
    }
    return;
  }
  std::weak_ptr<IntroController> weak = weak_from_this();
  platform::Transaction::begin();
  // The same block serves the fade-in, where it does nothing. After the fade-out it reads windows_
  // afresh, so windows replaced in the meantime are not kept alive by it.
  platform::Transaction::setCompletionBlock([weak, alpha] {
    auto self = weak.lock();
    if (!self || alpha != 0) return;
    for (auto& w : self->windows_) {
      if (w->scene && w->scene->orb()) w->scene->orb()->stop();
      w->orderOut();
    }
    self->hasFadedOut_ = true;
    self->endIfDone();
  });
  for (auto& w : windows_) w->animateAlpha(alpha, fade, platform::TimingFunction::easeInEaseOut());
  platform::Transaction::commit();
}

// Also arrives when the intro was cut short before the drop. showPanel() then returns early, and
// neither the log line nor onDrop follows.
void IntroController::dropNow() {
  if (music_ && !isFinishing_) {
    introLog().notice(fmt::format("Panelet bedes frem {:.3f} s inde i introen, og sporet står ved {:.3f} s",
                                  platform::mediaTime() - start_, music_->currentTime()));
  }
  showPanel();
  if (!isFinishing_ && onDrop) onDrop();
}

void IntroController::showPanel() {
  if (hasShownPanel_ || isFinishing_) return;
  hasShownPanel_ = true;
  if (channel_) channel_(SettingsBridge::Message::showIntroPanel);
  for (auto& w : windows_) w->setIgnoresMouseEvents(true);
}

void IntroController::skip() {
  // The order matters: showPanel() does nothing once finish() has set isFinishing_.
  showPanel();
  finish(true);
}

void IntroController::finish(bool interrupted) {
  if (isFinishing_) return;
  isFinishing_ = true;
  if (channel_) channel_(SettingsBridge::Message::finishIntro);
  if (!interrupted && onTimelineEnd) onTimelineEnd();
  if (screenObserver_) {
    platform::Application::shared().removeScreenParametersObserver(*screenObserver_);
    screenObserver_.reset();
  }
  // A timeline that ran out lets the long music fade go on, while an interruption shortens it to
  // the windows' 0.25 s. The flag is set before fadeWindows(), which may end the intro at once
  // when there are no windows.
  if (interrupted) {
    if (music_) music_->fade(0, fade);
    isMusicOver_ = true;
  }
  fadeWindows(0);
}

void IntroController::musicOver() {
  isMusicOver_ = true;
  endIfDone();
}

void IntroController::endIfDone() {
  // Called from the end of the fade and the end of the music; whichever comes last gets through,
  // and hasEnded_ stops a late musicOver() from ending twice.
  if (!hasFadedOut_ || !isMusicOver_ || hasEnded_) return;
  hasEnded_ = true;
  // If the panel was never requested, neither closing message is sent. staysAfterIntro is asked
  // only now, so its answer may change while the intro runs.
  if (hasShownPanel_ && channel_) {
    channel_(staysAfterIntro && staysAfterIntro() ? SettingsBridge::Message::introHelperStepsBack
                                                  : SettingsBridge::Message::introHelperQuits);
  }
  if (onFinished_) onFinished_();
}

void IntroController::screensChanged() {
  if (isFinishing_) return;
  auto screens = IntroScreen::all();
  if (screens.empty()) return;
  for (auto& w : windows_) {
    if (w->scene && w->scene->orb()) w->scene->orb()->stop();
    w->orderOut();
  }
  std::size_t key = std::min(screens.size() - 1, IntroScreen::indexUnderMouse(screens));
  // The new scene gets the old start_, so the drawing goes on from the present moment. The windows
  // appear at full alpha, without a second fade-in.
  windows_ = makeWindows(screens, key);
  for (auto& w : windows_) {
    w->setAlpha(1);
    w->orderFront();
  }
  // Once the panel has been requested, taking the keyboard focus back would draw it away from that
  // panel.
  if (!hasShownPanel_) windows_[key]->makeKeyAndOrderFront();
}

}  // namespace kivo
