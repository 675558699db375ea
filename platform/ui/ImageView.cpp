/*
 * Picks between a bitmap and a symbol, sizes it and draws it centred. setImage and setSymbol each
 * clear the other source, and both invalidate the intrinsic size and ask for a redraw. draw takes
 * its picture from displayedImage and its place from imageRect, which both follow the source
 * chosen last.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace platform {

ImageView::ImageView(Rect frame) : View(frame) {}

std::shared_ptr<ImageView> ImageView::withImage(Image image) {
  auto view = std::make_shared<ImageView>();
  view->setImage(std::move(image));
  view->setFrameSize(view->naturalSize());
  return view;
}

std::shared_ptr<ImageView> ImageView::withSymbol(std::string_view name, double pointSize, FontWeight weight) {
  auto view = std::make_shared<ImageView>();
  if (!view->setSymbol(name, pointSize, weight)) return nullptr;
  view->setFrameSize(view->naturalSize());
  return view;
}

void ImageView::setImage(std::optional<Image> image) {
  image_ = std::move(image);
  // naturalSize and displayedImage look at the symbol first, so one left here would hide the new
  // bitmap.
  symbol_.clear();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

bool ImageView::setSymbol(std::string_view name, double pointSize, FontWeight weight) {
  image_.reset();
  bool known = symbol_.choose(name, pointSize, weight);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  return known;
}

void ImageView::setContentTintColor(std::optional<DynamicColor> color) {
  tint_ = std::move(color);
  setNeedsDisplay();
}

void ImageView::setImageScaling(Scaling scaling) {
  scaling_ = scaling;
  setNeedsDisplay();
}

std::optional<Image> ImageView::displayedImage() const {
  if (symbol_.empty()) return image_;
  // The colour is resolved at each call, so a redraw after an appearance change picks up the new
  // one.
  return symbol_.image(tint_ ? tint_->resolved() : DynamicColor::label().resolved(), backingScaleFactor());
}

Size ImageView::naturalSize() const {
  if (!symbol_.empty()) return symbol_.size();
  return image_ ? image_->size() : Size{};
}

Size ImageView::intrinsicContentSize() const {
  Size size = naturalSize();
  // With nothing to show, the view states no preferred size instead of asking for zero.
  if (size.width <= 0 || size.height <= 0) return {noIntrinsicMetric, noIntrinsicMetric};
  return size;
}

Rect ImageView::imageRect() const {
  Size natural = naturalSize();
  Rect b = bounds();
  if (natural.width <= 0 || natural.height <= 0 || b.isEmpty()) return {};
  Size drawn = natural;
  // The largest factor at which both axes fit. A 40 × 20 image in a 20 × 20 view gives min(0.5, 1)
  // = 0.5 and is drawn 20 × 10. In a 100 × 100 view it gives 2.5: proportionallyDown keeps 40 × 20
  // at (30, 40), proportionallyUpOrDown draws 100 × 50 at (0, 25).
  double fit = std::min(b.width() / natural.width, b.height() / natural.height);
  switch (scaling_) {
    case Scaling::proportionallyDown:
      if (fit < 1) drawn = {natural.width * fit, natural.height * fit};
      break;
    case Scaling::proportionallyUpOrDown: drawn = {natural.width * fit, natural.height * fit}; break;
    case Scaling::axesIndependently: drawn = b.size; break;
    case Scaling::none: break;
  }
  return {b.midX() - drawn.width / 2, b.midY() - drawn.height / 2, drawn.width, drawn.height};
}

void ImageView::draw(GraphicsContext& c, const Rect&) {
  auto image = displayedImage();
  if (!image) return;
  Rect r = imageRect();
  if (r.isEmpty()) return;
  c.save();
  // With Scaling::none the image can be larger than the view.
  c.clipToRect(bounds());
  c.drawImage(*image, r);
  c.restore();
}

}  // namespace platform
