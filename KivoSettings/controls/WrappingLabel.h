#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace kivo {

// A label that wraps its text by words into a preferred width, up to a number of lines, for the
// notes and warnings under the settings' controls.
class WrappingLabel final : public platform::View {
 public:
  explicit WrappingLabel(std::string text = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  void setFont(platform::Font font);
  const platform::DynamicColor& textColor() const { return color_; }
  void setTextColor(platform::DynamicColor color);
  void setAlignment(platform::TextAlignment alignment);
  double preferredMaxLayoutWidth() const { return maxWidth_; }
  void setPreferredMaxLayoutWidth(double width);
  // 0: no limit.
  void setMaximumNumberOfLines(int lines);
  int lineCount() const;

  platform::Size intrinsicContentSize() const override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  std::string accessibilityRole() const override;
  std::string accessibilityLabel() const override { return text_; }
  bool isAccessibilityElement() const override { return !text_.empty() && !isHidden(); }

 private:
  platform::TextLayout layout(const platform::Color& color) const;
  std::string text_;
  platform::Font font_ = platform::Font::system(11);
  platform::DynamicColor color_ = platform::DynamicColor::secondaryLabel();
  platform::TextAlignment alignment_ = platform::TextAlignment::left;
  double maxWidth_ = 150;
  int maximumLines_ = 0;
  // The size last measured, until the text or its layout changes: layouts ask again and again.
  mutable std::optional<platform::Size> measured_;
};

}  // namespace kivo
