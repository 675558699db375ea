#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Kivo/panel/PanelContentView.h"
#include "core/search/PanelLayout.h"
#include "platform/ui/View.h"

namespace kivo {

// The panel's content view, larger than the card: it holds the card at `cardFrame` with its
// shadow beneath it, and the transparent room around it into which the shadow falls and in
// which the card scales and drops while it opens and closes.
class PanelHostView final : public platform::View {
 public:
  explicit PanelHostView(std::shared_ptr<PanelContentView> content);

  bool isFlipped() const override { return true; }
  void layout() override;
  // The margin is no part of the panel: a click there hits nothing.
  platform::View* hitTest(platform::Point point) override;

  PanelContentView& content() const { return *content_; }
  platform::Layer& shadowLayer() const;

  // The card's rectangle in this view, from its top-left corner; empty until placed.
  const platform::Rect& cardFrame() const { return cardFrame_; }
  // Moves the card and its shadow; answers whether the rectangle changed (nothing is touched
  // when it did not).
  bool setCardFrame(const platform::Rect& card);

  // Room around the card inside the window: 52 points left, right and top, 150 below for the
  // shadow and a save close's drop.
  static constexpr double sideMargin = 52;
  static constexpr double bottomMargin = 150;
  static constexpr double shadowCornerRadius = 22;
  // The card's shadow: black at 0.3, radius 20, falling 12 points (the host is flipped), drawn in
  // a layer that reaches this far past the card.
  static constexpr double shadowOpacity = 0.3;
  static constexpr double shadowRadius = 20;
  static constexpr platform::Size shadowOffset{0, 12};
  static constexpr double shadowRoom = 64;
  struct Frames {
    platform::Rect window;  // screen coordinates, y upward
    platform::Rect card;    // in the host, from its top-left corner
    // The window's room around the card, which holds only the card's own shadow and the clear
    // space it scales and drops into: the rest is what the desktop counts as the panel.
    platform::EdgeInsets shadowMargins() const {
      return {card.minY(), card.minX(), window.height() - card.maxY(), window.width() - card.maxX()};
    }
  };
  // The window for a card given in screen coordinates (the card grown by the margins, or the
  // fixed frame when one is given) and the card's place inside it.
  static Frames frames(const platform::Rect& card, const std::optional<platform::Rect>& fixed = std::nullopt);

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

  // A change of the card's layout (rows, form, sizes) made without animation, after which every
  // layer that moved glides from where it showed to its new place: 0.2 s, easing out. A glide
  // that is still running hands its presented geometry on, so chained changes stay continuous.
  static constexpr double glideDuration = 0.2;
  static constexpr std::string_view glideKeyPrefix = "kivo.glide.";
  static constexpr std::array<std::string_view, 3> glideKeyPaths{"position", "bounds", "shadowPath"};
  void glide(const std::function<void()>& change);
  // The card's layer and its shadow's, then the content's.
  GlideLayers glideLayers() const;
  void cancelGlides(const GlideLayers& layers);

 private:
  struct Geometry {
    platform::Point centreOffset;
    platform::Point down{0, 1};
  };
  // Poses scale about the card's centre and drop down the screen.
  Geometry cardGeometry() const;
  platform::AffineTransform transformOf(const PanelMotion::Pose& pose, const Geometry& geometry) const;
  bool layerIsShown(const GlideLayer& layer) const;
  // Whether the layer's place is counted in this view's own coordinates (the card's layer and
  // the shadow), so that it keeps its place on screen when the window moves under it.
  bool liesInHost(const GlideLayer& layer) const;
  platform::Point screenOriginInHost() const;

  std::shared_ptr<PanelContentView> content_;
  void renderShadow(platform::Size card);
  class ShadowLayer;
  std::shared_ptr<ShadowLayer> shadowLayer_;
  double shadowScale_ = 0;
  platform::Rect cardFrame_;
  std::optional<PanelMotion::ClosingStyle> closing_;
};

}  // namespace kivo
