#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ImageView;
class TextField;

// The usual content of a table cell: a view that may name a text field and an image view among
// its subviews for the table's owner to fill. Cells are reused by their identifier.
class TableCellView : public View {
 public:
  using View::View;

  TextField* textField() const { return textField_.lock().get(); }
  void setTextField(const std::shared_ptr<TextField>& field) { textField_ = field; }
  ImageView* imageView() const { return imageView_.lock().get(); }
  void setImageView(const std::shared_ptr<ImageView>& image) { imageView_ = image; }

  std::string accessibilityRole() const override { return AccessibilityRole::cell; }
  bool isAccessibilityElement() const override { return true; }

 private:
  std::weak_ptr<TextField> textField_;
  std::weak_ptr<ImageView> imageView_;
};

}  // namespace platform
