/*
 * Leads the user through the setup pages: a shortcut, the login switch and the access rows, then
 * reports that it is done and closes. One set of controls is built at the start and handed to each
 * new page view, so their state outlives a page change. Requests to the client return their answer
 * directly, while access status goes through a separate callback and comes back to update rows,
 * spinners and the restart note. The access timer depends on the page, on visibility and on
 * whether the window is closed, so those fields are set before the sync methods run.
 */
#include "KivoSettings/intro/SetupWindow.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <random>

#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/intro/SetupHandwriting.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Screen.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;
using platform::Rect;

platform::Logger introLog() { return platform::Logger(logSubsystem(), "intro"); }

std::chrono::nanoseconds seconds(double s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

double roundHalfAway(double x) { return std::round(x); }

// A missing value gets its own word, so the log tells "not answered" from "no".
const char* yesNo(std::optional<bool> v) { return !v ? "intet" : (*v ? "ja" : "nej"); }

// The badge's symbol, description and tint for granted or missing access.
void style(platform::ImageView& badge, bool granted) {
  const char* description = granted ? SetupWindow::grantedDescription : SetupWindow::missingDescription;
  // The description doubles as the badge's record of its state, so repeated polls with the same
  // result leave the symbol alone. A new badge has to pass through here once to get its first
  // symbol.
  if (badge.accessibilityLabel() == description) return;
  badge.setSymbol(granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 11,
                  platform::FontWeight::semibold);
  badge.setContentTintColor(granted ? systemGreen() : platform::DynamicColor::systemRed());
  badge.setAccessibilityLabel(description);
}

}  // namespace

// The returned function shares ownership of the client, which therefore lives as long as the
// function does. With a null client the question is dropped and `done` is never called.
SetupWindow::Ask SetupWindow::askThrough(std::shared_ptr<SettingsClient> client) {
  return [client = std::move(client)](SettingsBridge::Message message,
                                      std::function<void(std::optional<SettingsReply>)> done) {
    if (client) client->probe().ask(message, std::move(done));
  };
}

std::shared_ptr<SetupWindow> SetupWindow::make(SettingsChannel* channel, Ask probe, std::optional<PanelLayout> layout,
                                               bool reduceMotion, std::vector<SetupScatter::Placement> placements) {
  std::shared_ptr<SetupWindow> window(
      new SetupWindow(channel, std::move(probe), layout, reduceMotion, std::move(placements)));
  // A second step after construction, because weak_from_this() is empty until a shared_ptr owns
  // the window, and the callbacks set up in init all capture that weak pointer.
  window->init(layout);
  return window;
}

SetupWindow::SetupWindow(SettingsChannel* channel, Ask probe, std::optional<PanelLayout> layout, bool reduceMotion,
                         std::vector<SetupScatter::Placement> placements)
    : platform::Window({0, 0, width, 536}, platform::WindowStyle::titled | platform::WindowStyle::closable |
                                               platform::WindowStyle::fullSizeContentView),
      client_(channel), probe_(std::move(probe)), animates_((!layout || layout->animates) && !reduceMotion),
      root_(std::make_shared<SetupRootView>()),
      scatterView_(std::make_shared<SetupScatterView>(std::move(placements))),
      sticker_(std::make_shared<SetupSticker>(Rect{277, 53, 130, 130})),
      backButton_(std::make_shared<SetupPressButton>("Back")), nextButton_(std::make_shared<SetupPressButton>("Next")),
      counterLabel_(platform::TextField::label("")), restartNote_(std::make_shared<SetupRestartNote>()),
      recorder_(std::make_shared<ShortcutRecorderView>()), loginSwitch_(std::make_shared<SquareSwitch>()),
      controls_(std::make_shared<SetupControls>()) {
  // Held by a shared_ptr so that copies of the function draw from one engine instead of repeating
  // each other's numbers.
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  // The distribution leaves out its upper bound, so the bound is the next double above 5, which
  // lets a pause of exactly 5 seconds occur.
  nextJigglePause = [engine] { return std::uniform_real_distribution<double>(2, std::nextafter(5.0, 6.0))(*engine); };
}

