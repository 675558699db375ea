/*
 * Changes to what is shown take one route: an entry point updates the mode, targets or tour state,
 * currentLayout fills the sticker and works out its position, and place moves the two panels. In
 * tour mode, button presses and reported progress both pass through the state and then render,
 * which places the current step or starts the closing fade. An invitation has no state and picks
 * its text from isPanelShown_ alone; beginTour turns it into a tour in the same panels. Once
 * isFinished_ is set, buttons and progress reports are ignored, so the ending does not start
 * twice.
 */
#include "KivoSettings/intro/TourController.h"

#include <fmt/format.h>

#include <cmath>

#include "KivoSettings/intro/WindowAlpha.h"
#include "platform/ui/Layer.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {
using platform::Rect;
using Kind = IntroTourState::Event::Kind;

Rect toRect(const IntroRect& r) { return {r.x, r.y, r.width, r.height}; }
IntroRect toIntro(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

Rect integral(Rect r) {
  double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

IntroTourState::Event event(Kind kind) { return {kind}; }
}  // namespace

std::shared_ptr<TourController> TourController::make(Mode mode, TourTargets targets,
                                                     std::optional<TourProgress> progress, std::string shortcut,
                                                     bool animates, std::vector<IntroScreen> screens,
                                                     std::function<void()> onFinished) {
  std::shared_ptr<TourController> c(new TourController(mode, std::move(targets), progress, std::move(shortcut), animates,
                                                       std::move(screens), std::move(onFinished)));
  // The sticker's buttons reach the controller through its panel, as actions by name.
  std::weak_ptr<TourController> weak = c;
  using Step = void (TourController::*)();
  const std::pair<const char*, Step> actions[] = {
      {"goBack", &TourController::goBack}, {"goForward", &TourController::goForward}, {"askToExit", &TourController::askToExit}};
  for (auto [name, step] : actions) {
    // The controller owns the panel that stores these handlers, so a strong capture would form a
    // cycle and neither would be freed. Locking also keeps the controller alive while its step
    // runs.
    c->window_->setActionHandler(name, [weak, step](platform::Responder*) {
      if (auto self = weak.lock()) (self.get()->*step)();
    });
  }
  c->sticker_->backButton()->setAction("goBack");
  c->sticker_->forwardButton()->setAction("goForward");
  c->sticker_->exitButton()->setAction("askToExit");
  for (platform::Control* b : {static_cast<platform::Control*>(c->sticker_->backButton().get()),
                               static_cast<platform::Control*>(c->sticker_->forwardButton().get()),
                               static_cast<platform::Control*>(c->sticker_->exitButton().get())})
    b->setTarget(c->window_.get());
  return c;
}

// Only tour mode gets a state, and missing progress falls back to a default one. For an
// invitation, the presence of a search field target is what counts as the launcher being shown.
TourController::TourController(Mode mode, TourTargets targets, std::optional<TourProgress> progress,
                               std::string shortcut, bool animates, std::vector<IntroScreen> screens,
                               std::function<void()> onFinished)
    : log_(logSubsystem(), "intro"), window_(std::make_shared<TourPanel>()), sticker_(std::make_shared<StickerView>()),
      arrow_(std::make_shared<TourArrowPanel>()), mode_(mode), targets_(std::move(targets)),
      shortcut_(std::move(shortcut)), animates_(animates), screens_(std::move(screens)),
      onFinished_(std::move(onFinished)) {
  window_->setContentView(sticker_);
  if (mode == Mode::tour) {
    TourProgress p = progress.value_or(TourProgress{});
    isPanelShown_ = p.isPanelShown;
    state_ = IntroTourState{IntroTourState::Stage::at(IntroTourStep::openSettings), false, p};
  } else {
    isPanelShown_ = targets_.searchField.has_value();
  }
}

// Counts from 1 for the log, so an enum value of 0 gives 1; a result of 0 means there is no
// current step.
int TourController::stepNumber() const {
  if (!state_ || !state_->stage.step) return 0;
  return static_cast<int>(*state_->stage.step) + 1;
}

// Without a state the anchor is the invitation's row while the launcher is shown, otherwise the
// place where the launcher would be.
std::optional<TourAnchor> TourController::anchor() const {
  if (!state_) {
    return isPanelShown_ ? TourAnchor{TourAnchor::InvitationRow{}} : TourAnchor{TourAnchor::PanelPlace{}};
  }
  return state_->anchor(isPanelShown_, windowFrames().has_value());
}

TourSticker TourController::content() const {
  if (state_) {
    if (auto s = TourSticker::forState(*state_, shortcut_, isPanelShown_)) return *s;
    return TourSticker::invitation();
  }
  return isPanelShown_ ? TourSticker::invitation() : TourSticker::whoops(shortcut_);
}

// Has a side effect: the sticker view receives the new content here, so the size used for placing
// belongs to the text on show. Returns nothing when there is no anchor, and callers then leave the
// panels where they are, except show, which ends instead.
std::optional<TourLayout::Placement> TourController::currentLayout() {
  auto a = anchor();
  if (!a) return std::nullopt;
  auto sticker = content();
  sticker_->setContent(sticker);
  auto size = TourInk::stickerSize(sticker);
  std::vector<IntroRect> visible;
  for (const auto& s : screens_) visible.push_back(toIntro(s.visibleFrame));
  return TourLayout::place(*a, targets_, windowFrames(), visible, size.width, size.height);
}

void TourController::place(const TourLayout::Placement& placement, bool animated) {
  // The panel is 16 larger than the sticker on each side, so a 200 wide sticker gets a panel 232
  // wide before rounding.
  Rect stickerFrame = integral(toRect(placement.sticker).insetBy(-margin, -margin));
  if (!placement.arrow) {
    arrow_->orderOut();
  } else {
    auto direction = arrowDirection(placement.side);
    auto& view = arrow_->arrowView();
    if (view.pointing != direction) {
      view.pointing = direction;
      view.setNeedsLayout();
    }
    arrow_->setFrame(integral(toRect(*placement.arrow).insetBy(-arrowMargin, -arrowMargin)), true);
    // Before show has ordered the sticker in, the arrow stays hidden here; show brings it forward
    // itself after setting its alpha. Later, a step that gains an arrow shows it at once at full
    // alpha.
    if (window_->isVisible() && !arrow_->isVisible()) {
      WindowAlpha::set(*arrow_, 1);
      arrow_->orderFront();
    }
    if (animated) popArrow();
  }
  // Only the sticker slides. The arrow has already jumped to its new frame and pops there, and a
  // hidden window is simply set in place.
  if (animated && window_->isVisible()) {
    platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext& context) {
      context.duration = moveSeconds;
      context.timingFunction = platform::TimingFunction::easeOut();
      window_->animateFrame(stickerFrame);
    });
  } else {
    window_->setFrame(stickerFrame, true);
  }
}

