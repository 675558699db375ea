#include "Kivo/panel/PanelHostView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Window.h"
#include "shared/RenderKey.h"

#include <vector>

namespace kivo {

PanelHostView::PanelHostView(std::shared_ptr<PanelContentView> content)
    : content_(std::move(content)), shadowLayer_(platform::Layer::make()) {
  setIdentifier("panelHost");
  setWantsLayer(true);
  shadowLayer_->setImplicitAnimationsEnabled(false);
  layer()->addSublayer(shadowLayer_);
  addSubview(content_);
}

void PanelHostView::layout() {
  View::layout();
  // Until the controller places it, the card fills the host.
  content_->setFrame(cardFrame_.isEmpty() ? bounds() : cardFrame_);
}

platform::View* PanelHostView::hitTest(platform::Point point) {
  platform::View* hit = View::hitTest(point);
  return hit == this ? nullptr : hit;
}

bool PanelHostView::setCardFrame(const platform::Rect& card) {
  if (card == cardFrame_) return false;
  platform::Size oldSize = cardFrame_.size;
  cardFrame_ = card;
  content_->setFrame(card);
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  // The shadow is blurred once per card size and scale and then only moved: blurring it for
  // every frame would cost more than drawing the rest of the panel.
  shadowLayer_->setFrame(card.insetBy(-shadowRoom, -shadowRoom));
  // The shadow's outline, the card's rounded rectangle inside the room around it; the blurred
  // picture below is what is drawn.
  shadowLayer_->setShadowPath(platform::Path::roundedRect(platform::Rect{shadowRoom, shadowRoom, card.width(), card.height()},
                                                          shadowCornerRadius, shadowCornerRadius));
  if (card.size != oldSize || shadowScale_ != backingScaleFactor()) renderShadow(card.size);
  platform::Transaction::commit();
  return true;
}

void PanelHostView::renderShadow(platform::Size card) {
  shadowScale_ = backingScaleFactor();
  auto bitmap = makeBitmapContext(platform::ColorSpace::sRGB, card.width + 2 * shadowRoom,
                                  card.height + 2 * shadowRoom, shadowScale_);
  if (!bitmap) {
    shadowLayer_->setContents(std::nullopt);
    return;
  }
  platform::GraphicsContext& context = bitmap->context();
  platform::Rect shape{shadowRoom, shadowRoom, card.width, card.height};
  platform::Path outside = platform::Path::rect({0, 0, card.width + 2 * shadowRoom, card.height + 2 * shadowRoom});
  outside.addPath(platform::Path::roundedRect(shape, shadowCornerRadius, platform::CornerCurve::continuous));
  // Only what falls outside the card: a card that fades lets nothing dark through.
  context.clip(outside, platform::FillRule::evenOdd);
  context.setShadow(platform::Shadow{shadowOffset, 2 * shadowRadius, platform::Color::sRGB(0, 0, 0, shadowOpacity)});
  context.setFillColor(platform::Color::black());
  context.fill(platform::Path::roundedRect(shape, shadowCornerRadius, platform::CornerCurve::continuous));
  shadowLayer_->setContents(bitmap->makeImage());
}

PanelHostView::Frames PanelHostView::frames(const platform::Rect& card, const std::optional<platform::Rect>& fixed) {
  platform::Rect window = fixed.value_or(platform::Rect{card.minX() - sideMargin, card.minY() - bottomMargin,
                                                       card.width() + 2 * sideMargin,
                                                       card.height() + sideMargin + bottomMargin});
  return {window, {card.minX() - window.minX(), window.maxY() - card.maxY(), card.width(), card.height()}};
}

PanelHostView::Geometry PanelHostView::cardGeometry() const {
  // Poses scale about the card's own centre, which sits off the layer's anchor once the window
  // has room around the card; down is the way y grows on screen seen from the superview.
  Geometry geometry;
  auto* l = layer();
  if (!l) return {{0, 0}, {0, 1}};
  platform::Rect frame = this->frame();
  platform::Rect card = cardFrame_.isEmpty() ? bounds() : cardFrame_;
  bool superFlipped = superview() ? superview()->isFlipped() : false;
  platform::Point anchor{frame.minX() + l->model().anchorPoint.x * frame.width(),
                         frame.minY() + l->model().anchorPoint.y * frame.height()};
  // The host is flipped: seen from a superview that is not, the card's centre counts from the top.
  platform::Point centre{frame.minX() + card.midX(), superFlipped ? frame.minY() + card.midY() : frame.maxY() - card.midY()};
  geometry.centreOffset = {centre.x - anchor.x, centre.y - anchor.y};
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

GlideLayers PanelHostView::glideLayers() const {
  GlideLayers layers;
  addOwnLayer(layers, *content_);
  layers.push_back({shadowLayer_.get(), this});
  GlideLayers inside = content_->glideLayers();
  layers.insert(layers.end(), inside.begin(), inside.end());
  return layers;
}

void PanelHostView::cancelGlides(const GlideLayers& layers) {
  for (const auto& glide : layers) {
    for (std::string_view path : glideKeyPaths) glide.layer->removeAnimationForKey(std::string(glideKeyPrefix) + std::string(path));
  }
}

bool PanelHostView::layerIsShown(const GlideLayer& glide) const {
  const platform::Layer* top = glide.view->layer();
  for (const platform::Layer* l = glide.layer; l; l = l->superlayer()) {
    if (l->isHidden()) return false;
    if (l == top) break;
  }
  for (const platform::View* v = glide.view; v && v != this; v = v->superview()) {
    if (v->isHidden()) return false;
  }
  return true;
}

bool PanelHostView::liesInHost(const GlideLayer& glide) const {
  if (glide.view == this) return glide.layer->superlayer() == layer();
  return glide.view->superview() == this && glide.layer == glide.view->layer();
}

platform::Point PanelHostView::screenOriginInHost() const {
  auto* w = window();
  if (!w) return {0, 0};
  platform::Rect frame = w->frame();
  return convertPointFromView({-frame.minX(), -frame.minY()}, nullptr);
}

void PanelHostView::glide(const std::function<void()>& change) {
  struct Snapshot {
    GlideLayer glide;
    platform::Point position;
    platform::Rect bounds;
    std::optional<platform::Path> shadowPath;
    bool shown = false;
  };
  std::vector<Snapshot> before;
  for (const auto& glide : glideLayers()) {
    // Where it shows now, a running glide included.
    auto shown = glide.layer->presentation();
    before.push_back({glide, shown.position, shown.bounds, shown.shadowPath, layerIsShown(glide)});
  }
  platform::Point originBefore = screenOriginInHost();
  GlideLayers gathered;
  for (const auto& s : before) gathered.push_back(s.glide);
  cancelGlides(gathered);

  double rowHeight = content_->shape().rowHeight();
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  change();
  platform::Transaction::commit();

  // Rows of another height are laid out anew: the list takes its new geometry at once.
  std::vector<const platform::Layer*> excluded;
  if (content_->shape().rowHeight() != rowHeight) {
    for (const auto& glide : content_->results().glideLayers()) excluded.push_back(glide.layer);
  }
  platform::Point originAfter = screenOriginInHost();
  platform::Point shift{originAfter.x - originBefore.x, originAfter.y - originBefore.y};

  auto addGlide = [](platform::Layer& layer, std::string_view path, platform::AnimatableValue from) {
    auto animation = std::make_shared<platform::BasicAnimation>(std::string(path));
    animation->fromValue = std::move(from);
    animation->toValue = layer.model().value(std::string(path));
    animation->duration = glideDuration;
    animation->timingFunction = platform::TimingFunction::easeOut();
    layer.addAnimation(animation, std::string(glideKeyPrefix) + std::string(path));
  };
  bool moved = false;
  for (const auto& s : before) {
    platform::Layer& layer = *s.glide.layer;
    if (!s.shown || std::find(excluded.begin(), excluded.end(), &layer) != excluded.end()) continue;
    platform::Point from = s.position;
    // The window may have moved under the card: start from the same place on screen.
    if (liesInHost(s.glide)) from = {from.x + shift.x, from.y + shift.y};
    const platform::LayerState& now = layer.model();
    if (now.position != from) addGlide(layer, "position", from), moved = true;
    if (now.bounds != s.bounds) addGlide(layer, "bounds", s.bounds), moved = true;
    if (s.shadowPath && now.shadowPath && *now.shadowPath != *s.shadowPath) {
      addGlide(layer, "shadowPath", *s.shadowPath), moved = true;
    }
  }
  if (moved) setNeedsDisplay();
}

}  // namespace kivo