SetupWindow::~SetupWindow() {
  // Repeating timers would otherwise go on firing into nothing.
  cancelTimer(pollTimer_);
  cancelTimer(accessTimer_);
  cancelTimer(jiggleTimer_);
}

// buildViews must run before showPage, which looks up the back button among the root's subviews
// and passes the wired controls to the page. The shortcut is loaded in between, so that the first
// page opens with it.
void SetupWindow::init(std::optional<PanelLayout> layout) {
  setTitle("Set Up Kivo");
  setTitlebarAppearsTransparent(true);
  setReleasedWhenClosed(false);
  root_->grain = topGrainFor(layout ? layout->grain.percent : 100);
  root_->setNeedsDisplay();
  setContentView(root_);
  buildViews();
  // The footer keeps its distance from the bottom edge while the window's height moves.
  std::weak_ptr<SetupWindow> weak = weak_from_this();
  (void)observeResize([weak] {
    if (auto self = weak.lock()) self->layoutFooter();
  });
  loadShortcut();
  showPage(Page::shortcut, false);
  scatterView_->drawIn(animates_, SetupScatterView::firstDelay);
}

// The file row has a button of its own; the array holds buttons just for the three other kinds of
// access.
SetupPressButton& SetupWindow::button(Access access) const {
  return access == Access::files ? *controls_->allowAccessButton : *controls_->buttons[index(access)];
}

void SetupWindow::buildViews() {
  root_->setWantsLayer(true);
  root_->addSubview(scatterView_);
  root_->addSubview(sticker_);
  counterLabel_->setFont(platform::Font::system(12));
  counterLabel_->setTextColor(platform::DynamicColor::tertiaryLabel());
  counterLabel_->setAlignment(platform::TextAlignment::center);
  root_->addSubview(counterLabel_);
  restartNote_->setHidden(true);
  root_->addSubview(restartNote_);
  root_->addSubview(backButton_);
  root_->addSubview(nextButton_);
  controls_->recorder = recorder_;
  controls_->loginSwitch = loginSwitch_;
  // Accessibility is the session's accessibility bus, which Kivo turns on itself; the other two
  // rows are never shown on Linux.
  static constexpr const char* titles[] = {"Turn On", "Open Settings…", "Open Settings…"};
  // These lists run in the order index(access) gives: accessibility, screen recording, full disk
  // access. Another order would put a title or an action on the wrong row.
  static constexpr const char* actions[] = {"openAccessibility", "openScreenRecording", "openFullDiskAccess"};
  for (std::size_t i = 0; i < 3; ++i) {
    controls_->badges[i] = std::make_shared<platform::ImageView>();
    style(*controls_->badges[i], false);
    controls_->buttons[i] = std::make_shared<SetupPressButton>(titles[i]);
    controls_->buttons[i]->setAction(actions[i]);
    controls_->spinners[i] = std::make_shared<SetupSpinner>();
  }
  controls_->allowAccessButton = std::make_shared<SetupPressButton>("Allow Access");
  controls_->allowAccessButton->setAction("allowAccess");
  backButton_->setAction("goBack");
  nextButton_->setAction("goNext");
  nextButton_->setKeyEquivalent("\r");
  nextButton_->setBezelColor(setupBlue());
  for (auto* b : {backButton_.get(), nextButton_.get(), controls_->buttons[0].get(), controls_->buttons[1].get(),
                  controls_->buttons[2].get(), controls_->allowAccessButton.get()}) {
    b->setWantsLayer(true);
    b->animatesPress = animates_;
    b->setTarget(this);
  }
  std::weak_ptr<SetupWindow> weak = weak_from_this();
  recorder_->onRecordingChanged = [weak](bool recording) {
    if (auto self = weak.lock()) self->recordingChanged(recording);
  };
  recorder_->onRecord = [weak](Shortcut shortcut) {
    auto self = weak.lock();
    return self ? self->recordShortcut(shortcut) : false;
  };
  loginSwitch_->setTarget(this);
  loginSwitch_->setAction("loginToggled");
  // The buttons and the switch send their actions here by name.
  using Step = void (SetupWindow::*)();
  // Each name must match a string given to setAction above; a new button needs both its action and
  // an entry here.
  const std::pair<const char*, Step> handlers[] = {
      {"goNext", &SetupWindow::goNext},
      {"goBack", &SetupWindow::goBack},
      {"loginToggled", &SetupWindow::loginToggled},
      {"openAccessibility", &SetupWindow::openAccessibility},
      {"openScreenRecording", &SetupWindow::openScreenRecording},
      {"openFullDiskAccess", &SetupWindow::openFullDiskAccess},
      {"allowAccess", &SetupWindow::allowAccess},
  };
  for (auto [name, step] : handlers) {
    // The window stores these handlers, so a strong capture would keep it alive forever. The
    // locked pointer also holds it through the step, which matters for finish: onDone may drop the
    // owner's last reference.
    setActionHandler(name, [weak, step](platform::Responder*) {
      if (auto self = weak.lock()) (self.get()->*step)();
    });
  }
  layoutFooter();
}

