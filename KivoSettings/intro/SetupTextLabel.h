#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace kivo {

// A label of the setup pages that wraps its text at word boundaries into its preferred width,
// as the page bodies need; its fitting size is the wrapped text's.
class SetupTextLabel final : public platform::View {
 public:
  SetupTextLabel(std::string text, platform::Font font, platform::DynamicColor color,
                 platform::TextAlignment alignment);

  const std::string& text() const { return text_; }
  const platform::Font& font() const { return font_; }
  std::optional<double> preferredMaxLayoutWidth;

  platform::Size fittingSize() const override;
  platform::Size intrinsicContentSize() const override { return fittingSize(); }
  std::optional<double> firstBaselineOffsetFromTop() const override;
  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }

  std::string accessibilityRole() const override { return platform::AccessibilityRole::staticText; }
  std::string accessibilityLabel() const override { return text_; }
  bool isAccessibilityElement() const override { return true; }

 private:
  platform::TextLayout layout(std::optional<double> width) const;
  std::string text_;
  platform::Font font_;
  platform::DynamicColor color_;
  platform::TextAlignment alignment_;
};

}  // namespace kivo
