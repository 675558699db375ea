/*
 * Passes unhandled events along a chain of responders and runs named actions from a per-responder
 * table. Links and handles don't own their target: they share a small token holding its address,
 * which the target clears when it ends, so a stale link reads as null.
 */
#include "platform/ui/Responder.h"

namespace platform {

Responder::~Responder() { endWeakHandles(); }

void Responder::endWeakHandles() {
  // Set first, so that a handle taken during destruction gets an empty token instead of a fresh
  // one.
  ended_ = true;
  // Clearing the address as well as dropping the token covers a holder that has it locked at this
  // moment.
  if (self_) *self_ = nullptr;
  self_.reset();
}

std::weak_ptr<Responder* const> Responder::weakToken() const {
  if (ended_) return {};
  if (!self_) self_ = std::make_shared<Responder*>(const_cast<Responder*>(this));
  return self_;
}

// The token is checked before next_ is returned; a destroyed next responder simply ends the chain.
Responder* Responder::nextResponder() const {
  auto token = nextWeak_.lock();
  return token && *token ? next_ : nullptr;
}

void Responder::setNextResponder(Responder* next) {
  next_ = next;
  nextWeak_ = next ? next->weakToken() : std::weak_ptr<Responder* const>{};
}

void Responder::keyDown(const Event& event) {
  if (auto* next = nextResponder()) next->keyDown(event);
}
void Responder::keyUp(const Event& event) {
  if (auto* next = nextResponder()) next->keyUp(event);
}
void Responder::flagsChanged(const Event& event) {
  if (auto* next = nextResponder()) next->flagsChanged(event);
}
void Responder::mouseDown(const Event& event) {
  if (auto* next = nextResponder()) next->mouseDown(event);
}
void Responder::mouseDragged(const Event& event) {
  if (auto* next = nextResponder()) next->mouseDragged(event);
}
void Responder::mouseUp(const Event& event) {
  if (auto* next = nextResponder()) next->mouseUp(event);
}
void Responder::rightMouseDown(const Event& event) {
  if (auto* next = nextResponder()) next->rightMouseDown(event);
}
void Responder::scrollWheel(const Event& event) {
  if (auto* next = nextResponder()) next->scrollWheel(event);
}
// Unlike the event hooks around it, this one does not forward.
bool Responder::performKeyEquivalent(const Event&) { return false; }
void Responder::cancelOperation() {
  if (auto* next = nextResponder()) next->cancelOperation();
}

void Responder::setActionHandler(std::string action, ActionHandler handler) {
  // An empty handler removes the action, so respondsToAction() turns false.
  if (handler) {
    actions_[std::move(action)] = std::move(handler);
  } else {
    actions_.erase(action);
  }
}

bool Responder::respondsToAction(std::string_view action) const { return actions_.find(action) != actions_.end(); }

// Looks at this responder's own table and does not walk the chain.
bool Responder::tryToPerform(std::string_view action, Responder* sender) {
  auto it = actions_.find(action);
  if (it == actions_.end()) return false;
  auto handler = it->second;  // a handler may replace itself while it runs
  handler(sender);
  return true;
}

}  // namespace platform
