#pragma once

#include "platform/ui/View.h"

namespace kivo {

// The tilted app-icon sticker at the top of the setup window: a white card with a dark shadow,
// the blue face and Kivo's caret.
class SetupSticker final : public platform::View {
 public:
  explicit SetupSticker(platform::Rect frame = {});
  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }
};

}  // namespace kivo
