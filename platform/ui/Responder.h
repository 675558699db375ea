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
class Responder {
 public:
  using ActionHandler = std::function<void(Responder* sender)>;

  virtual ~Responder() = default;

  virtual Responder* nextResponder() const { return next_; }
  void setNextResponder(Responder* next) { next_ = next; }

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

 private:
  Responder* next_ = nullptr;
  std::map<std::string, ActionHandler, std::less<>> actions_;
};

}  // namespace platform
