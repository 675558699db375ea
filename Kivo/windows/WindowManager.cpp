/*
 * Runs the window engine according to the stored settings and keeps its binding, desktop keys,
 * overlays and indicator in step with them. start reads the settings, builds the callbacks and
 * keeps the engine only if its gestures start; a job on the main queue then adds the desktop
 * features and the indicator. Later changes of switches, chords or suspension go through apply,
 * which does nothing unless an engine runs. binding_ holds the chosen chords, while engineBinding_
 * holds what the engine was last given. stop takes everything down again but leaves the stored
 * settings alone.
 */
#include "Kivo/windows/WindowManager.h"

#include "Kivo/windows/OwnWindows.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/Cursor.h"
#include "window-engine/SpaceShortcuts.h"
#include "platform/system/DesktopSettings.h"
#include "window-engine/Tuning.h"

namespace kivo {

namespace {

// The raw bits are carried over unchanged, so both types must give each modifier the same bit.
vrel::Modifier modifier(ModifierKeys keys) { return vrel::Modifier(keys.rawValue); }

// A desktop chord the person chose (stored) stays theirs; without one, the keys follow the
// desktop as its workspace arrows do, never Alt with a digit, which programs use for their tabs.
vrel::DesktopKeys desktopKeysFor(const platform::UserDefaults& defaults, const WindowKeys& keys) {
  if (defaults.hasObject(WindowKeys::desktopKey)) return vrel::DesktopKeys::from(modifier(keys.desktop));
  return vrel::DesktopKeys::current();
}

// Work for the main queue that an engine thread hands over; it keeps what it needs alive.
template <typename Work>
void onMain(Work work) {
  platform::mainQueue().post(std::move(work));
}

}  // namespace

WindowManager::WindowManager(platform::UserDefaults& defaults)
    : defaults_(defaults), self_(std::make_shared<WindowManager*>(this)) {}

// Queued jobs reach the manager only through self_, so one that runs after this finds no manager
// and returns.
WindowManager::~WindowManager() {
  stop();
  *self_ = nullptr;
}

bool WindowManager::isEnabled() const { return defaults_.boolean(enabledKey).value_or(false); }

WindowFeatures WindowManager::features() const { return WindowFeatures::load(defaults_); }

bool WindowManager::setEnabled(bool enabled) {
  defaults_.set(enabledKey, platform::PlistValue(enabled));
  // Reads the setting back instead of relying on the argument. The answer can be false even after
  // switching on, when start couldn't get the gestures going.
  if (isEnabled()) {
    start();
  } else {
    stop();
  }
  return isRunning();
}

// Needs binding_ to be set. The chords are kept and only the set of enabled gestures is rebuilt,
// so suspension gives an empty set without losing the person's keys.
vrel::GestureBinding WindowManager::engineBindingFor(const WindowFeatures& features) const {
  vrel::GestureBinding binding = *binding_;
  binding.enabled.clear();
  if (!keysSuspended_) {
    if (features.move) binding.enabled.insert(vrel::Gesture::move);
    if (features.resize) binding.enabled.insert(vrel::Gesture::resize);
    if (features.snap) binding.enabled.insert(vrel::Gesture::snap);
  }
  return binding;
}

void WindowManager::start() {
  if (engine_) return;
  screens_ = std::make_shared<ScreenCache>();
  overlay_ = std::make_shared<SnapOverlay>();
  cursor_ = std::make_shared<CursorOverlay>(CursorControl{
      .canHide = [] { return vrel::Cursor::canHide(); },
      .hide = [] { vrel::Cursor::hide(); },
      .show = [] { vrel::Cursor::show(); },
      .isVisible = [] { return vrel::Cursor::isVisible(); },
  });

  // Loading repairs a snap key that is not a single member of the move chord.
  WindowKeys keys = WindowKeys::load(defaults_);
  binding_ = vrel::GestureBinding{.move = modifier(keys.move),
                                  .resize = modifier(keys.resize),
                                  .snapRetapKey = modifier(keys.snap),
                                  // The snap retap waits as long as the desktop's double click.
                                  .snapRetapInterval = platform::DesktopSettings::shared().current().doubleClickInterval,
                                  .enabled = {vrel::Gesture::move, vrel::Gesture::resize, vrel::Gesture::snap}};
  desktopKeys_ = desktopKeysFor(defaults_, keys);

  const WindowFeatures switches = features();
  auto binding = engineBindingFor(switches);
  auto tuning = vrel::Tuning::load(defaults_);

  // The callbacks hold shared pointers to the overlays and the screen cache rather than the
  // manager, so a job already queued can still run after stop. The screen snapshot and the
  // own-window test must return a value and so run on the calling thread; the others are posted.
  vrel::VrelEngine::Callbacks callbacks;
  callbacks.screens = [screens = screens_] { return screens->snapshot(); };
  callbacks.preview = [overlay = overlay_](const std::optional<platform::Rect>& frame) {
    onMain([overlay, frame] { overlay->show(frame); });
  };
  callbacks.reportGrip = [cursor = cursor_](const std::optional<vrel::Grip>& grip) {
    onMain([cursor, grip] { cursor->show(grip); });
  };
  callbacks.reportEngaged = [cursor = cursor_] { onMain([cursor] { cursor->engaged(); }); };
  callbacks.follow = [cursor = cursor_](platform::Point point) { onMain([cursor, point] { cursor->follow(point); }); };
  callbacks.isOwnWindow = [](platform::Point point) { return OwnWindows::contains(point.x, point.y); };

  auto engine = std::make_unique<vrel::VrelEngine>(binding, tuning, std::move(callbacks));
  // On failure everything made above is dropped, so binding() and desktopKeys() are empty again
  // whenever no engine runs. The enabled setting stays on, and start has to be called again once
  // the permission is there.
  if (!engine->gestures().start()) {
    // Without the permission to watch input nothing runs; the system is asked to prompt.
    screens_.reset();
    overlay_.reset();
    cursor_.reset();
    binding_.reset();
    desktopKeys_.reset();
    engine.reset();
    requestAccessibility();
    return;
  }
  engine_ = std::move(engine);
  engineBinding_ = binding;
  std::weak_ptr<WindowManager*> weak = self_;
  // Runs on a later turn of the main queue, so the indicator doesn't exist yet when start returns.
  platform::mainQueue().post([weak, switches] {
    auto held = weak.lock();
    if (!held || *held == nullptr) return;
    WindowManager& manager = **held;
    // A stop before this runs leaves no desktop features and no indicator behind.
    if (!manager.engine_ || !manager.binding_) return;
    manager.applySpaces(switches);
    manager.applyIndicator(switches);
  });
}

void WindowManager::stop() {
  if (cursor_) {
    // Queued jobs may keep the overlay alive past the reset below, so it is marked and retired
    // first, before the engine stops.
    cursor_->retired = true;
    cursor_->retire();
  }
  if (engine_) {
    engine_->stop();
    engine_.reset();
  }
  binding_.reset();
  desktopKeys_.reset();
  engineBinding_.reset();
  screens_.reset();
  overlay_.reset();
  cursor_.reset();
  if (indicator_) {
    indicator_->remove();
    indicator_.reset();
  }
  // Lets the next start with throwing on check the preference again. keysSuspended_ isn't reset,
  // so an engine started during a suspension has no gestures enabled until resumeKeys.
  dragOnGestureChecked_ = false;
}

void WindowManager::setFeatures(const WindowFeatures& features) {
  // Saved even when no engine runs; apply then does nothing and the next start reads the switches.
  features.save(defaults_);
  apply(features);
}

bool WindowManager::setKeys(ModifierKeys move, ModifierKeys resize, ModifierKeys snap, ModifierKeys desktop) {
  WindowKeys keys(move, resize, snap, desktop);
  if (!WindowKeys::save(defaults_, keys)) return false;
  if (engine_ && binding_) {
    binding_->move = modifier(keys.move);
    binding_->resize = modifier(keys.resize);
    binding_->snapRetapKey = modifier(keys.snap);
    // Must follow the save, because desktopKeysFor looks in the stored defaults for a chosen
    // chord.
    desktopKeys_ = desktopKeysFor(defaults_, keys);
    apply(features());
  }
  return true;
}

void WindowManager::suspendKeys() {
  // Suspension is a flag, not a count: after two calls, one resumeKeys brings the keys back.
  if (keysSuspended_) return;
  keysSuspended_ = true;
  apply(features());
}

void WindowManager::resumeKeys() {
  if (!keysSuspended_) return;
  keysSuspended_ = false;
  apply(features());
}

void WindowManager::requestAccessibility() {
  (void)platform::SystemPlatform::get<platform::AppAccessibility>().isProcessTrusted(true);
}

void WindowManager::apply(const WindowFeatures& features) {
  if (!engine_ || !binding_) return;
  auto binding = engineBindingFor(features);
  engine_->setBinding(binding);
  engineBinding_ = binding;
  applySpaces(features);
  applyIndicator(features);
}

// Needs engine_, binding_ and desktopKeys_ to be set, which both callers ensure by testing the
// engine and binding first.
void WindowManager::applySpaces(const WindowFeatures& features) {
  std::optional<vrel::Modifier> throwChord;
  if (features.throwToSpace) {
    throwChord = binding_->move;
    // One check for each time throwing comes on: changing a chord meanwhile adds none, but
    // switching throwing off and on again does. The check itself runs on a background queue.
    if (!dragOnGestureChecked_) {
      dragOnGestureChecked_ = true;
      ++dragOnGestureChecks_;
      platform::Dispatch::global([] { vrel::DragOnGesture{}.ensure(); });
    }
  } else {
    dragOnGestureChecked_ = false;
  }
  // While suspended, a default DesktopKeys goes to the engine and desktopKeys_ stays as it is,
  // ready for resumeKeys.
  engine_->configureSpaces(true, features.spaces, vrel::SpaceShortcuts::current(), throwChord,
                           keysSuspended_ ? vrel::DesktopKeys{} : *desktopKeys_);
}

// Acts only when the switch and the indicator disagree, so repeated calls with the same switches
// keep the existing one.
void WindowManager::applyIndicator(const WindowFeatures& features) {
  if (features.menuBar && !indicator_) {
    indicator_ = std::make_unique<SpaceIndicator>();
  } else if (!features.menuBar && indicator_) {
    indicator_->remove();
    indicator_.reset();
  }
}

}  // namespace kivo
