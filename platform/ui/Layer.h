#pragma once

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Animation.h"

namespace platform {

class GraphicsContext;

// The model values of a layer. Geometry is the layer's bounds and its position (where its
// anchor point sits in the superlayer); colours are plain, already resolved for an appearance.
struct LayerState {
  Rect bounds;
  Point position;
  Point anchorPoint{0.5, 0.5};
  AffineTransform transform;
  double opacity = 1;
  bool hidden = false;
  std::optional<Color> backgroundColor;
  std::optional<Color> borderColor;
  double borderWidth = 0;
  double cornerRadius = 0;
  CornerCurve cornerCurve = CornerCurve::circular;
  bool masksToBounds = false;
  Color shadowColor = Color::black();
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  std::optional<Path> shadowPath;
  std::optional<Image> contents;
  // Properties that only some kinds of layer have (a shape layer's "strokeEnd", "fillColor",
  // …), by key path, so that animations reach them like any other property.
  std::map<std::string, AnimatableValue> extra;

  // The frame in the superlayer: bounds placed by position and anchor point (transform left out).
  Rect frame() const;
  AnimatableValue value(const std::string& keyPath) const;
  void setValue(const std::string& keyPath, const AnimatableValue& value);
};

// A rectangle of content in a tree of layers: the Core Animation model our views and the
// launcher's layer-drawn views are made of. Properties set outside a transaction change at once;
// inside one (Transaction::begin … commit) they animate implicitly unless actions are disabled.
// Explicit animations are added under a key; one under the same key replaces the old one.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

  const LayerState& model() const { return model_; }
  // The state as it shows now: model values with running animations applied.
  LayerState presentation() const;
  LayerState presentationAt(double mediaTime) const;

  Rect frame() const { return model_.frame(); }
  void setFrame(Rect frame);
  Rect bounds() const { return model_.bounds; }
  void setBounds(Rect bounds);
  Point position() const { return model_.position; }
  void setPosition(Point position);
  void setAnchorPoint(Point anchor) { set("anchorPoint", anchor, model_.anchorPoint); }
  void setTransform(AffineTransform t);
  double opacity() const { return model_.opacity; }
  void setOpacity(double opacity);
  bool isHidden() const { return model_.hidden; }
  void setHidden(bool hidden) {
    noteChange();
    model_.hidden = hidden;
  }
  void setBackgroundColor(std::optional<Color> color);
  void setBorderColor(std::optional<Color> color);
  void setBorderWidth(double width);
  void setCornerRadius(double radius);
  void setCornerCurve(CornerCurve curve) {
    noteChange();
    model_.cornerCurve = curve;
  }
  void setMasksToBounds(bool on) {
    noteChange();
    model_.masksToBounds = on;
  }
  void setShadowColor(Color color);
  void setShadowOpacity(double opacity);
  void setShadowOffset(Size offset);
  void setShadowRadius(double radius);
  void setShadowPath(std::optional<Path> path) {
    noteChange();
    model_.shadowPath = std::move(path);
  }
  void setContents(std::optional<Image> image);
  bool isGeometryFlipped() const { return flipped_; }
  void setGeometryFlipped(bool on) {
    noteChange();
    flipped_ = on;
  }
  // Any animatable property by key path ("opacity", "position", "bounds", "transform",
  // "transform.scale", "backgroundColor", "cornerRadius", "shadowOpacity", "shadowPath", …).
  void setValue(const std::string& keyPath, const AnimatableValue& value);
  // Drops a property that only some layers have (see LayerState::extra), so that it reads as unset.
  void removeValue(const std::string& keyPath) { model_.extra.erase(keyPath); }

  // The tree.
  Layer* superlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
  void removeFromSuperlayer();

  // Content drawn by code, in the layer's bounds (y up unless geometry is flipped).
  virtual void drawInContext(GraphicsContext& context);
  std::function<void(GraphicsContext&)> onDraw;
  void setNeedsDisplay() {
    noteChange();
    needsDisplay_ = true;
  }
  bool needsDisplay() const { return needsDisplay_; }
  void displayed() { needsDisplay_ = false; }

  // Animations.
  void addAnimation(AnimationRef animation, const std::string& key);
  AnimationRef animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  // Whether an animation is still moving (one held at its end by a fill mode is not).
  bool isAnimating() const;
  // The media time, from `now` on, at which a running animation's value can next change
  // (`now` while one moves continuously; infinity when none runs).
  double nextChangeTime(double now) const;
  // A layer that backs a view never animates implicitly, as the platform's view layers do not.
  void setImplicitAnimationsEnabled(bool on) { implicit_ = on; }
  // Counts every change of any layer's model, tree or animations (not the steps of those
  // running): a window that found only fades moving knows, while it stays, that it still does.
  static std::uint64_t changeCount();
  static void noteChange();

 private:
  struct Running {
    std::string key;
    AnimationRef animation;
    double begin;
    bool ended = false;
  };
  void set(const std::string& keyPath, const AnimatableValue& value, const AnimatableValue& old);
  void applyAnimations(LayerState& state, double now) const;
  // Ends the animations whose time is up; answers whether any still runs.
  bool settle(double now);
  void ensureDriven();
  void finishHook(const std::string& key);
  std::map<std::string, std::function<void()>> transactionHooks_;

  LayerState model_;
  bool flipped_ = false;
  bool needsDisplay_ = true;
  bool implicit_ = true;
  bool driven_ = false;
  Layer* superlayer_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::vector<Running> running_;
  int implicitCounter_ = 0;
};

using LayerRef = std::shared_ptr<Layer>;

// Groups layer changes: inside begin … commit, property changes animate with the transaction's
// duration and curve (unless actions are disabled), and the completion runs once every
// animation added during the transaction has ended. Transactions nest.
namespace Transaction {
void begin();
void commit();
void setAnimationDuration(double seconds);
double animationDuration();
void setAnimationTimingFunction(TimingFunction timing);
TimingFunction animationTimingFunction();
void setDisableActions(bool disabled);
bool disableActions();
void setCompletionBlock(std::function<void()> completion);
// Whether a transaction is open on this thread.
bool isOpen();
// Used by layers: the completion hook for one more animation of the open transaction.
std::function<void()> join();
}  // namespace Transaction

}  // namespace platform
