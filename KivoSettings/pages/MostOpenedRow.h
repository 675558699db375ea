#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// One row of the Statistics tab's "Most Opened" list: the item's icon, its name and how often
// it was opened. The count always shows whole at the right; a long name gives way and ends in
// an ellipsis. The page fills the labels, the icon and the row's tool tip.
class MostOpenedRow final : public platform::View {
 public:
  static constexpr double height = 26;
  static constexpr double iconSize = 20;
  static constexpr double spacing = 8;

  explicit MostOpenedRow(platform::Rect frame = {});

  platform::ImageView& icon() { return *icon_; }
  platform::TextField& name() { return *name_; }
  platform::TextField& count() { return *count_; }

  platform::Size intrinsicContentSize() const override { return {noIntrinsicMetric, height}; }
  void layout() override;

 private:
  std::shared_ptr<platform::ImageView> icon_;
  std::shared_ptr<platform::TextField> name_;
  std::shared_ptr<platform::TextField> count_;
};

}  // namespace kivo
