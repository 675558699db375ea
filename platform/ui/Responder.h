#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Event.h"

namespace platform {

// A link of the responder chain: views, windows and the application. Events a responder does
// not handle go on to its next responder; actions sent without a target travel the same chain
// until one responder answers them.
template <class T>
class WeakHandle;

class Responder {
 public:
  using ActionHandler = std::function<void(Responder* sender)>;

  Responder() = default;
  // A copy is another responder: handles to the original never lead to it.
  Responder(const Responder& other) : next_(other.next_), nextWeak_(other.nextWeak_), actions_(other.actions_) {}
  Responder& operator=(const Responder& other) {
    next_ = other.next_;
    nextWeak_ = other.nextWeak_;
    actions_ = other.actions_;
    return *this;
  }
  virtual ~Responder();

  virtual Responder* nextResponder() const;
  void setNextResponder(Responder* next);

  virtual bool acceptsFirstResponder() const { return false; }
  // Answer false to refuse; the window then keeps its first responder.
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  // Each hook's default hands the event to the next responder.
  virtual void keyDown(const Event& event);
  virtual void keyUp(const Event& event);
  virtual void flagsChanged(const Event& event);
  virtual void mouseDown(const Event& event);
  virtual void mouseDragged(const Event& event);
  virtual void mouseUp(const Event& event);
  virtual void rightMouseDown(const Event& event);
  virtual void scrollWheel(const Event& event);
  // Hover: reported to the owners of tracking areas (see TrackingArea); they end here.
  virtual void mouseMoved(const Event&) {}
  virtual void mouseEntered(const Event&) {}
  virtual void mouseExited(const Event&) {}
  // A chord with Command (or another key equivalent): true when this responder used it.
  virtual bool performKeyEquivalent(const Event& event);
  // Escape and Command-period: dismiss what is in front.
  virtual void cancelOperation();

  // Actions by name ("openSettings:"), answered by the handlers a responder installs.
  void setActionHandler(std::string action, ActionHandler handler);
  virtual bool respondsToAction(std::string_view action) const;
  // Runs the action here when this responder answers it; true when it did.
  virtual bool tryToPerform(std::string_view action, Responder* sender);

 protected:
  // Empties every handle to this responder. Destructors of classes that hand out handles call
  // it first, so that no handle leads into a half-destroyed object; ~Responder calls it too.
  void endWeakHandles();

 private:
  template <class T>
  friend class WeakHandle;
  std::weak_ptr<Responder* const> weakToken() const;

  mutable std::shared_ptr<Responder*> self_;  // made when the first handle is taken
  bool ended_ = false;
  Responder* next_ = nullptr;
  std::weak_ptr<Responder* const> nextWeak_;
  std::map<std::string, ActionHandler, std::less<>> actions_;
};

// A pointer to a responder (view, window, controller, application) that is held across events
// without owning it: it reads null once the responder is destroyed. Views, controllers and
// windows each have one owner; everything else that remembers them (the mouse-down view, the
// first responder, a control's target, a view's controller) holds one of these.
template <class T>
class WeakHandle {
 public:
  WeakHandle() = default;
  WeakHandle(T* target) : target_(target) {  // NOLINT: implicit, like the pointer it stands for
    if (target) token_ = static_cast<const Responder*>(target)->weakToken();
  }
  T* get() const {
    if (!target_) return nullptr;
    auto token = token_.lock();
    return token && *token ? target_ : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  void reset() { *this = WeakHandle(); }
  friend bool operator==(const WeakHandle& a, const T* b) { return a.get() == b; }

 private:
  T* target_ = nullptr;
  std::weak_ptr<Responder* const> token_;
};

}  // namespace platform