void TourController::popArrow() {
  auto& view = arrow_->arrowView();
  // Lays the arrow out now, since place may just have changed its direction and the pop should run
  // on the finished shape.
  view.layoutSubtreeIfNeeded();
  view.layout();
  auto pop = std::make_shared<platform::KeyframeAnimation>("transform.scale");
  pop->values = {0.6, 1.08, 1.0};
  // Key times are fractions of the 0.22 s duration: the arrow grows from 0.6 to 1.08 in the first
  // 0.132 s, then settles at 1.0.
  pop->keyTimes = {0, 0.6, 1};
  pop->timingFunctions = {platform::TimingFunction::easeOut(), platform::TimingFunction::easeInEaseOut()};
  pop->duration = moveSeconds;
  view.body()->addAnimation(pop, "pop");
  arrow_->setViewsNeedDisplay(true);
}

void TourController::show(std::shared_ptr<IntroAura> aura, double start) {
  auto placement = currentLayout();
  // With nowhere to stand, the controller ends at once and still runs the finish handler, so its
  // owner is not left waiting.
  if (!placement) {
    if (!isFinished_) {
      isFinished_ = true;
      fadeOut(onFinished_);
    }
    return;
  }
  place(*placement, false);
  // The alpha is set before the panels are ordered in, otherwise they could flash at full strength
  // before the fade. Without animation they start at 1 and shownOver_ is 0.
  double alpha = animates_ ? 0 : 1;
  shownOver_ = animates_ ? (mode_ == Mode::invitation ? 0.5 : 0.22) : 0;
  WindowAlpha::set(*window_, alpha);
  WindowAlpha::set(*arrow_, alpha);
  window_->orderFront();
  if (placement->arrow) arrow_->orderFront();
  if (animates_) {
    WindowAlpha::animate(*window_, 1, shownOver_, platform::TimingFunction::defaultCurve());
    WindowAlpha::animate(*arrow_, 1, shownOver_, platform::TimingFunction::defaultCurve());
    if (placement->arrow) popArrow();
  }
  if (aura) aura->view().fadeIn(start, shownOver_);
  logShown();
  requestWindow();
}

