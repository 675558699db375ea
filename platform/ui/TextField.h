#pragma once

#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace platform {

// A line of text. As a label (the only form the programs use so far) it is not editable, has
// no bezel and draws no background; its natural size is its text's plus two points on each
// side, as the platform's labels are.
class TextField : public View {
 public:
  static constexpr double horizontalPadding = 2;

  explicit TextField(std::string text = {});
  static std::shared_ptr<TextField> label(std::string text);

  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font font);
  const DynamicColor& textColor() const { return color_; }
  void setTextColor(DynamicColor color);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  TextTruncation truncation() const { return truncation_; }
  void setTruncation(TextTruncation truncation);
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on) { drawsBackground_ = on; }

  Size intrinsicContentSize() const override;
  Size fittingSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;

  std::string accessibilityRole() const override { return AccessibilityRole::staticText; }
  std::string accessibilityLabel() const override { return text_; }
  bool isAccessibilityElement() const override { return true; }

 private:
  AttributedString attributed() const;
  std::string text_;
  Font font_ = Font::system(13);
  DynamicColor color_ = DynamicColor::label();
  TextAlignment alignment_ = TextAlignment::left;
  TextTruncation truncation_ = TextTruncation::none;
  bool editable_ = true;
  bool drawsBackground_ = false;
};

// The fonts of the system's own chrome.
namespace SystemFont {
inline constexpr double systemFontSize = 13;
inline constexpr double smallSystemFontSize = 11;
inline Font titleBarFont(double size) { return Font::system(size, FontWeight::bold); }
}  // namespace SystemFont

}  // namespace platform
