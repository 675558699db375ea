#pragma once

#include "platform/ui/Button.h"

namespace kivo {

// A button that shrinks to 95 % about its centre while pressed and springs back on release.
class SetupPressButton final : public platform::Button {
 public:
  static constexpr const char* pressKey = "setupPress";
  explicit SetupPressButton(std::string title = {});

  bool animatesPress = true;

  void mouseDown(const platform::Event& event) override;
  void mouseUp(const platform::Event& event) override;

 private:
  void animate(bool pressing);
  bool pressed_ = false;
};

}  // namespace kivo
