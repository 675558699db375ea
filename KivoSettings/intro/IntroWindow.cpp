#include "KivoSettings/intro/IntroWindow.h"

#include "KivoSettings/intro/IntroScene.h"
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

double IntroWindow::alpha() const {
  auto* content = contentView();
  return content && content->layer() ? content->layer()->opacity() : 1;
}

void IntroWindow::setAlpha(double alpha) {
  if (auto* content = contentView()) {
    if (!content->layer()) content->setWantsLayer(true);
    content->layer()->removeAnimationForKey("alpha");
    content->layer()->setOpacity(alpha);
    setViewsNeedDisplay(true);
  }
}

void IntroWindow::animateAlpha(double alpha, double duration, platform::TimingFunction timing) {
  auto* content = contentView();
  if (!content) return;
  if (!content->layer()) content->setWantsLayer(true);
  auto* layer = content->layer();
  auto a = std::make_shared<platform::BasicAnimation>("opacity");
  a->fromValue = layer->presentation().opacity;
  a->toValue = alpha;
  a->duration = duration;
  a->timingFunction = timing;
  layer->setOpacity(alpha);
  layer->addAnimation(a, "alpha");
  setViewsNeedDisplay(true);
}

void IntroWindow::cancelOperation() {
  if (onCancel) onCancel();
}

bool IntroWindow::isCloseChord(const platform::Event& event) {
  using namespace platform;
  if (event.type != Event::Type::keyDown) return false;
  std::uint64_t held = event.modifierFlags & (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option |
                                              ModifierFlag::command | ModifierFlag::function);
  if (held != ModifierFlag::command) return false;
  std::string key = TextServices::lowercased(event.charactersIgnoringModifiers);
  return key == "w" || key == "q";
}

void IntroWindow::sendEvent(const platform::Event& event) {
  // The intro's own views take no key equivalents, so the chord is ours when it is one.
  if (isCloseChord(event)) {
    if (onClose) onClose();
    return;
  }
  platform::Window::sendEvent(event);
}

}  // namespace kivo