// Buttons are 26 high and end 20 above the bottom: at height 536 they run from 490 to 516. The
// counter's frame, 120 to 564, is centred on 342, half the window's width, and a 16 point line in
// it starts at 495.
void SetupWindow::layoutFooter() {
  double h = root_->bounds().height();
  backButton_->setFrame({20, h - 46, 74, 26});
  updateNextButton();
  double line = std::ceil(counterLabel_->font().metrics().lineHeight());
  counterLabel_->setFrame({120, h - 46 + (26 - line) / 2, 444, line});
  placeRestartNote();
}

// Reads page_, so it has to follow a page change. The right edge stays at 664 and the button grows
// to the left: a fitting width of 90 starts at 574, while a short title still gets 74 and starts
// at 590.
void SetupWindow::updateNextButton() {
  nextButton_->setTitle(page_ == Page::access ? "Start Kivo" : "Next");
  double w = std::max(std::ceil(nextButton_->fittingSize().width), 74.0);
  double h = root_->bounds().height();
  nextButton_->setFrame({664 - w, h - 46, w, 26});
}

// Centres the written words on 342 rather than the note's whole frame, hence the text offset. The
// baseline lies 4.75 below the middle of the buttons: at height 536 that is 503 + 4.75 = 507.75,
// and a baseline offset of 12 gives 495.75, rounded to 496.
void SetupWindow::placeRestartNote() {
  double w = SetupHandwriting::width(SetupRestartNote::text);
  double h = root_->bounds().height();
  double x = roundHalfAway(342 - w / 2 - restartNote_->textOffset());
  double y = roundHalfAway(h - 20 - 26 + 13 + 4.75 - restartNote_->baselineOffset());
  restartNote_->setFrameOrigin({x, y});
}

// Without a client, or without a shortcut in the answer, the recorder keeps what it has.
void SetupWindow::loadShortcut() {
  if (!client_) return;
  auto answer = client_->request(Message::state);
  if (answer && answer->shortcut) {
    recorder_->setShortcut(*answer->shortcut);
    recorder_->refresh();
  }
}

