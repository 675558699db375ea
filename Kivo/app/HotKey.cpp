#include "Kivo/app/HotKey.h"

#include <cstdlib>
#include <map>

#include "platform/foundation/RunLoop.h"

namespace kivo {

namespace {

// Touched on the main thread only, like every hot-key call.
struct ProcessState {
  platform::HotKeyCenter* installedOn = nullptr;
  std::uint32_t nextIdentifier = 1;
  std::map<std::uint32_t, HotKey::Handler> handlers;
};

ProcessState& state() {
  static ProcessState shared;
  return shared;
}

}  // namespace

std::unique_ptr<HotKey> HotKey::create(std::uint32_t keyCode, std::uint32_t modifiers, Handler handler) {
  auto& process = state();
  auto& center = platform::HotKeyCenter::shared();
  if (process.installedOn != &center) {
    // A failed installation uses up no identifier; the next creation tries again.
    if (center.installHandler(&HotKey::handleEvent, false) != platform::HotKeyStatus::noErr) return nullptr;
    process.installedOn = &center;
  }
  std::uint32_t identifier = process.nextIdentifier++;
  auto reference = center.registerHotKey(keyCode, modifiers, platform::HotKeyID{signature, identifier});
  if (!reference) return nullptr;
  process.handlers[identifier] = std::move(handler);
  return std::unique_ptr<HotKey>(new HotKey(identifier, *reference));
}

HotKey::~HotKey() { unregister(); }

void HotKey::unregister() {
  if (!reference_) return;
  (void)platform::HotKeyCenter::shared().unregisterHotKey(*reference_);
  reference_.reset();
  state().handlers.erase(identifier_);
}

bool HotKey::fire(std::uint32_t identifier) {
  auto& handlers = state().handlers;
  auto found = handlers.find(identifier);
  if (found == handlers.end()) return false;
  // A handler may unregister its own chord; run a copy so the table can change under it.
  Handler handler = found->second;
  handler();
  return true;
}

std::int32_t HotKey::handleEvent(const platform::HotKeyEvent& event) {
  if (!event.hotKeyID) return event.hotKeyID.error();
  if (event.hotKeyID->signature != signature) return platform::HotKeyStatus::eventNotHandledErr;
  // The center delivers on the main queue; anything else is a programming error.
  if (!platform::mainQueue().isCurrent()) std::abort();
  return fire(event.hotKeyID->id) ? platform::HotKeyStatus::noErr : platform::HotKeyStatus::eventNotHandledErr;
}

void HotKey::resetForTesting() {
  auto& process = state();
  process.installedOn = nullptr;
  process.nextIdentifier = 1;
  process.handlers.clear();
}

}  // namespace kivo
