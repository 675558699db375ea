/*
 * Wires the gesture engine, drag thread, window throw and Space control together and forwards
 * settings to them. Gesture outcomes go into the drag thread's queue; the dragger gets a grip
 * callback that records whether the cursor can be hidden, and the follow callback passes points on
 * only while that record is true. The throw hook is given a callback that reports no grip through
 * the same wrapper, which clears the record.
 */
#include "window-engine/VrelEngine.h"

#include "window-engine/Cursor.h"

namespace vrel {

VrelEngine::VrelEngine(GestureBinding binding, Tuning tuning, Callbacks callbacks, WindowThrow::World throwWorld,
                       std::function<std::optional<AccessibilityWindow>(Point)> locate)
    : cursorFlag_(std::make_shared<CursorFlag>()) {
  // The callbacks hold the shared flag and not the engine, so the flag lives as long as any of
  // them does.
  auto flag = cursorFlag_;
  auto appGrip = callbacks.reportGrip;
  std::function<void(const std::optional<Grip>&)> reportGrip = [flag, appGrip](const std::optional<Grip>& grip) {
    // Relaxed order is enough: the flag stands alone and announces no other data.
    flag->flag.store(grip ? Cursor::canHide() : false, std::memory_order_relaxed);
    if (appGrip) appGrip(grip);
  };
  WindowDragger::Callbacks dragger{callbacks.screens, callbacks.preview,     reportGrip,
                                   callbacks.reportEngaged, callbacks.isOwnWindow, std::move(locate)};
  drags_ = std::make_unique<DragThread>(std::make_unique<WindowDragger>(
      std::move(dragger), tuning.screenMargin, Snapper{tuning.snapGap, tuning.snapDeadzone}));
  auto appFollow = callbacks.follow;
  auto follow = [flag, appFollow](Point p) {
    if (flag->flag.load(std::memory_order_relaxed) && appFollow) appFollow(p);
  };
  // The gesture callback keeps this bare pointer, so the drag thread must outlive the last
  // outcome.
  DragThread* queue = drags_.get();
  gestures_ = std::make_unique<GestureEngine>(
      std::move(binding), tuning.threshold, [queue](const Outcome& o) { queue->enqueue(o); }, follow);
  thrower_ = std::make_shared<WindowThrow>(callbacks.isOwnWindow, tuning.throwSettle, tuning.throwHold,
                                           std::move(throwWorld));
  auto hook = std::make_shared<ThrowGrabHook>(thrower_, [reportGrip] { reportGrip(std::nullopt); });
  spaces_ = std::make_unique<SpaceControl>(hook);
}

VrelEngine::~VrelEngine() { stop(); }

std::expected<void, VrelEngine::StartError> VrelEngine::start() {
  if (!gestures_->start()) return std::unexpected(StartError::tapRefused);
  return {};
}

void VrelEngine::setBinding(GestureBinding binding) { gestures_->setBinding(std::move(binding)); }

void VrelEngine::configureSpaces(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                                 const std::optional<Modifier>& throwChord, const std::optional<Modifier>& desktopChord) {
  spaces_->configure(wraps, switchesSpaces, shortcuts, throwChord, desktopChord);
}

void VrelEngine::configureSpaces(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                                 const std::optional<Modifier>& throwChord, const DesktopKeys& desktopKeys) {
  spaces_->configure(wraps, switchesSpaces, shortcuts, throwChord, desktopKeys);
}

void VrelEngine::stop() {
  // Gestures stop before the drag thread, since they feed its queue.
  gestures_->stop();
  spaces_->stop();
  drags_->stop();
}

}  // namespace vrel