void SetupWindow::showPage(Page page, bool animated) {
  // Set before everything else, since the polling, the Next button and the restart note all read
  // it.
  page_ = page;
  // Misses count just while the access page is shown. Clearing them before the sync lets the
  // spinners fall back to badges, and the updateRestartNote call further down then takes the note
  // away.
  if (page != Page::access) missedAnswers_ = 0;
  syncAccessPolling();
  auto view = std::make_shared<SetupPageView>(page, controls_);
  view->setFrame({0, pageTop, width, 358});
  // Laid out inside the root, so that it reads the window's appearance.
  std::size_t at = 0;
  const auto& subs = root_->subviews();
  // The page goes in at the back button's place, beneath both buttons and above the scatter and
  // the sticker.
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].get() == backButton_.get()) at = i;
  auto old = pageView_;
  pageView_ = view;
  root_->insertSubview(view, at);
  view->layoutSubtreeIfNeeded();
  view->layout();
  // The page is as tall as its lowest subview reaches. The window adds pageTop above it and 75
  // below: a gap of 29, buttons of 26 and a margin of 20.
  double h = 0;
  for (const auto& sub : view->subviews()) h = std::max(h, sub->frame().maxY());
  view->setFrameSize({width, std::ceil(h)});
  fitWindow(std::ceil(h + pageTop + 29 + 26 + 20), animated && animates_);
  backButton_->setHidden(page == Page::shortcut);
  updateNextButton();
  counterLabel_->setStringValue(fmt::format("{} of {}", static_cast<int>(page) + 1, Setup::pageCount));
  updateRestartNote(false);
  if (page == Page::login) {
    applyLogin(client_ ? client_->request(Message::loginStatus) : std::optional<SettingsReply>(SettingsReply{}));
  } else if (page == Page::access) {
    askAccessStatus();
    // The view is new each time, so folder results that came in earlier have to be shown again.
    if (folders_) view->showFolders(*folders_, false);
  }
  if (animated && animates_) {
    if (old) SetupAnimations::animatePageOut(*old);
    SetupAnimations::animatePageIn(*view);
    SetupAnimations::animateJiggle(*sticker_);
    // The sticker has just moved, so the pause starts over and a second jiggle doesn't follow on
    // its heels. With no timer running, none is started here.
    if (jiggleTimer_) scheduleJiggle();
    std::weak_ptr<SetupPageView> weak = view;
    // The strokes wait until the page has come in. The view is held weakly, as another page change
    // may have replaced it by then.
    platform::Dispatch::after(platform::mainQueue(), seconds(SetupAnimations::duration), [weak] {
      if (auto v = weak.lock()) v->drawIn(true);
    });
  } else {
    if (old) old->removeFromSuperview();
    // Even without a page transition the strokes are drawn animated if the window animates at all,
    // as on the first page.
    view->drawIn(animates_);
  }
}

void SetupWindow::fitWindow(double contentHeight, bool animated) {
  Rect content = contentRectForFrameRect(frame());
  Rect target = frameRectForContentRect({content.origin, {width, contentHeight}});
  Rect current = frame();
  target.origin.x = current.minX();
  // Screen coordinates grow upwards, so this keeps the top edge still: a frame from 200 to 736
  // that becomes 600 high gets its origin at 136.
  target.origin.y = current.maxY() - target.height();
  if (auto screen = platform::Screen::containing(current)) {
    const Rect& v = screen->visibleFrame;
    // A window that would reach below the visible area moves up, though not past its top. With the
    // origin at 136 and a visible bottom of 150 it moves to 150; if the visible top is 700, it
    // gets 100 instead and the bottom hangs over.
    if (target.minY() < v.minY()) target.origin.y = std::min(v.minY(), v.maxY() - target.height());
  }
  if (target == current) return;
  if (!animated) {
    setFrame(target, true);
    layoutFooter();
    return;
  }
  platform::AnimationContext::runAnimationGroup(
      [&](platform::AnimationContext& context) {
        context.duration = SetupAnimations::duration;
        context.timingFunction = SetupAnimations::settleCurve();
        animateFrame(target);
      },
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->layoutFooter();
      });
}

void SetupWindow::goNext() {
  // Access is the last page; this check keeps the cast below from running past it.
  if (page_ == Page::access) {
    finish();
    return;
  }
  showPage(static_cast<Page>(static_cast<int>(page_) + 1), true);
}

void SetupWindow::goBack() {
  if (page_ == Page::shortcut) return;
  showPage(static_cast<Page>(static_cast<int>(page_) - 1), true);
}

// onDone runs while the window is still open. Calling close directly skips it, so leaving setup
// early isn't reported as done.
void SetupWindow::finish() {
  cancelTimer(pollTimer_);
  if (onDone) onDone();
  close();
}

// Emptying the optional is part of the job: elsewhere a set id means that the timer runs, and a
// stale one would keep a new timer from starting.
void SetupWindow::cancelTimer(std::optional<platform::RunLoop::TimerId>& timer) {
  if (timer) platform::mainQueue().cancel(*timer);
  timer.reset();
}

