#pragma once

#include <memory>
#include <optional>

#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView;
class TextField;

// The usual content of a table cell: a view that may name a text field and an image view among
// its subviews for the table's owner to fill. Cells are reused by their identifier. On an
// emphasized selection (accent-coloured) the text field's label colours turn white, as the
// platform draws selected rows, and come back when the row is no longer selected.
class TableCellView : public View {
 public:
  enum class BackgroundStyle { normal, emphasized };

  using View::View;

  TextField* textField() const { return textField_.lock().get(); }
  void setTextField(const std::shared_ptr<TextField>& field);
  ImageView* imageView() const { return imageView_.lock().get(); }
  void setImageView(const std::shared_ptr<ImageView>& image) { imageView_ = image; }

  BackgroundStyle backgroundStyle() const { return style_; }
  virtual void setBackgroundStyle(BackgroundStyle style);

  std::string accessibilityRole() const override { return AccessibilityRole::cell; }
  bool isAccessibilityElement() const override { return true; }

 private:
  std::weak_ptr<TextField> textField_;
  std::weak_ptr<ImageView> imageView_;
  BackgroundStyle style_ = BackgroundStyle::normal;
  // The colour the text field had before an emphasized selection turned it white.
  std::optional<DynamicColor> savedColor_;
};

}  // namespace platform
