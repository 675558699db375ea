#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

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

  static constexpr const char* cardAnimationKey = "kivo.card";

  // The opening runs from the start pose to rest over the opening keyframes; the closing from
  // rest to the style's last pose, which it holds until the panel is ordered out.
  void playOpening(PanelMotion::Pose start = PanelMotion::hiddenPose);
  void playClosing(PanelMotion::ClosingStyle style);
  // Keyframes of the card's scale, opacity and drop on the host's layer, under `key`; held at
  // the last pose when `holds`.
  void addCardAnimation(std::span<const PanelMotion::Pose> poses, std::span<const double> times, const std::string& key,
                        bool holds);
  // The pose the card shows now, on the media clock.
  PanelMotion::Pose presentedPose() const;
  void removeCardAnimation();
  std::optional<PanelMotion::ClosingStyle> closingStyle() const { return closing_; }

 private:
  struct Geometry {
    platform::Point centreOffset;
    platform::Point down{0, 1};
  };
  // Poses scale about the card's centre and drop down the screen.
  Geometry cardGeometry() const;
  platform::AffineTransform transformOf(const PanelMotion::Pose& pose, const Geometry& geometry) const;

  std::shared_ptr<PanelContentView> content_;
  std::optional<PanelMotion::ClosingStyle> closing_;
};

}  // namespace kivo