void SetupWindow::endRecording() {
  if (recorder_->isRecording()) recorder_->endRecording();
}

void SetupWindow::close() {
  cancelTimer(pollTimer_);
  // Must come before the sync, which reads it to stop the access timer. It also makes a reply that
  // arrives later be ignored.
  isClosed_ = true;
  syncAccessPolling();
  cancelTimer(jiggleTimer_);
  endRecording();
  platform::Window::close();
}

void SetupWindow::resignKeyWindow() {
  platform::Window::resignKeyWindow();
  // Hot keys are paused during a recording, so one left open would keep them off while the user
  // works in another window.
  endRecording();
}

void SetupWindow::becomeKeyWindow() {
  platform::Window::becomeKeyWindow();
  // The user may have changed the setting elsewhere in the meantime, so the page asks again at
  // once instead of waiting for a timer.
  if (page_ == Page::login && client_) {
    applyLogin(client_->request(Message::loginStatus));
  } else if (page_ == Page::access) {
    askAccessStatus();
  }
  if (pageView_) pageView_->setNeedsLayout();
}

void SetupWindow::orderFront() {
  platform::Window::orderFront();
  occlusionChanged(true);
}

void SetupWindow::orderOut() {
  platform::Window::orderOut();
  occlusionChanged(false);
}

// Calling this twice with the same value does no harm to the timers: each is started just when
// none is running. isOnScreen_ is set before the sync, which reads it.
void SetupWindow::occlusionChanged(bool visible) {
  if (visible != isOnScreen_) introLog().notice(fmt::format("Opsætningsvinduet ses: {}", visible ? "ja" : "nej"));
  isOnScreen_ = visible;
  if (visible) {
    if (!jiggleTimer_ && !isClosed_) scheduleJiggle();
    syncAccessPolling();
    if (page_ == Page::access) askAccessStatus();
  } else {
    cancelTimer(jiggleTimer_);
    syncAccessPolling();
  }
}

void SetupWindow::scheduleJiggle() {
  cancelTimer(jiggleTimer_);
  if (!animates_) return;
  std::weak_ptr<SetupWindow> weak = weak_from_this();
  jiggleTimer_ = platform::mainQueue().after(seconds(nextJigglePause()), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // This timer has fired, so its id is dropped before scheduleJiggle would cancel it. Each round
    // draws a new random pause.
    self->jiggleTimer_.reset();
    SetupAnimations::animateJiggle(*self->sticker_);
    self->scheduleJiggle();
  });
}

// The two steps nest: Kivo's own hot key is suspended first and resumed last, around the pause of
// the system's.
void SetupWindow::recordingChanged(bool recording) {
  if (recording) {
    if (client_) (void)client_->request(Message::suspendHotKey);
    SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  } else {
    SystemHotKeys::setPaused(SystemHotKeys::restoreMode, false);
    if (client_) (void)client_->request(Message::resumeHotKey);
  }
}

bool SetupWindow::recordShortcut(Shortcut shortcut) {
  if (!client_) return false;
  SettingsRequest request;
  request.shortcut = shortcut;
  auto answer = client_->send(Message::applyShortcut, request);
  // The recorder takes the shortcut from the answer, not the one asked for, so it follows the
  // client's reply even when that differs. The result is true just for an explicit `registered`; a
  // missing answer or field counts as a refusal.
  if (answer && answer->shortcut) {
    recorder_->setShortcut(*answer->shortcut);
    recorder_->refresh();
  }
  return answer && answer->registered.value_or(false);
}

void SetupWindow::loginToggled() {
  // With no client this empty reply reaches applyLogin and puts the switch back to off, as a
  // failed send also does.
  std::optional<SettingsReply> answer = SettingsReply{};
  if (client_) {
    SettingsRequest request;
    request.isEnabled = loginSwitch_->isOn();
    answer = client_->send(Message::setLoginEnabled, request);
  }
  applyLogin(answer);
}

