#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

namespace kivo {

// The panel's own caret: a tall bar while the field is empty, a thin one once it holds text,
// drawn in the accent colour in place of the field editor's insertion point. It stays solid
// while the person types and blinks half a second after the last activity.
class SearchCaret final : public platform::View {
 public:
  static constexpr platform::Size largeSize{4, 44};
  static constexpr platform::Size smallSize{2, 22};
  static constexpr double blinkDelay = 0.5;
  static constexpr double blinkHalfCycle = 0.6;
  // The fade's steps of opacity each way, each one frame: small enough that the bar dims and
  // returns smoothly along its eased curve; each step mixes and sends only the bar's few pixels.
  static constexpr int blinkSteps = 16;

  SearchCaret();
  ~SearchCaret() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  // 4 x 44 when the field is empty, 2 x 22 otherwise; the centre stays where it is. Animated,
  // a change of size springs from the old size to the new one.
  void setLarge(bool large, bool animated = false);
  bool isLarge() const { return large_; }
  // Solid now, blinking half a second from now (unless restarted or stopped before).
  void restartBlink();
  // Solid at once, with no blink pending.
  void stopBlink();
  bool isBlinking() const;
  bool isBlinkPending() const { return pendingBlink_ && !pendingBlink_.isCancelled(); }

  // The spring of the size change: a response of 0.28 s at a damping ratio of 0.7.
  static std::shared_ptr<platform::SpringAnimation> spring(std::string keyPath, double from, double to);

 private:
  void startBlink();
  bool large_ = true;
  platform::WorkItem pendingBlink_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
