#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace platform {

// Owns a view and sits in the responder chain right after it. The view is made on first use
// by loadView (a plain view unless a subclass makes its own), then viewDidLoad runs once.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  ~ViewController() override;

  View* view();
  ViewRef viewRef();
  void setView(ViewRef view);
  bool isViewLoaded() const { return view_ != nullptr; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(Size size) { preferredContentSize_ = size; }

  ViewController* parentViewController() const { return parent_.get(); }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(std::shared_ptr<ViewController> child);

  virtual void loadView();
  virtual void viewDidLoad() {}
  // After the view has laid out its subviews.
  virtual void viewDidLayout() {}

  Responder* nextResponder() const override;

 private:
  ViewRef view_;
  std::string title_;
  Size preferredContentSize_;
  WeakHandle<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
};

}  // namespace platform