void SetupWindow::applyLogin(const std::optional<SettingsReply>& answer) {
  // Waiting for approval counts as on: isEnabled false with requiresApproval true still shows the
  // switch on. No answer shows it off.
  bool on = answer && (answer->isEnabled.value_or(false) || answer->requiresApproval.value_or(false));
  loginSwitch_->apply(on);
  loginSwitch_->moveKnob(on ? 1 : 0, false);
}

// Brings spinners, dots and timer in line with the current state, and may be called at any time.
// Call it after a change to page_, isOnScreen_ or isClosed_, since nothing else starts or stops
// the access timer while the window lives.
void SetupWindow::syncAccessPolling() {
  for (auto access : {Access::accessibility, Access::screenRecording, Access::fullDiskAccess}) updateSpinner(access);
  updateRestartDots();
  if (client_ && page_ == Page::access && isOnScreen_ && !isClosed_) {
    if (accessTimer_) return;
    introLog().notice("Side 3's ur starter");
    std::weak_ptr<SetupWindow> weak = weak_from_this();
    accessTimer_ = platform::mainQueue().every(seconds(pollSeconds), [weak] {
      if (auto self = weak.lock()) self->askAccessStatus();
    });
    return;
  }
  if (!accessTimer_) return;
  // The first match wins. At least one condition for polling has failed here, so an open window
  // that shows the access page can only be lacking its client.
  std::string reason = isClosed_                               ? "vinduet er lukket"
                       : page_ == Page::access && isOnScreen_ ? "ingen kanal"
                       : page_ == Page::access                 ? "vinduet ses ikke"
                                                               : "siden er " + std::string(Setup::caseName(page_));
  introLog().notice(fmt::format("Side 3's ur stopper: {}", reason));
  cancelTimer(accessTimer_);
}

void SetupWindow::askAccessStatus() {
  // One question at a time: a poll that comes while one is out is skipped, so a slow reply counts
  // as one miss at most.
  if (!client_ || !probe_ || isAskingAccess_ || isClosed_) return;
  isAskingAccess_ = true;
  std::weak_ptr<SetupWindow> weak = weak_from_this();
  probe_(Message::setupAccessStatus, [weak](std::optional<SettingsReply> answer) {
    if (auto self = weak.lock()) self->handleAccessReply(answer);
  });
}

void SetupWindow::handleAccessReply(const std::optional<SettingsReply>& answer) {
  // Cleared before the early return; otherwise a reply that arrives after the page is left would
  // block every later question.
  isAskingAccess_ = false;
  if (page_ != Page::access || isClosed_) return;
  logAnswer(answer);
  missedAnswers_ = answer ? 0 : missedAnswers_ + 1;
  if (answer) lastReply_ = answer;
  // One miss is forgiven. After a good answer, the first miss leaves the last reply on show; the
  // second gives no reply at all, so the buttons hide, the spinners run and the restart note
  // appears. The next answer sets the count back to 0.
  std::optional<SettingsReply> shown = answer ? answer : (missedAnswers_ < 2 ? lastReply_ : std::nullopt);
  updateRow(Access::accessibility, shown.has_value(), shown && shown->hasAccessibility.value_or(false));
  updateRow(Access::screenRecording, shown.has_value(), shown && shown->hasScreenRecording.value_or(false));
  updateRow(Access::fullDiskAccess, shown.has_value(), shown && shown->hasFullDiskAccess.value_or(false));
  updateRestartNote(animates_);
}

void SetupWindow::updateRow(Access access, bool hasAnswer, bool granted) {
  if (access == Access::files) return;
  // Just a grant ends the wait. A reply that still says no leaves the row spinning after the user
  // has gone to the settings. Done before updateSpinner, which reads the set.
  if (granted) awaitedRows_.erase(access);
  style(badge(access), granted);
  updateSpinner(access);
  // The button is offered only on a definite no: it hides when access is granted and also when
  // there is no answer to go by.
  bool hide = granted || !hasAnswer;
  auto& b = button(access);
  if (b.isHidden() != hide) b.setHidden(hide);
}

