#pragma once

#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace kivo {

// A soft round patch in the colour of the selected temperature, behind the slider's knob.
// It never takes a click: the slider under it gets every mouse event.
class GlowView final : public platform::View {
 public:
  static constexpr double diameter = 40;

  const std::optional<platform::Color>& color() const { return color_; }
  // None draws nothing.
  void setColor(std::optional<platform::Color> color);

  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  platform::View* hitTest(platform::Point) override { return nullptr; }

 private:
  std::optional<platform::Color> color_;
};

}  // namespace kivo
