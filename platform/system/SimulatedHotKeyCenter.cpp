/*
 * Keeps hot key registrations in a table and plays key presses against it. A press looks up the
 * chord's registration and posts a pressed and then a released event to the main queue, where the
 * installed handler runs and its answer is recorded. Chords are masked with hotKeyChordMask before
 * they are stored or compared, so modifier bits outside the mask make no difference.
 */
#include "platform/system/SimulatedHotKeyCenter.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::uint32_t chordOnly(std::uint32_t modifiers) { return modifiers & hotKeyChordMask; }
}  // namespace

// A set failure wins even over an empty handler. When an installation fails, the earlier handler
// stays in place and the count does not grow.
std::int32_t SimulatedHotKeyCenter::installHandler(Handler handler, bool wantsReleases) {
  if (installFailure_ != HotKeyStatus::noErr) return installFailure_;
  if (!handler) return HotKeyStatus::paramErr;
  handler_ = std::move(handler);
  wantsReleases_ = wantsReleases;
  ++installCount_;
  return HotKeyStatus::noErr;
}

std::optional<HotKeyReference> SimulatedHotKeyCenter::holder(std::uint32_t keyCode, std::uint32_t modifiers) const {
  for (const auto& [reference, r] : live_) {
    if (r.keyCode == keyCode && r.modifiers == chordOnly(modifiers)) return reference;
  }
  return std::nullopt;
}

std::expected<HotKeyReference, std::int32_t> SimulatedHotKeyCenter::registerHotKey(std::uint32_t keyCode,
                                                                                   std::uint32_t modifiers,
                                                                                   HotKeyID identity) {
  // A chord is one key with its modifiers; a second registration of the same chord, ours or
  // another app's, is refused as the system refuses it.
  if (taken_.contains({keyCode, chordOnly(modifiers)}) || holder(keyCode, modifiers)) {
    return std::unexpected(HotKeyStatus::eventHotKeyExistsErr);
  }
  HotKeyReference reference = nextReference_++;
  // The masked modifiers are stored because holder compares them directly with a masked argument.
  live_[reference] = Registration{keyCode, chordOnly(modifiers), identity};
  return reference;
}

std::int32_t SimulatedHotKeyCenter::unregisterHotKey(HotKeyReference reference) {
  // A second call with the same reference finds nothing, answers paramErr and is not counted.
  if (live_.erase(reference) == 0) return HotKeyStatus::paramErr;
  ++unregisterCount_;
  return HotKeyStatus::noErr;
}

// This affects later registrations only; a chord already in live_ keeps its registration and still
// answers presses.
void SimulatedHotKeyCenter::setTakenByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers, bool taken) {
  if (taken) {
    taken_.insert({keyCode, chordOnly(modifiers)});
  } else {
    taken_.erase({keyCode, chordOnly(modifiers)});
  }
}

bool SimulatedHotKeyCenter::press(std::uint32_t keyCode, std::uint32_t modifiers) {
  auto reference = holder(keyCode, modifiers);
  if (!reference) return false;
  HotKeyID identity = live_.at(*reference).identity;
  deliver(HotKeyEvent{HotKeyEvent::Kind::pressed, identity});
  deliver(HotKeyEvent{HotKeyEvent::Kind::released, identity});
  return true;
}

void SimulatedHotKeyCenter::deliver(HotKeyEvent event) {
  mainQueue().post([this, alive = std::weak_ptr<int>(alive_), event] {
    // The handler is checked at delivery, not when the event was posted, so an event queued before
    // installHandler reaches the handler installed meanwhile.
    if (alive.expired() || !handler_) return;
    if (event.kind == HotKeyEvent::Kind::released && !wantsReleases_) return;
    answers_.push_back(handler_(event));
  });
}

std::map<std::pair<std::uint32_t, std::uint32_t>, HotKeyID> SimulatedHotKeyCenter::registrations() const {
  std::map<std::pair<std::uint32_t, std::uint32_t>, HotKeyID> out;
  for (const auto& [reference, r] : live_) out[{r.keyCode, r.modifiers}] = r.identity;
  return out;
}

}  // namespace platform
