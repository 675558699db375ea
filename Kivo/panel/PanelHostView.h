#pragma once

#include <memory>
#include <optional>

#include "Kivo/panel/PanelContentView.h"
#include "core/search/PanelLayout.h"
#include "platform/ui/View.h"

namespace kivo {

// The panel's content view: the rounded card that holds the content, and the pose the card
// is shown in while it opens and closes.
class PanelHostView final : public platform::View {
 public:
  explicit PanelHostView(std::shared_ptr<PanelContentView> content);

  bool isFlipped() const override { return true; }
  void layout() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  PanelContentView& content() const { return *content_; }

  // The opening runs from the start pose to rest over the opening keyframes; the closing from
  // rest to the style's last pose, which it keeps until the panel is ordered out.
  void playOpening(PanelMotion::Pose start = PanelMotion::hiddenPose);
  void playClosing(PanelMotion::ClosingStyle style);
  // The pose the card shows now, on the media clock.
  PanelMotion::Pose presentedPose() const;
  void removeCardAnimation();
  std::optional<PanelMotion::ClosingStyle> closingStyle() const { return closing_; }

 private:
  std::shared_ptr<PanelContentView> content_;
  struct Motion {
    double started = 0;
    PanelMotion::Pose start;
  };
  std::optional<Motion> opening_;
  std::optional<Motion> closingMotion_;
  std::optional<PanelMotion::ClosingStyle> closing_;
  void applyPose(const PanelMotion::Pose& pose);
};

}  // namespace kivo
