#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// A view that sends an action when a person uses it: to its target, or without one along the
// responder chain, and to the onAction callback its owner installs.
class Control : public View {
 public:
  using View::View;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  Responder* target() const { return target_.get(); }
  void setTarget(Responder* target) { target_ = target; }
  std::function<void(Control&)> onAction;

  // Sends the action as if the control had been used.
  bool sendAction();

 private:
  bool enabled_ = true;
  std::string action_;
  WeakHandle<Responder> target_;
};

}  // namespace platform
