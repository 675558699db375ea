#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Window.h"

namespace kivo {

class IntroScene;

// One transparent, borderless window over a whole screen. Only the key screen's window takes
// the keyboard and holds the drawing; Esc cancels, Command-W and Command-Q close.
class IntroWindow final : public platform::Window {
 public:
  IntroWindow(platform::Rect screenFrame, bool takesKeyboard);

  std::function<void()> onCancel;
  std::function<void()> onClose;
  std::shared_ptr<IntroScene> scene;
  bool takesKeyboard() const { return takesKeyboard_; }

  // The window's alpha, shown through its content's layer.
  double alpha() const;
  void setAlpha(double alpha);
  // Moves the alpha there over `duration` with `timing`; the completion runs when it arrives.
  void animateAlpha(double alpha, double duration, platform::TimingFunction timing);

  bool canBecomeKeyWindow() const override { return takesKeyboard_; }
  bool canBecomeMainWindow() const override { return takesKeyboard_; }
  void cancelOperation() override;
  void sendEvent(const platform::Event& event) override;

  // Whether a key press is the intro's close chord: exactly Command (Caps Lock aside) with
  // "w" or "q".
  static bool isCloseChord(const platform::Event& event);

 private:
  bool takesKeyboard_;
};

}  // namespace kivo
