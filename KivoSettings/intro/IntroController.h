#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KivoSettings/client/SettingsChannel.h"
#include "KivoSettings/intro/IntroScreen.h"
#include "KivoSettings/intro/IntroSound.h"
#include "KivoSettings/intro/IntroWindow.h"
#include "core/models/IntroOutline.h"
#include "core/settings/SettingsBridge.h"
#include "platform/ui/Application.h"

namespace kivo {

// The intro's timeline: transparent windows on every screen, the drawing and the orb on the
// screen under the mouse, the music, and at the drop (6.08 s in) the request that Kivo show its
// real panel where the drawing stood; then the windows fade and the program quits or steps back.
// All times are media times. Main thread only; every closure it hands out holds it weakly.
class IntroController final : public std::enable_shared_from_this<IntroController> {
 public:
  // Sends one of the intro's messages with an empty request; the reply is not used.
  using Request = std::function<void(SettingsBridge::Message)>;
  // Runs an action at a media time.
  using Schedule = std::function<void(double time, std::function<void()> action)>;

  static constexpr double drop = 6.08;
  static constexpr double fade = 0.25;
  static constexpr double musicFade = 3.0;
  static constexpr double leadIn = 0.1;

  IntroController(Request channel, std::optional<IntroOutline> outline, bool animates,
                  std::unique_ptr<IntroSound> music, std::function<void()> onFinished,
                  Schedule schedule = defaultScheduler());
  ~IntroController();

  // One-shot timers on the main queue at the media time asked for (at once when it is past).
  static Schedule defaultScheduler();
  // The channel's request with an empty request, its reply dropped.
  static Request through(std::shared_ptr<SettingsChannel> channel);

  std::function<void()> onDrop;
  std::function<void()> onTimelineEnd;
  std::function<bool()> staysAfterIntro = [] { return false; };

  void start(const std::vector<IntroScreen>& screens, std::size_t keyIndex, bool followsMouse);
  void finish(bool interrupted);
  // The screens changed while the intro runs.
  void screensChanged();

  const std::vector<std::shared_ptr<IntroWindow>>& windows() const { return windows_; }
  double startTime() const { return start_; }
  bool isFinishing() const { return isFinishing_; }
  bool hasShownPanel() const { return hasShownPanel_; }
  bool hasFadedOut() const { return hasFadedOut_; }
  bool isMusicOver() const { return isMusicOver_; }
  bool hasEnded() const { return hasEnded_; }
  const std::optional<IntroOutline>& outline() const { return outline_; }
  // Where the drawn card stands on screen (global coordinates), while the drawing is shown.
  std::optional<platform::Rect> cardOnScreen() const;
  // The drawn panel's tour row on screen with its corner radius: the first frame after the
  // card that is not the search field and is wider than half the card. The aura glows there
  // from the drop on, while Kivo invites the user to the tour.
  struct Row {
    platform::Rect rect;
    double corner = 0;
  };
  std::optional<Row> invitationRowOnScreen() const;

 private:
  std::vector<std::shared_ptr<IntroWindow>> makeWindows(const std::vector<IntroScreen>& screens, std::size_t key);
  void fadeWindows(double alpha);
  void dropNow();
  void showPanel();
  void skip();
  void musicOver();
  void endIfDone();
  void later(double time, void (IntroController::*step)());

  Request channel_;
  std::optional<IntroOutline> outline_;
  bool animates_;
  std::unique_ptr<IntroSound> music_;
  Schedule schedule_;
  std::function<void()> onFinished_;
  std::vector<std::shared_ptr<IntroWindow>> windows_;
  bool isFinishing_ = false;
  bool hasShownPanel_ = false;
  bool hasFadedOut_ = false;
  bool isMusicOver_ = false;
  bool hasEnded_ = false;
  double start_ = 0;
  std::optional<platform::Application::ObserverToken> screenObserver_;
};

}  // namespace kivo
