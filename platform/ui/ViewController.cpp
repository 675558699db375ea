/*
 * Links a controller and its view both ways and places the controller in the responder chain. A
 * first call to view or viewRef drives loading, and setView makes the links that the destructor
 * later undoes.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Window.h"

namespace platform {

namespace {
// The view a controller owns tells it when it has laid out, and hands events on to it.
class ControlledView final : public View {};
}  // namespace

ViewController::~ViewController() {
  endWeakHandles();
  if (view_) {
    view_->setOwningResponder(nullptr);
    view_->setViewController(nullptr);
  }
  // Children are shared and can outlive this controller, so their link back is cleared.
  for (auto& child : children_) child->parent_.reset();
}

View* ViewController::view() { return viewRef().get(); }

ViewRef ViewController::viewRef() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<ControlledView>());
    // The view is already stored here, so an override can call view() without loading again.
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(ViewRef view) {
  if (view_) view_->setOwningResponder(nullptr);
  view_ = std::move(view);
  if (view_) {
    view_->setOwningResponder(this);
    view_->setViewController(this);
  }
}

void ViewController::loadView() {}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  if (!child) return;
  child->parent_ = this;
  children_.push_back(std::move(child));
}

// Reads view_ directly, so walking the chain never triggers loading. A root view has no superview
// and leads to its window.
Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  if (view_ && view_->window()) return view_->window();
  return Responder::nextResponder();
}

}  // namespace platform
