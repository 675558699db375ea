#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/IntroScreen.h"
#include "KivoSettings/intro/IntroTour.h"
#include "core/models/Intro.h"
#include "core/models/IntroTourState.h"
#include "core/models/TourLayout.h"
#include "platform/foundation/Log.h"

namespace kivo {

// The tour invitation and the guided tour: a hand-lettered sticker in a floating panel, and an
// arrow in another pointing at its target (a launcher row, the launcher's place, a tab or the
// width slider of the settings window). It keeps the tour's state, turns the sticker's buttons
// into the tour reducer's events, and places and animates the panels after every change. It
// sends nothing over the bridge: the app delegate feeds it and reports the end. Main thread only.
class TourController final : public std::enable_shared_from_this<TourController> {
 public:
  enum class Mode { invitation, tour };
  static constexpr double margin = 16;
  static constexpr double arrowMargin = 8;
  static constexpr double moveSeconds = 0.22;

  // In tour mode `progress` is what Kivo reported; the tour starts at its first step.
  static std::shared_ptr<TourController> make(Mode mode, TourTargets targets, std::optional<TourProgress> progress,
                                              std::string shortcut, bool animates, std::vector<IntroScreen> screens,
                                              std::function<void()> onFinished);

  std::function<std::optional<TourWindowFrames>()> windowFrames = [] { return std::optional<TourWindowFrames>{}; };
  std::function<void()> onNeedsSettingsWindow = [] {};
  std::function<void()> onWhoopsDismissed = [] {};

  void show(std::shared_ptr<IntroAura> aura, double start);
  void beginTour(const TourTargets& targets, const TourProgress& progress);
  void updateTargets(const TourTargets& targets);
  int applyProgress(const TourTargets& targets, const TourProgress& progress);
  void handle(IntroTourState::Event event);
  std::optional<TourLayout::Placement> currentLayout();
  void place(const TourLayout::Placement& placement, bool animated);
  void dismissInvitation(std::function<void()> action);
  // Ends a running tour from outside (Kivo reported it without targets or progress): the panels
  // fade and the finish handler runs once they have.
  void finish();
  void fadeOut(std::function<void()> action);
  void goForward();
  void goBack();
  void askToExit();

  const std::string& shortcut() const { return shortcut_; }
  void setShortcut(std::string shortcut);

  Mode mode() const { return mode_; }
  const std::optional<IntroTourState>& state() const { return state_; }
  bool isPanelShown() const { return isPanelShown_; }
  bool isFinished() const { return isFinished_; }
  double shownOver() const { return shownOver_; }
  TourPanel& window() const { return *window_; }
  StickerView& sticker() const { return *sticker_; }
  TourArrowPanel& arrow() const { return *arrow_; }

 private:
  TourController(Mode mode, TourTargets targets, std::optional<TourProgress> progress, std::string shortcut,
                 bool animates, std::vector<IntroScreen> screens, std::function<void()> onFinished);
  std::optional<TourAnchor> anchor() const;
  TourSticker content() const;
  void render(const IntroTourState::Stage& previous, bool animated);
  void requestWindow();
  void popArrow();
  void finishFade();
  void logShown();
  void logButton(std::string_view word);
  int stepNumber() const;

  platform::Logger log_;
  std::shared_ptr<TourPanel> window_;
  std::shared_ptr<StickerView> sticker_;
  std::shared_ptr<TourArrowPanel> arrow_;
  Mode mode_;
  TourTargets targets_;
  std::optional<IntroTourState> state_;
  bool isPanelShown_ = false;
  std::string shortcut_;
  bool animates_;
  std::vector<IntroScreen> screens_;
  std::function<void()> onFinished_;
  bool isFinished_ = false;
  double shownOver_ = 0;
  bool isAskingForWindow_ = false;
  std::function<void()> afterFade_;
};

}  // namespace kivo
