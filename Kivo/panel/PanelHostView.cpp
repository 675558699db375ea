#include "Kivo/panel/PanelHostView.h"

#include <algorithm>

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"

#include <vector>

namespace kivo {

PanelHostView::PanelHostView(std::shared_ptr<PanelContentView> content) : content_(std::move(content)) {
  setIdentifier("panelHost");
  setWantsLayer(true);
  addSubview(content_);
}

void PanelHostView::layout() {
  View::layout();
  content_->setFrame(bounds());
}

void PanelHostView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  context.setFillColor(PanelColors::card(*appearance));
  context.fill(platform::Path::roundedRect(bounds(), 18));
}

PanelHostView::Geometry PanelHostView::cardGeometry() const {
  // The card fills the host, so it scales about the layer's own anchor; down is the way y
  // grows on screen from the superview's point of view.
  Geometry geometry;
  auto* l = layer();
  if (!l) return {{0, 0}, {0, 1}};
  platform::Rect frame = this->frame();
  platform::Point anchor{frame.minX() + l->model().anchorPoint.x * frame.width(),
                         frame.minY() + l->model().anchorPoint.y * frame.height()};
  platform::Point centre{frame.midX(), frame.midY()};
  geometry.centreOffset = {centre.x - anchor.x, centre.y - anchor.y};
  bool superFlipped = superview() ? superview()->isFlipped() : false;
  geometry.down = {0, superFlipped ? 1.0 : -1.0};
  return geometry;
}

platform::AffineTransform PanelHostView::transformOf(const PanelMotion::Pose& pose, const Geometry& g) const {
  double s = pose.scale;
  return {s, 0, 0, s, (1 - s) * g.centreOffset.x + pose.drop * g.down.x, (1 - s) * g.centreOffset.y + pose.drop * g.down.y};
}

void PanelHostView::addCardAnimation(std::span<const PanelMotion::Pose> poses, std::span<const double> times,
                                     const std::string& key, bool holds) {
  auto* l = layer();
  if (!l || times.empty() || poses.size() != times.size()) return;
  double total = times.back();
  auto geometry = cardGeometry();
  auto transform = std::make_shared<platform::KeyframeAnimation>("transform");
  auto opacity = std::make_shared<platform::KeyframeAnimation>("opacity");
  for (std::size_t i = 0; i < times.size(); ++i) {
    double keyTime = total > 0 ? times[i] / total : 0;
    transform->values.emplace_back(transformOf(poses[i], geometry));
    transform->keyTimes.push_back(keyTime);
    opacity->values.emplace_back(poses[i].opacity);
    opacity->keyTimes.push_back(keyTime);
  }
  transform->duration = opacity->duration = total;
  auto group = std::make_shared<platform::AnimationGroup>();
  group->animations = {transform, opacity};
  group->duration = total;
  if (holds) {
    group->fillMode = platform::Animation::FillMode::forwards;
    group->removedOnCompletion = false;
  }
  l->addAnimation(group, key);
  setNeedsDisplay();
}

void PanelHostView::playOpening(PanelMotion::Pose start) {
  closing_.reset();
  std::vector<PanelMotion::Pose> poses;
  std::vector<double> times;
  for (const auto& frame : PanelMotion::openingKeyframes) {
    poses.push_back(PanelMotion::openingPose(frame.progress, start));
    times.push_back(frame.time);
  }
  addCardAnimation(poses, times, cardAnimationKey, false);
}

void PanelHostView::playClosing(PanelMotion::ClosingStyle style) {
  closing_ = style;
  std::vector<PanelMotion::Pose> poses;
  std::vector<double> times;
  for (const auto& frame : PanelMotion::closingKeyframes(style)) {
    poses.push_back(PanelMotion::closingPose(style, frame.progress));
    times.push_back(frame.time);
  }
  addCardAnimation(poses, times, cardAnimationKey, true);
}

void PanelHostView::removeCardAnimation() {
  closing_.reset();
  if (auto* l = layer()) l->removeAnimationForKey(cardAnimationKey);
  setNeedsDisplay();
}

PanelMotion::Pose PanelHostView::presentedPose() const {
  auto* l = layer();
  if (!l || !l->animationForKey(cardAnimationKey)) return PanelMotion::restPose;
  auto state = l->presentation();
  auto g = cardGeometry();
  double s = state.transform.a;
  double along = (state.transform.tx - (1 - s) * g.centreOffset.x) * g.down.x +
                 (state.transform.ty - (1 - s) * g.centreOffset.y) * g.down.y;
  double length = g.down.x * g.down.x + g.down.y * g.down.y;
  return {s, state.opacity, along / length};
}

}  // namespace kivo
