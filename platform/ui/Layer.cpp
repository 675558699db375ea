/*
 * Keeps a layer's model values apart from what shows while animations run. Most setters go through
 * Layer::set, which writes the target into the model at once and, in a transaction, adds an
 * animation from the value now showing. presentationAt lays the animations over a copy of the
 * model, and a step registered with AnimationDriver calls settle to end them. Transactions are a
 * stack per thread; layers join the innermost one through a hook, and its completion waits for
 * those hooks.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/FrameScheduler.h"

namespace platform {

// With position (100, 50), anchor (0.5, 0.5) and bounds of 40 × 20 the frame is (80, 40, 40, 20).
// The origin of the bounds plays no part.
Rect LayerState::frame() const {
  return {position.x - anchorPoint.x * bounds.width(), position.y - anchorPoint.y * bounds.height(), bounds.width(),
          bounds.height()};
}

// Missing colours read as clear, so a fade has a colour to start from; an unknown key reads as 0.
// "transform.scale" reports the horizontal factor alone.
AnimatableValue LayerState::value(const std::string& k) const {
  if (k == "position") return position;
  if (k == "bounds") return bounds;
  if (k == "bounds.size") return bounds.size;
  if (k == "bounds.size.width") return bounds.size.width;
  if (k == "bounds.size.height") return bounds.size.height;
  if (k == "anchorPoint") return anchorPoint;
  if (k == "transform") return transform;
  if (k == "transform.scale") return transform.a;
  if (k == "transform.translation.x") return transform.tx;
  if (k == "transform.translation.y") return transform.ty;
  if (k == "opacity") return opacity;
  if (k == "borderWidth") return borderWidth;
  if (k == "cornerRadius") return cornerRadius;
  if (k == "shadowOpacity") return shadowOpacity;
  if (k == "shadowRadius") return shadowRadius;
  if (k == "shadowOffset") return shadowOffset;
  if (k == "backgroundColor") return backgroundColor.value_or(Color::clear());
  if (k == "borderColor") return borderColor.value_or(Color::clear());
  if (k == "shadowColor") return shadowColor;
  if (k == "shadowPath") return shadowPath.value_or(Path{});
  if (auto it = extra.find(k); it != extra.end()) return it->second;
  return 0.0;
}

// A value of the wrong type for a known key leaves the field as it was. Keys not listed go into
// extra with whatever type they have, which is where value finds them again.
void LayerState::setValue(const std::string& k, const AnimatableValue& v) {
  auto num = [&](double& field) {
    if (auto* d = std::get_if<double>(&v)) field = *d;
  };
  if (k == "position") {
    if (auto* p = std::get_if<Point>(&v)) position = *p;
  } else if (k == "bounds") {
    if (auto* r = std::get_if<Rect>(&v)) bounds = *r;
  } else if (k == "bounds.size") {
    if (auto* s = std::get_if<Size>(&v)) bounds.size = *s;
  } else if (k == "bounds.size.width") {
    num(bounds.size.width);
  } else if (k == "bounds.size.height") {
    num(bounds.size.height);
  } else if (k == "anchorPoint") {
    if (auto* p = std::get_if<Point>(&v)) anchorPoint = *p;
  } else if (k == "transform") {
    if (auto* t = std::get_if<AffineTransform>(&v)) transform = *t;
  } else if (k == "transform.scale") {
    // Sets both axes and drops rotation and skew, but keeps the translation, so scale and
    // translation animations can run together.
    if (auto* d = std::get_if<double>(&v)) transform.a = transform.d = *d, transform.b = transform.c = 0;
  } else if (k == "transform.translation.x") {
    num(transform.tx);
  } else if (k == "transform.translation.y") {
    num(transform.ty);
  } else if (k == "opacity") {
    num(opacity);
  } else if (k == "borderWidth") {
    num(borderWidth);
  } else if (k == "cornerRadius") {
    num(cornerRadius);
  } else if (k == "shadowOpacity") {
    num(shadowOpacity);
  } else if (k == "shadowRadius") {
    num(shadowRadius);
  } else if (k == "shadowOffset") {
    if (auto* s = std::get_if<Size>(&v)) shadowOffset = *s;
  } else if (k == "backgroundColor") {
    if (auto* c = std::get_if<Color>(&v)) backgroundColor = *c;
  } else if (k == "borderColor") {
    if (auto* c = std::get_if<Color>(&v)) borderColor = *c;
  } else if (k == "shadowColor") {
    if (auto* c = std::get_if<Color>(&v)) shadowColor = *c;
  } else if (k == "shadowPath") {
    // An empty path is no path: the shadow follows the layer's shape again.
    if (auto* path = std::get_if<Path>(&v)) shadowPath = path->isEmpty() ? std::nullopt : std::optional<Path>(*path);
  } else {
    extra[k] = v;
  }
}

namespace {
std::uint64_t layerChanges = 0;
}  // namespace

std::uint64_t Layer::changeCount() { return layerChanges; }
void Layer::noteChange() { ++layerChanges; }

Layer::~Layer() {
  // Sublayers may have other owners and outlive this layer, so their plain back pointers must be
  // cleared.
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
  for (auto& r : running_) {
    if (!r.ended && r.animation->onStop) r.animation->onStop(false);
  }
}

void Layer::set(const std::string& keyPath, const AnimatableValue& value, const AnimatableValue& old) {
  ++layerChanges;
  // Outside a transaction, with actions disabled or with no duration, the change takes effect
  // without an animation.
  if (implicit_ && Transaction::isOpen() && !Transaction::disableActions() && Transaction::animationDuration() > 0) {
    // The implicit animation starts from what shows now, so a change in mid-flight is smooth.
    auto from = presentation().value(keyPath);
    (void)old;
    auto animation = std::make_shared<BasicAnimation>(keyPath);
    animation->fromValue = from;
    animation->toValue = value;
    animation->duration = Transaction::animationDuration();
    animation->timingFunction = Transaction::animationTimingFunction();
    // Must come after presentation() was read above, which starts from the model. The key path
    // doubles as the animation key, so a new change replaces the one in flight: an opacity that
    // has reached 0.5 on its way to 1 and is set to 0 runs from 0.5 to 0.
    model_.setValue(keyPath, value);
    addAnimation(animation, keyPath);
    return;
  }
  model_.setValue(keyPath, value);
}

// The reverse of LayerState::frame: (80, 40, 40, 20) with a centred anchor gives position (100,
// 50). The origin of the bounds is kept. In a transaction this makes two animations, "bounds" and
// "position".
void Layer::setFrame(Rect frame) {
  Rect b = model_.bounds;
  setBounds({b.origin, frame.size});
  setPosition({frame.minX() + model_.anchorPoint.x * frame.width(), frame.minY() + model_.anchorPoint.y * frame.height()});
}
void Layer::setBounds(Rect bounds) { set("bounds", bounds, model_.bounds); }
void Layer::setPosition(Point position) { set("position", position, model_.position); }
void Layer::setTransform(AffineTransform t) { set("transform", t, model_.transform); }
void Layer::setOpacity(double opacity) { set("opacity", opacity, model_.opacity); }
void Layer::setBackgroundColor(std::optional<Color> color) {
  if (!color) {
    model_.backgroundColor.reset();
    return;
  }
  set("backgroundColor", *color, model_.value("backgroundColor"));
}
void Layer::setBorderColor(std::optional<Color> color) {
  if (!color) {
    model_.borderColor.reset();
    return;
  }
  set("borderColor", *color, model_.value("borderColor"));
}
void Layer::setBorderWidth(double width) { set("borderWidth", width, model_.borderWidth); }
void Layer::setCornerRadius(double radius) { set("cornerRadius", radius, model_.cornerRadius); }
void Layer::setShadowColor(Color color) { set("shadowColor", color, model_.shadowColor); }
void Layer::setShadowOpacity(double opacity) { set("shadowOpacity", opacity, model_.shadowOpacity); }
void Layer::setShadowOffset(Size offset) { set("shadowOffset", offset, model_.shadowOffset); }
void Layer::setShadowRadius(double radius) { set("shadowRadius", radius, model_.shadowRadius); }
// Contents have no key path, so they switch at once even inside a transaction.
void Layer::setContents(std::optional<Image> image) {
  ++layerChanges;
  model_.contents = std::move(image);
}
void Layer::setValue(const std::string& keyPath, const AnimatableValue& value) {
  set(keyPath, value, model_.value(keyPath));
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

// The layer leaves its old parent first, so within one parent the index counts the list without
// it: moving A to index 2 in A, B, C gives B, C, A. An index past the end appends.
void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  ++layerChanges;
  if (layer->superlayer_) layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, sublayers_.size())),
                    std::move(layer));
}

void Layer::removeFromSuperlayer() {
  if (!superlayer_) return;
  ++layerChanges;
  // The parent's list may hold the last reference, so this one keeps the layer alive until
  // superlayer_ is cleared.
  auto self = shared_from_this();
  std::erase_if(superlayer_->sublayers_, [this](const LayerRef& l) { return l.get() == this; });
  superlayer_ = nullptr;
}

void Layer::drawInContext(GraphicsContext& context) {
  if (onDraw) onDraw(context);
}

// Puts the animation on top of those already running. A positive beginTime is taken as a media
// time, otherwise it begins now. An empty key gets a unique made-up one, so such animations pile
// up instead of replacing each other.
void Layer::addAnimation(AnimationRef animation, const std::string& key) {
  if (!animation) return;
  ++layerChanges;
  double now = mediaTime();
  // Done before the new hook is stored under the same key, so that the old animation's transaction
  // is told it has ended.
  if (!key.empty()) removeAnimationForKey(key);
  std::string k = key.empty() ? "implicit." + std::to_string(++implicitCounter_) : key;
  double begin = animation->beginTime > 0 ? animation->beginTime : now;
  // The transaction that is open now waits for this animation too.
  if (Transaction::isOpen()) {
    running_.push_back({k, animation, begin});
    // Counts the animation as pending in the innermost transaction; finishHook calls the stored
    // hook when it ends or is removed.
    transactionHooks_[k] = Transaction::join();
  } else {
    running_.push_back({k, animation, begin});
  }
  ensureDriven();
}

// Prefers an animation still running over one that has ended and stays because it is not removed
// on completion.
AnimationRef Layer::animationForKey(const std::string& key) const {
  for (const auto& r : running_) {
    if (r.key == key && !r.ended) return r.animation;
  }
  for (const auto& r : running_) {
    if (r.key == key) return r.animation;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& r : running_) keys.push_back(r.key);
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.key == key; });
  if (it == running_.end()) return;
  ++layerChanges;
  // Copied and erased before the callbacks, which may add or remove animations and so change
  // running_.
  Running r = *it;
  running_.erase(it);
  if (!r.ended && r.animation->onStop) r.animation->onStop(false);
  finishHook(r.key);
}

void Layer::removeAllAnimations() {
  if (!running_.empty()) ++layerChanges;
  // The list is emptied before any callback, so callbacks see a layer without these animations.
  auto all = running_;
  running_.clear();
  for (auto& r : all) {
    if (!r.ended && r.animation->onStop) r.animation->onStop(false);
    finishHook(r.key);
  }
}

void Layer::finishHook(const std::string& key) {
  auto it = transactionHooks_.find(key);
  if (it == transactionHooks_.end()) return;
  // Taken out of the map before the call, so a hook runs once even if it leads back here.
  auto hook = std::move(it->second);
  transactionHooks_.erase(it);
  if (hook) hook();
}

void Layer::applyAnimations(LayerState& state, double now) const {
  for (const auto& r : running_) {
    const auto& a = *r.animation;
    double local = now - r.begin;
    // Before its begin an animation shows only if it fills backwards, and then at its first
    // moment: beginning at 10, a time of 9.5 gives −0.5, which is raised to 0 below.
    if (local < 0 && a.fillMode != Animation::FillMode::backwards && a.fillMode != Animation::FillMode::both) continue;
    // Once settle has marked it ended, it shows only if it fills forwards.
    if (r.ended && a.fillMode != Animation::FillMode::forwards && a.fillMode != Animation::FillMode::both) continue;
    // Holds the results of earlier animations, so later ones build on them, while one animation's
    // own writes do not feed back into its reads.
    LayerState base = state;
    a.apply(std::max(local, 0.0), [&](const std::string& k) { return base.value(k); },
            [&](const std::string& k, AnimatableValue v) { state.setValue(k, v); });
  }
}

LayerState Layer::presentation() const { return presentationAt(mediaTime()); }

LayerState Layer::presentationAt(double now) const {
  LayerState state = model_;
  applyAnimations(state, now);
  return state;
}

// Runs in three passes: mark what is finished, drop what need not stay, then call back from
// copies. Animations that stay keep their ended mark, so they are not reported again.
bool Layer::settle(double now) {
  std::vector<Running> finished;
  for (auto& r : running_) {
    // A nanosecond of slack, so that sums of clock steps that meet the end exactly count as there.
    if (!r.ended && now - r.begin >= r.animation->activeDuration() - 1e-9) {
      r.ended = true;
      ++layerChanges;
      finished.push_back(r);
    }
  }
  std::erase_if(running_, [](const Running& r) { return r.ended && r.animation->removedOnCompletion; });
  for (auto& r : finished) {
    if (r.animation->onStop) r.animation->onStop(true);
    finishHook(r.key);
  }
  // Counted after the callbacks, so an animation started by one of them keeps the step going.
  return std::any_of(running_.begin(), running_.end(), [](const Running& r) { return !r.ended; });
}

bool Layer::isAnimating() const {
  return std::any_of(running_.begin(), running_.end(), [](const Running& r) { return !r.ended; });
}

// nextChangeAfter works in time since the animation began, so the begin is added back: begun at 10
// and asked at 12, an answer of 3 means 13.
double Layer::nextChangeTime(double now) const {
  double next = INFINITY;
  for (const auto& r : running_) {
    if (r.ended) continue;
    next = std::min(next, r.begin + r.animation->nextChangeAfter(now - r.begin));
  }
  return next;
}

// One driver step serves all of the layer's animations, with driven_ telling whether it is
// registered. The layer must be owned by a shared_ptr, or the weak reference is empty and the step
// never settles it.
void Layer::ensureDriven() {
  if (driven_) {
    // The step is there, but may sleep until a later change of another animation: this one may
    // move sooner.
    FrameScheduler::animationsDidStart();
    return;
  }
  driven_ = true;
  std::weak_ptr<Layer> weak = weak_from_this();
  Layer* raw = this;
  AnimationDriver::add([weak, raw](double now) {
    auto layer = weak.lock();
    if (!layer) return false;
    bool more = layer->settle(now);
    // Cleared in the same step that answers false, so the next addAnimation registers a new one.
    // The raw pointer is valid here because layer holds the object.
    if (!more) raw->driven_ = false;
    return more;
  }, [weak](double now) {
    auto layer = weak.lock();
    return layer ? layer->nextChangeTime(now) : now;
  });
}

namespace Transaction {
namespace {
struct Frame {
  double duration = 0.25;
  TimingFunction timing = TimingFunction::defaultCurve();
  bool disableActions = false;
  // Outlives the frame: hooks still hold it after commit has popped the stack.
  struct Shared {
    int pending = 0;
    bool closed = false;
    std::function<void()> completion;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
thread_local std::vector<Frame> frames;
}  // namespace

// A nested transaction starts with the outer one's settings, and changing them leaves the outer
// one alone. Its completion and pending count are its own.
void begin() {
  Frame f;
  if (!frames.empty()) {
    f.duration = frames.back().duration;
    f.timing = frames.back().timing;
    f.disableActions = frames.back().disableActions;
  }
  frames.push_back(std::move(f));
}

void commit() {
  if (frames.empty()) return;
  auto shared = frames.back().shared;
  frames.pop_back();
  shared->closed = true;
  // Nothing is left to wait for, so a driver step runs the completion instead of commit itself.
  // With animations pending, the last hook runs it.
  if (shared->pending == 0 && shared->completion) {
    AnimationDriver::add([shared](double) {
      auto completion = std::move(shared->completion);
      shared->completion = nullptr;
      if (completion) completion();
      return false;
    });
  }
}

// Like the other setters here, this does nothing without an open transaction.
void setAnimationDuration(double seconds) {
  if (!frames.empty()) frames.back().duration = seconds;
}
// Zero without a transaction, which also keeps Layer::set from animating.
double animationDuration() { return frames.empty() ? 0 : frames.back().duration; }
void setAnimationTimingFunction(TimingFunction timing) {
  if (!frames.empty()) frames.back().timing = timing;
}
TimingFunction animationTimingFunction() {
  return frames.empty() ? TimingFunction::defaultCurve() : frames.back().timing;
}
void setDisableActions(bool disabled) {
  if (!frames.empty()) frames.back().disableActions = disabled;
}
bool disableActions() { return !frames.empty() && frames.back().disableActions; }
// A transaction has one block; a later call replaces it.
void setCompletionBlock(std::function<void()> completion) {
  if (!frames.empty()) frames.back().shared->completion = std::move(completion);
}
bool isOpen() { return !frames.empty(); }

// Raises the count now, and the returned hook lowers it, so each hook must be called exactly once.
// Two animations take it from 2 to 1 to 0, and the second one runs the completion.
std::function<void()> join() {
  if (frames.empty()) return {};
  auto shared = frames.back().shared;
  ++shared->pending;
  return [shared] {
    // Animations may all end before commit; the count is then 0 but closed is false, and commit
    // takes care of the completion.
    if (--shared->pending == 0 && shared->closed && shared->completion) {
      // Moved out first, so the block cannot run twice and what it captured is released after the
      // call.
      auto completion = std::move(shared->completion);
      shared->completion = nullptr;
      completion();
    }
  };
}
}  // namespace Transaction

}  // namespace platform
