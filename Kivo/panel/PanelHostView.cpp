#include "Kivo/panel/PanelHostView.h"

#include <algorithm>

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"

namespace kivo {

namespace {
// Progress along keyframes at a time: linear between neighbours, the last value after the end.
template <typename Frames>
double progressAt(const Frames& frames, double t) {
  if (t <= frames.front().time) return frames.front().progress;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (t <= frames[i].time) {
      double span = frames[i].time - frames[i - 1].time;
      double share = span > 0 ? (t - frames[i - 1].time) / span : 1;
      return frames[i - 1].progress + (frames[i].progress - frames[i - 1].progress) * share;
    }
  }
  return frames.back().progress;
}
}  // namespace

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

void PanelHostView::applyPose(const PanelMotion::Pose& pose) {
  if (auto* l = layer()) l->setOpacity(std::clamp(pose.opacity, 0.0, 1.0));
  setNeedsDisplay();
}

void PanelHostView::playOpening(PanelMotion::Pose start) {
  closing_.reset();
  closingMotion_.reset();
  // The pose is followed on the media clock; the card itself is drawn at rest.
  opening_ = Motion{platform::mediaTime(), start};
}

void PanelHostView::playClosing(PanelMotion::ClosingStyle style) {
  opening_.reset();
  closing_ = style;
  closingMotion_ = Motion{platform::mediaTime(), PanelMotion::restPose};
}

void PanelHostView::removeCardAnimation() {
  opening_.reset();
  closingMotion_.reset();
  closing_.reset();
  applyPose(PanelMotion::restPose);
}

PanelMotion::Pose PanelHostView::presentedPose() const {
  double now = platform::mediaTime();
  if (opening_) {
    double t = now - opening_->started;
    return PanelMotion::openingPose(progressAt(PanelMotion::openingKeyframes, t), opening_->start);
  }
  if (closingMotion_ && closing_) {
    double t = now - closingMotion_->started;
    auto frames = PanelMotion::closingKeyframes(*closing_);
    return PanelMotion::closingPose(*closing_, progressAt(frames, t));
  }
  return PanelMotion::restPose;
}

}  // namespace kivo