void SetupWindow::updateSpinner(Access access) {
  if (access == Access::files) return;
  // Badge and spinner trade places, so one of them is visible at a time. Whether the spinner turns
  // is decided separately below: in a window out of sight it stays in place but stands still.
  bool waiting = awaitedRows_.contains(access) || missedAnswers_ >= 2;
  auto& b = badge(access);
  auto& s = spinner(access);
  if (b.isHidden() != waiting) b.setHidden(waiting);
  if (s.isHidden() == waiting) s.setHidden(!waiting);
  bool spin = waiting && page_ == Page::access && isOnScreen_ && !isClosed_;
  if (spin && !s.isAnimating()) s.start();
  if (!spin && s.isAnimating()) s.stop();
}

void SetupWindow::updateRestartNote(bool animated) {
  bool show = missedAnswers_ >= 2 && !isClosed_;
  if (show == isRestartShown_) {
    // The note itself is unchanged, but the page or the visibility may not be, and the dots depend
    // on both.
    updateRestartDots();
    return;
  }
  isRestartShown_ = show;
  introLog().notice(fmt::format("Side 3: genstarten {}", show ? "vises" : "er slut"));
  auto* noteLayer = restartNote_->layer();
  // May be null if the label has no layer yet; the animated branches ask for one and then fetch it
  // again.
  auto* counterLayer = counterLabel_->layer();
  if (show) {
    restartNote_->setHidden(false);
    // An earlier fade-out may have left this at 0, and its completion won't restore it once the
    // note is shown again.
    if (noteLayer) noteLayer->setOpacity(1);
    if (animated) {
      SetupAnimations::animateStickerIn(*restartNote_);
      if (!counterLabel_->layer()) counterLabel_->setWantsLayer(true);
      std::weak_ptr<SetupWindow> weak = weak_from_this();
      platform::Transaction::begin();
      platform::Transaction::setAnimationDuration(SetupAnimations::duration);
      platform::Transaction::setCompletionBlock([weak] {
        auto self = weak.lock();
        // The note may have been withdrawn during the fade; hiding the counter then would leave
        // the footer without either.
        if (self && self->isRestartShown_) self->counterLabel_->setHidden(true);
      });
      auto fade = std::make_shared<platform::BasicAnimation>("opacity");
      fade->fromValue = 1.0;
      fade->toValue = 0.0;
      fade->duration = SetupAnimations::duration;
      // The layer itself gets the final value and the animation just covers the way there, so the
      // counter stays faded when the animation ends.
      counterLabel_->layer()->setOpacity(0);
      counterLabel_->layer()->addAnimation(fade, "fade");
      platform::Transaction::commit();
    } else {
      counterLabel_->setHidden(true);
      if (counterLayer) counterLayer->setOpacity(1);
    }
  } else {
    counterLabel_->setHidden(false);
    if (animated) {
      if (!counterLabel_->layer()) counterLabel_->setWantsLayer(true);
      counterLabel_->layer()->setOpacity(0);
      std::weak_ptr<SetupWindow> weak = weak_from_this();
      platform::Transaction::begin();
      platform::Transaction::setCompletionBlock([weak] {
        auto self = weak.lock();
        // Checked again at the end for the same reason as above: the note may be back. Once
        // hidden, it gets its opacity back for the next showing.
        if (self && !self->isRestartShown_) {
          self->restartNote_->setHidden(true);
          if (auto* l = self->restartNote_->layer()) l->setOpacity(1);
        }
      });
      auto noteFade = std::make_shared<platform::BasicAnimation>("opacity");
      noteFade->fromValue = 1.0;
      noteFade->toValue = 0.0;
      noteFade->duration = 0.2;
      if (noteLayer) {
        noteLayer->setOpacity(0);
        noteLayer->addAnimation(noteFade, "fade");
      }
      auto counterFade = std::make_shared<platform::BasicAnimation>("opacity");
      counterFade->fromValue = 0.0;
      counterFade->toValue = 1.0;
      counterFade->duration = 0.2;
      counterLabel_->layer()->setOpacity(1);
      counterLabel_->layer()->addAnimation(counterFade, "fade");
      platform::Transaction::commit();
    } else {
      if (counterLayer) counterLayer->setOpacity(1);
      restartNote_->setHidden(true);
    }
  }
  updateRestartDots();
}

