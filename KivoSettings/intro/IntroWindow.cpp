/*
 * Builds a clear, borderless window over a given frame and steers its keyboard input and fading.
 * Events meet the close chord check first: a chord ends at onClose, and everything else goes on to
 * the base window. Reading, setting and animating the alpha all go through WindowAlpha, so the
 * three act on the same value.
 */
#include "KivoSettings/intro/IntroWindow.h"

#include "KivoSettings/intro/IntroScene.h"
#include "KivoSettings/intro/WindowAlpha.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"

namespace kivo {

IntroWindow::IntroWindow(platform::Rect screenFrame, bool takesKeyboard)
    : platform::Window(screenFrame, platform::WindowStyle::borderless), takesKeyboard_(takesKeyboard) {
  using namespace platform;
  setLevel(WindowLevel::statusBar);
  setOpaque(false);
  setHasShadow(false);
  // Closing must not release the window; its life is left to whoever holds it.
  setReleasedWhenClosed(false);
  setHidesOnDeactivate(true);
  setCollectionBehavior(WindowCollection::canJoinAllSpaces | WindowCollection::stationary |
                        WindowCollection::ignoresCycle | WindowCollection::fullScreenAuxiliary);
  setTitle("Welcome to Kivo");
  setFrame(screenFrame, false);
  auto content = std::make_shared<View>();
  content->setWantsLayer(true);
  setContentView(content);
}

double IntroWindow::alpha() const { return WindowAlpha::get(*this); }

void IntroWindow::setAlpha(double alpha) { WindowAlpha::set(*this, alpha); }

void IntroWindow::animateAlpha(double alpha, double duration, platform::TimingFunction timing) {
  WindowAlpha::animate(*this, alpha, duration, timing);
}

void IntroWindow::cancelOperation() {
  if (onCancel) onCancel();
}

bool IntroWindow::isCloseChord(const platform::Event& event) {
  using namespace platform;
  if (event.type != Event::Type::keyDown) return false;
  // Caps Lock is left out of the mask, so it can't spoil the chord. The test below is for
  // equality: Command-Shift-W and Command-Control-W each leave two flags in `held` and are
  // refused.
  std::uint64_t held = event.modifierFlags & (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option |
                                              ModifierFlag::command | ModifierFlag::function);
  // Command on the platform; Control serves as well, as in the settings window.
  if (held != ModifierFlag::command && held != ModifierFlag::control) return false;
  // With Caps Lock on the key may come as "W", which still has to match.
  std::string key = TextServices::lowercased(event.charactersIgnoringModifiers);
  return key == "w" || key == "q";
}

void IntroWindow::sendEvent(const platform::Event& event) {
  // The intro's own views take no key equivalents, so the chord is ours when it is one.
  if (isCloseChord(event)) {
    // The chord is swallowed even when no handler is set.
    if (onClose) onClose();
    return;
  }
  platform::Window::sendEvent(event);
}

}  // namespace kivo