void TourController::logShown() {
  if (mode_ == Mode::invitation) {
    log_.notice("Invitationen står fremme ved rækken");
  } else {
    log_.notice(fmt::format("Touren står fremme med trin 1 af {}", Intro::stepCount));
  }
}

// Asks for the settings window when a running tour is past the opening step and no window frames
// are available. The flag stops recursion: the callback may report progress straight back, which
// reaches this method again through render.
void TourController::requestWindow() {
  if (isAskingForWindow_ || !state_ || state_->stage.isFinished() ||
      state_->stage.step == IntroTourStep::openSettings)
    return;
  if (windowFrames()) return;
  isAskingForWindow_ = true;
  onNeedsSettingsWindow();
  isAskingForWindow_ = false;
}

void TourController::setShortcut(std::string shortcut) {
  if (shortcut == shortcut_) return;
  shortcut_ = std::move(shortcut);
  // An invitation only stores the text here; the next layout picks it up if it shows the Whoops
  // sticker.
  if (mode_ != Mode::tour || isFinished_) return;
  if (auto p = currentLayout()) place(*p, false);
}

void TourController::beginTour(const TourTargets& targets, const TourProgress& progress) {
  if (mode_ != Mode::invitation || isFinished_) return;
  targets_ = targets;
  isPanelShown_ = progress.isPanelShown;
  mode_ = Mode::tour;
  state_ = IntroTourState{IntroTourState::Stage::at(IntroTourStep::openSettings), false, progress};
  if (auto p = currentLayout()) place(*p, animates_);
  logShown();
}

void TourController::updateTargets(const TourTargets& targets) {
  if (mode_ != Mode::invitation || isFinished_) return;
  targets_ = targets;
  bool shown = targets.searchField.has_value();
  // Animates only when the sticker switches between the row and the launcher's place. Targets that
  // merely moved are followed without animation.
  bool changed = shown != isPanelShown_;
  isPanelShown_ = shown;
  if (changed) {
    log_.notice(fmt::format("{}", shown ? "Invitationen står ved rækken igen" : "Whoops står på panelets plads"));
  }
  if (isFinished_) return;
  if (auto p = currentLayout()) place(*p, changed && animates_);
}

int TourController::applyProgress(const TourTargets& targets, const TourProgress& progress) {
  if (mode_ != Mode::tour || isFinished_ || !state_) return IntroTourState::none;
  // The old anchor must be read before observe and the new isPanelShown_ change its inputs.
  // Comparing both anchors and stages tells a real move from a repeated report, which still places
  // the panels, as the targets may have shifted, but without animation.
  auto before = anchor();
  auto previous = state_->stage;
  int effects = state_->observe(progress);
  targets_ = targets;
  isPanelShown_ = progress.isPanelShown;
  auto after = anchor();
  if (effects & IntroTourState::restarted) {
    log_.notice(fmt::format("Touren starter forfra med trin 1 af {}", Intro::stepCount));
  }
  bool unchanged = before == after && state_->stage == previous;
  render(previous, animates_ && !unchanged);
  // The effect bits from observe go back to the caller; here only the restarted bit is read, for
  // the log.
  return effects;
}

void TourController::handle(IntroTourState::Event e) {
  if (mode_ != Mode::tour || isFinished_ || !state_) return;
  auto previous = state_->stage;
  state_->handle(e);
  render(previous, animates_);
}