void SetupWindow::updateRestartDots() {
  if (!restartNote_) return;
  // The dots run just while someone can see them, so this is called again whenever the page or the
  // visibility changes.
  bool run = isRestartShown_ && animates_ && page_ == Page::access && isOnScreen_ && !isClosed_;
  if (run) {
    if (!restartNote_->isAnimatingDots()) restartNote_->startDots();
  } else if (restartNote_->isAnimatingDots()) {
    restartNote_->stopDots();
  }
}

void SetupWindow::openSettingsFor(Access access) {
  introLog().notice(fmt::format("Side 3: Open System Settings… ved {}", Setup::title(access)));
  // The row spins from now until updateRow sees the access granted; the entry survives a page
  // change.
  awaitedRows_.insert(access);
  updateSpinner(access);
}

void SetupWindow::openAccessibility() {
  // Kivo turns the bus on before it answers, so there is nothing to wait for: the row shows the
  // next answer at once, granted or not, instead of spinning.
  introLog().notice("Side 3: Turn On ved Accessibility");
  if (client_) (void)client_->request(Message::requestAccessibility);
  // If a question is already out this does nothing, and the row is updated by that reply or by a
  // later poll.
  askAccessStatus();
}

void SetupWindow::openScreenRecording() {
  openSettingsFor(Access::screenRecording);
  if (client_) (void)client_->request(Message::requestScreenRecording);
}

void SetupWindow::openFullDiskAccess() {
  openSettingsFor(Access::fullDiskAccess);
  if (onOpenFullDiskAccess) onOpenFullDiskAccess();
}

// Runs once: the button stays disabled, and a second call returns while waiting or after the
// folders are known. The first poll is made at once, so the timer starts just when that brought no
// result. A page change doesn't stop it.
void SetupWindow::allowAccess() {
  if (isWaitingForFolders_ || folders_) return;
  isWaitingForFolders_ = true;
  controls_->allowAccessButton->setEnabled(false);
  if (client_) (void)client_->request(Message::finishSetup);
  pollFolders();
  if (!folders_) {
    std::weak_ptr<SetupWindow> weak = weak_from_this();
    pollTimer_ = platform::mainQueue().every(seconds(pollSeconds), [weak] {
      if (auto self = weak.lock()) self->pollFolders();
    });
  }
}

void SetupWindow::pollFolders() {
  if (!client_) return;
  auto answer = client_->request(Message::fileSearchStatus);
  // A reply without setupFolders means that there is no result yet, so the timer goes on.
  if (!answer || !answer->setupFolders) return;
  cancelTimer(pollTimer_);
  isWaitingForFolders_ = false;
  folders_ = answer->setupFolders;
  auto names = Setup::folderNames();
  introLog().notice(fmt::format("Side 3: mapperne {} {}, {} {}, {} {}", names[0], yesNo(folders_->desktop), names[1],
                                yesNo(folders_->documents), names[2], yesNo(folders_->downloads)));
  if (pageView_) pageView_->showFolders(*folders_, animates_);
}

void SetupWindow::logAnswer(const std::optional<SettingsReply>& answer) {
  std::optional<AccessAnswer> now;
  if (answer) now = AccessAnswer{answer->hasAccessibility, answer->hasScreenRecording, answer->hasFullDiskAccess};
  // Logs changes only, not every poll. The separate flag is needed because an empty loggedAnswer_
  // can mean both "nothing logged yet" and "no answer logged"; without it a first miss would go
  // unrecorded.
  if (hasLoggedAnswer_ && loggedAnswer_ == now) return;
  hasLoggedAnswer_ = true;
  loggedAnswer_ = now;
  if (!now) {
    introLog().notice("Side 3: intet svar på 108");
    return;
  }
  introLog().notice(fmt::format("Side 3: Accessibility {}, Screen Recording {}, Full Disk Access {}",
                                yesNo(now->accessibility), yesNo(now->screenRecording), yesNo(now->fullDiskAccess)));
}

}  // namespace kivo
