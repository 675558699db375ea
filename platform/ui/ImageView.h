#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace platform {

// Shows one image: a bitmap, or a named symbol drawn afresh in its tint colour for the
// appearance and scale it is shown in. The image sits in the middle of the view, scaled by the
// view's scaling rule.
class ImageView : public View {
 public:
  enum class Scaling {
    // Shrinks to fit, keeping the aspect ratio, but never grows.
    proportionallyDown,
    // Grows or shrinks to fit, keeping the aspect ratio.
    proportionallyUpOrDown,
    // Fills the view, each axis on its own.
    axesIndependently,
    // Keeps the image's own size.
    none,
  };

  explicit ImageView(Rect frame = {});
  static std::shared_ptr<ImageView> withImage(Image image);
  // None when the symbol is not one we draw.
  static std::shared_ptr<ImageView> withSymbol(std::string_view name, double pointSize = 13,
                                               FontWeight weight = FontWeight::regular);

  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  // A symbol replaces any bitmap; false (and nothing shown) for a name we do not draw.
  bool setSymbol(std::string_view name, double pointSize = 13, FontWeight weight = FontWeight::regular);
  const std::string& symbolName() const { return symbol_.name(); }
  // The colour a symbol is drawn in; none draws it in the label colour.
  const std::optional<DynamicColor>& contentTintColor() const { return tint_; }
  void setContentTintColor(std::optional<DynamicColor> color);
  Scaling imageScaling() const { return scaling_; }
  void setImageScaling(Scaling scaling);

  // Where the image is drawn, in the view's bounds.
  Rect imageRect() const;
  // The symbol or the bitmap as it is drawn now (the symbol resolved for the current
  // appearance at the view's scale).
  std::optional<Image> displayedImage() const;

  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }

  std::string accessibilityRole() const override { return AccessibilityRole::image; }
  bool isAccessibilityElement() const override { return true; }

 private:
  Size naturalSize() const;
  std::optional<Image> image_;
  NamedSymbol symbol_;
  std::optional<DynamicColor> tint_;
  Scaling scaling_ = Scaling::proportionallyDown;
};

}  // namespace platform
