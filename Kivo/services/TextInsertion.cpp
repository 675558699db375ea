/*
 * Brings a target app to the front and then types into it by pasting lent clipboard text with
 * posted keys. A request first passes the secure-input check, then the choice of target, then a
 * timer-driven wait for the target to be in front. Only when that chain reports no failure are the
 * clipboard and the keys touched. The timers and callbacks hold a bare `this`, so the object must
 * outlive any insertion under way.
 */
#include "Kivo/services/TextInsertion.h"

#include <algorithm>

namespace kivo {

TextInsertion::TextInsertion(platform::Workspace& workspace, platform::SyntheticInput& input,
                             platform::Permissions& permissions, ClipboardLoan& loan, platform::RunLoop& mainQueue, pid_t ownProcess)
    : workspace_(workspace),
      input_(input),
      permissions_(permissions),
      loan_(loan),
      mainQueue_(mainQueue),
      ownProcess_(ownProcess) {}

std::string_view TextInsertion::name(Failure failure) {
  switch (failure) {
    case Failure::secureInput: return "secureInput";
    case Failure::noTarget: return "noTarget";
  }
  return "noTarget";
}

// Our own process is skipped, so the app remembered is the one the user came from. It is held
// weakly and may be gone when it is asked for.
void TextInsertion::rememberFrontmostApp() {
  auto front = workspace_.frontmostApplication();
  if (front && front->processIdentifier() != ownProcess_) previousApp_ = front;
}

// Calls `done` once, with no value when typing may begin. That can happen before this returns,
// when nothing has to be waited for.
void TextInsertion::prepareDestination(const Destination& destination, Completion done) {
  if (permissions_.isSecureInputEnabled()) {
    log_.notice("indsætning droppet: secure input");
    done(Failure::secureInput);
    return;
  }
  // Posted keys (XTest) need no permission on X11: the accessibility bus has no say in typing.
  platform::RunningApplicationRef target;
  switch (destination.kind) {
    case Destination::Kind::frontmost:
      done(std::nullopt);
      return;
    case Destination::Kind::previousApp:
      target = previousApp_.lock();
      break;
    case Destination::Kind::app:
      target = destination.application;
      break;
  }
  // Nobody to bring forward: the text goes to whatever is in front.
  if (!target) {
    done(std::nullopt);
    return;
  }
  // An app that has ended cannot come to the front, so the failure is told now instead of after
  // the full wait.
  if (target->isTerminated()) {
    done(Failure::noTarget);
    return;
  }
  (void)target->activate();  // a refusal shows as the wait running out
  waitUntilFrontmost(target, [done = std::move(done)](bool front) {
    done(front ? std::nullopt : std::optional(Failure::noTarget));
  });
}

void TextInsertion::waitUntilFrontmost(platform::RunningApplicationRef application, std::function<void(bool)> done) {
  // Checked once without a timer, so an app already in front costs no delay.
  if (workspace_.frontmostApplication() == application) {
    done(true);
    return;
  }
  poll(std::move(application), 0, std::move(done));
}

void TextInsertion::poll(platform::RunningApplicationRef application, int attempt, std::function<void(bool)> done) {
  mainQueue_.after(frontmostPoll, [this, application = std::move(application), attempt,
                                   done = std::move(done)]() mutable {
    int next = attempt + 1;
    // With 40 attempts 25 ms apart, the app is looked at by timers 1 to 39, the last after about
    // 975 ms; the 40th, at about one second, gives up without looking.
    if (next >= frontmostAttempts) {
      log_.notice("appen blev ikke forrest i tide");
      done(false);
      return;
    }
    if (workspace_.frontmostApplication() == application) {
      done(true);
      return;
    }
    poll(std::move(application), next, std::move(done));
  });
}

void TextInsertion::postKey(std::uint16_t keyCode, std::uint64_t flags) {
  (void)input_.post(platform::InputEvent::key(keyCode, true, flags), platform::EventPostLocation::hid);
  (void)input_.post(platform::InputEvent::key(keyCode, false, flags), platform::EventPostLocation::hid);
}

void TextInsertion::insert(std::string text, int cursorOffsetFromEnd, int deleting, const Destination& destination,
                           Completion done) {
  prepareDestination(destination, [this, text = std::move(text), left = std::max(0, cursorOffsetFromEnd),
                                   deletes = std::max(0, deleting), done = std::move(done)](std::optional<Failure> failure) {
    if (failure) {
      done(failure);
      return;
    }
    // The text must be on the pasteboard before the paste key is posted. The deletions go before
    // the paste, or they would eat the new text, and the caret moves left last, counted from its
    // end.
    const std::int64_t loan = loan_.write(text);
    for (int i = 0; i < deletes; ++i) postKey(deleteKey, 0);
    postKey(vKey, commandFlag);
    for (int i = 0; i < left; ++i) postKey(leftArrowKey, functionFlag);
    loan_.restoreLater(loan, [done] { done(std::nullopt); });
  });
}

}  // namespace kivo
