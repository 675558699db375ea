/*
 * Runs two event taps on one thread and decides for each swipe or key press whether to act on it
 * or let it pass; a callback returns false to hold its event back. configure() puts the settings
 * into a State shared with the callbacks, then starts, restarts or stops the taps. A swipe is
 * offered to the throw recognizer first and can switch Spaces only if that declines it. The key
 * tap keeps the recognizer's modifiers current, and these help decide whether the swipe tap is
 * enabled.
 */
#include "window-engine/SpaceControl.h"

#include <algorithm>

#include "platform/system/SystemPlatform.h"
#include "window-engine/DockSwipe.h"
#include "window-engine/GestureEngine.h"
#include "window-engine/SpaceSwitcher.h"

namespace vrel {

using platform::EventTapChord;
using platform::InputEventType::dockGesture;
using platform::InputEventType::flagsChanged;
using platform::InputEventType::keyDown;
namespace F = DockSwipe::Field;

SpaceControl::SpaceControl(std::shared_ptr<WindowThrowing> thrower) : state_(std::make_shared<State>()) {
  state_->thrower = std::move(thrower);
}

SpaceControl::~SpaceControl() { stop(); }

std::vector<EventTapChord> SpaceControl::chords(const Settings& s) {
  std::vector<EventTapChord> result;
  if (!s.switchesSpaces) return result;
  constexpr std::uint64_t chordFlags = EventFlag::command | EventFlag::control | EventFlag::option | EventFlag::shift;
  auto add = [&](const std::optional<SystemHotkey>& hotkey) {
    if (!hotkey) return;
    EventTapChord chord{hotkey->keyCode, hotkey->flags & chordFlags};
    // Flags are masked before this search, so shortcuts that differ only in other bits count as
    // one chord and are listed once.
    if (std::find(result.begin(), result.end(), chord) == result.end()) result.push_back(chord);
  };
  for (const auto* pair : {&s.shortcuts.left, &s.shortcuts.right}) {
    add(pair->primary);
    add(pair->shifted);
  }
  for (const auto& key : s.desktopKeys.keys) {
    if (key) add(SystemHotkey{key->keyCode, key->flags});
  }
  return result;
}

SpaceControl::Settings SpaceControl::settings() const { return state_->settings; }

void SpaceControl::store(Settings settings) {
  // A weak reference, so the stored change does not keep the state alive and does nothing once the
  // state is gone.
  std::weak_ptr<State> weak = state_;
  auto apply = [weak, settings] {
    if (auto s = weak.lock()) {
      s->settings = settings;
      s->recognizer.chord = settings.throwChord;
      s->updateSwipeTap();
    }
  };
  // The callbacks read the state on the tap thread, so the change is made there; if perform() does
  // not take it, it is applied right here.
  if (!tapThread_.perform(apply)) apply();
}

void SpaceControl::configure(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                             const std::optional<Modifier>& throwChord, const std::optional<Modifier>& desktopChord) {
  configure(wraps, switchesSpaces, shortcuts, throwChord, DesktopKeys::from(desktopChord));
}

void SpaceControl::configure(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                             const std::optional<Modifier>& throwChord, const DesktopKeys& desktopKeys) {
  Settings settings{wraps, switchesSpaces, shortcuts, desktopKeys, throwChord};
  store(settings);
  // The settings are already stored at this point, so a later start() finds them even though the
  // control stops.
  if (!throwChord && !switchesSpaces) {
    stop();
    return;
  }
  // The chords a running key tap holds back are fixed with the tap.
  if (running_ && chords(settings) != grabbed_) stop();
  (void)start();
}

std::expected<void, SpaceControl::StartError> SpaceControl::start() {
  if (running_) return {};
  // Nothing else touches the state while the thread is idle.
  state_->recognizer.reset();
  Settings settings = state_->settings;
  std::weak_ptr<State> weak = state_;
  bool swipesWanted = state_->wantsSwipes();
  std::shared_ptr<EventTap> swipeTap = EventTap::filtering({dockGesture}, swipesWanted, [weak](std::uint32_t, const InputEvent& e) {
    auto s = weak.lock();
    return s ? s->onSwipe(e) : true;
  });
  auto keyChords = chords(settings);
  std::shared_ptr<EventTap> keyTap = EventTap::filtering(
      {keyDown, flagsChanged}, true,
      [weak](std::uint32_t type, const InputEvent& e) {
        auto s = weak.lock();
        return s ? s->onKey(type, e) : true;
      },
      keyChords);
  // Both taps are needed. If either is refused, the thread is not started and running_ stays
  // false, so a later start() tries again.
  if (!swipeTap || !keyTap) return std::unexpected(StartError::tapRefused);
  state_->swipeTap = swipeTap;
  grabbed_ = std::move(keyChords);
  tapThread_.start({swipeTap, keyTap});
  running_ = true;
  return {};
}

void SpaceControl::stop() {
  if (!running_) return;
  // A throw still under way is cancelled before the thread that drives it stops.
  if (state_->thrower) state_->thrower->cancel();
  tapThread_.stop();
  running_ = false;
}

bool SpaceControl::State::wantsSwipes() const {
  return settings.switchesSpaces || recognizer.throwing || (recognizer.chord && recognizer.modifiers == *recognizer.chord);
}

void SpaceControl::State::updateSwipeTap() {
  if (auto tap = swipeTap.lock()) tap->setEnabled(wantsSwipes());
}

bool SpaceControl::State::onSwipe(const InputEvent& e) {
  // Only the hardware's horizontal Dock swipes; this engine's own swipes are posted and pass.
  if (e.integerField(F::kind) != 30 || isPostedByProcess(e) || e.integerField(F::gestureKind) != 23 ||
      e.integerField(F::motion) != 1) {
    return true;
  }
  auto phase = DockSwipe::phase(e.integerField(F::phase));
  if (!phase) return true;
  // A change carries its progress and an end its velocity; the other phases count as 0.
  double value = *phase == DockSwipe::Phase::changed ? e.doubleField(F::progress)
                 : *phase == DockSwipe::Phase::ended ? e.doubleField(F::velocityX)
                                                     : 0.0;
  auto reaction = recognizer.react(*phase, value);
  // A throw that ended after its chord was let go leaves the swipes to the programs again.
  if (reaction.releases) updateSwipeTap();
  if (reaction.handled) {
    if (thrower) {
      // The three tests are separate and ordered, so one reaction can take hold, send and let go
      // in turn.
      if (reaction.grabs) {
        auto& center = platform::SystemPlatform::get<platform::EventTapCenter>();
        thrower->grab(center.currentState().location);
      }
      if (reaction.sends) thrower->send(*reaction.sends);
      if (reaction.releases) thrower->release();
    }
    return false;
  }
  if (!settings.switchesSpaces) return true;
  switch (*phase) {
    case DockSwipe::Phase::began:
      tracking = true;
      fired = false;
      return false;
    case DockSwipe::Phase::changed:
    case DockSwipe::Phase::ended:
      // Without a beginning seen here, for instance when the tap was enabled in the middle of a
      // swipe, the rest passes on.
      if (!tracking) return true;
      // One swipe takes at most one step, at its first value other than 0: progress 0, 0.1, 0.3
      // steps at 0.1 only. If every change read 0, the velocity at the end can still fire it.
      if (!fired && !(value == 0)) {
        fired = true;
        SpaceSwitcher::step(SpaceSwitcher::direction(value), settings.wraps);
      }
      if (*phase == DockSwipe::Phase::ended) tracking = false;
      return false;
    case DockSwipe::Phase::cancelled:
      tracking = false;
      return false;
  }
  return true;
}

bool SpaceControl::State::onKey(std::uint32_t type, const InputEvent& e) {
  if (type == flagsChanged) {
    // Posted modifier changes do not alter the chord the recognizer believes is held, and the
    // event passes either way.
    if (!isPostedByProcess(e)) {
      recognizer.modifiers = Modifier::fromFlags(e.flags);
      updateSwipeTap();
    }
    return true;
  }
  if (type != keyDown || !settings.switchesSpaces || isPostedByProcess(e)) return true;
  Modifier modifiers = Modifier::fromFlags(e.flags);
  if (settings.shortcuts.left.matches(e.keyCode(), modifiers)) {
    SpaceSwitcher::step(SpaceDirection::left, settings.wraps);
    return false;
  }
  if (settings.shortcuts.right.matches(e.keyCode(), modifiers)) {
    SpaceSwitcher::step(SpaceDirection::right, settings.wraps);
    return false;
  }
  if (auto index = settings.desktopKeys.index(e.keyCode(), e.flags)) {
    // A desktop that does not exist, or shows already, leaves the key to the app.
    return !SpaceSwitcher::goToDesktop(*index);
  }
  return true;
}

}  // namespace vrel
