#pragma once

#include "platform/ui/View.h"

namespace kivo {

// The panel's own caret: a tall bar while the field is empty, a thin one once it holds text,
// drawn in the accent colour in place of the field editor's insertion point.
class SearchCaret final : public platform::View {
 public:
  SearchCaret() { setIdentifier("caret"); }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  // 4 x 44 when the field is empty, 2 x 22 otherwise; the centre stays where it is.
  void setLarge(bool large);
  bool isLarge() const { return large_; }
  void restartBlink();
  void stopBlink();
  bool isBlinking() const { return blinking_; }

 private:
  bool large_ = true;
  bool blinking_ = false;
};

}  // namespace kivo
