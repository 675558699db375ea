#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// One figure of the Statistics tab: its caption above, its number below. Both labels end in an
// ellipsis when the tile is too narrow, rather than widening it.
class StatTile final : public platform::View {
 public:
  static constexpr double height = 44;
  static constexpr const char* noValue = "\u2013";

  explicit StatTile(std::string caption);

  platform::TextField& caption() { return *caption_; }
  platform::TextField& valueLabel() { return *valueLabel_; }

  platform::Size intrinsicContentSize() const override { return {noIntrinsicMetric, height}; }
  void layout() override;

 private:
  std::shared_ptr<platform::TextField> caption_;
  std::shared_ptr<platform::TextField> valueLabel_;
};

}  // namespace kivo
