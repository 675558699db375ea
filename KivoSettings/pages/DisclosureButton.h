#pragma once

#include <functional>
#include <string>

#include "platform/ui/Button.h"

namespace kivo {

// A disclosure triangle with its title beside it: a click on either, the space bar or an
// accessibility press turns it (right: closed, down: open) and sends its action.
class DisclosureButton final : public platform::Button {
 public:
  explicit DisclosureButton(std::string title);

  bool isOpen() const { return open_; }
  // Sets the state without telling anyone.
  void setOpen(bool open);
  // After each turn by a person, with the new state.
  std::function<void(bool open)> onToggle;

  platform::Size intrinsicContentSize() const override;
  platform::Size fittingSize() const override { return intrinsicContentSize(); }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  std::string accessibilityRole() const override { return platform::AccessibilityRole::checkBox; }
  platform::AccessibilityValue accessibilityValue() const override { return open_; }

 private:
  bool open_ = false;
};

}  // namespace kivo