// Takes the stage from before the change so that a new step or the end is logged once, not on
// every report.
void TourController::render(const IntroTourState::Stage& previous, bool animated) {
  if (!state_) return;
  if (state_->stage.isFinished()) {
    if (!previous.isFinished()) log_.notice("Touren er slut");
    if (!isFinished_) {
      // Set before fading because without animation fadeOut runs the handler immediately, and that
      // handler may call back into the controller.
      isFinished_ = true;
      fadeOut(onFinished_);
    }
    return;
  }
  if (state_->stage != previous) {
    log_.notice(fmt::format("Touren står på trin {} af {}", stepNumber(), Intro::stepCount));
  }
  requestWindow();
  // The callback in requestWindow can end the tour before it returns; placing afterwards would
  // bring an arrow back during the fade.
  if (isFinished_) return;
  if (auto p = currentLayout()) place(*p, animated);
}

void TourController::logButton(std::string_view word) {
  if (!state_ || state_->stage.isFinished()) return;
  log_.notice(fmt::format("Touren: {}, trin {} af {}", word, stepNumber(), Intro::stepCount));
}

void TourController::goForward() {
  if (isFinished_) return;
  if (mode_ == Mode::invitation) {
    // Got it only notifies the owner and does not end the controller. While the launcher is shown,
    // this button does nothing in an invitation.
    if (!isPanelShown_) {
      log_.notice("Whoops: Got it");
      onWhoopsDismissed();
    }
    return;
  }
  if (!state_) return;
  if (state_->isAskingToExit) {
    // Logged before the event because logButton is silent once the stage is finished. Skip is
    // logged afterwards, so its line carries the step arrived at.
    log_.notice("Touren er lukket med Exit Tour");
    handle(event(Kind::exit));
  } else if (state_->stage.step == IntroTourStep::features) {
    log_.notice("Touren er gennemført med Got it");
    handle(event(Kind::gotIt));
  } else {
    handle(event(Kind::skip));
    logButton("Skip");
  }
}

void TourController::goBack() {
  if (isFinished_ || mode_ == Mode::invitation || !state_) return;
  // While the exit question is open, the same button means Keep Going and withdraws the question
  // instead of stepping back.
  if (state_->isAskingToExit) {
    handle(event(Kind::keepGoing));
    logButton("Keep Going");
  } else {
    handle(event(Kind::back));
    logButton("Back");
  }
}

void TourController::askToExit() {
  if (isFinished_ || mode_ == Mode::invitation || !state_) return;
  handle(event(Kind::askToExit));
  logButton("×");
}

// Runs the given action after the fade in place of onFinished_.
void TourController::dismissInvitation(std::function<void()> action) {
  if (isFinished_) return;
  isFinished_ = true;
  log_.notice("Invitationen toner ud");
  fadeOut(std::move(action));
}

void TourController::finish() {
  if (isFinished_) return;
  isFinished_ = true;
  fadeOut(onFinished_);
}

// The action waits in afterFade_ until the panels are gone; a second call during a fade replaces
// it. The completion block is set before the animations are added, so that the transaction waits
// for them, and it holds the controller weakly.
void TourController::fadeOut(std::function<void()> action) {
  afterFade_ = std::move(action);
  if (animates_ && window_->isVisible()) {
    std::weak_ptr<TourController> weak = weak_from_this();
    platform::Transaction::begin();
    platform::Transaction::setCompletionBlock([weak] {
      if (auto self = weak.lock()) self->finishFade();
    });
    WindowAlpha::animate(*window_, 0, moveSeconds, platform::TimingFunction::defaultCurve());
    WindowAlpha::animate(*arrow_, 0, moveSeconds, platform::TimingFunction::defaultCurve());
    platform::Transaction::commit();
    return;
  }
  finishFade();
}

void TourController::finishFade() {
  window_->orderOut();
  arrow_->orderOut();
  // Moved out and cleared before it runs, so the action can start another fade without its own
  // action being wiped, and a second completion finds nothing to repeat.
  auto action = std::move(afterFade_);
  afterFade_ = nullptr;
  if (action) action();
}

}  // namespace kivo
