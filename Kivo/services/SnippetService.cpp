/*
 * Watches typing in the whole session and replaces a snippet's trigger with its expansion. A
 * listen-only tap on a thread of its own turns events into keys for the typing state; a match is
 * posted to the main queue, where the placeholders are filled in and the insertion is handed to
 * the send function. Any change of snippets or settings takes effect through a refresh, which
 * stops the watch, replaces the typing state and starts again. Work that outlives the service
 * finds it gone through a shared pointer cleared on destruction.
 */
#include "Kivo/services/SnippetService.h"

#include <pthread.h>

#include <algorithm>
#include <future>

#include "core/clipboard/Snippets.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextServices.h"
#include "platform/system/InputEvent.h"

namespace kivo {

namespace {

// Keys that move the caret or leave the field: what was typed before them is no trigger.
bool resetsTyping(std::uint16_t keyCode) {
  switch (keyCode) {
    case 36:   // Return
    case 48:   // Tab
    case 53:   // Escape
    case 76:   // keypad Enter
    case 115:  // Home
    case 116:  // Page Up
    case 117:  // forward delete
    case 119:  // End
    case 121:  // Page Down
    case 123:
    case 124:
    case 125:
    case 126:  // arrows
      return true;
    default:
      return false;
  }
}

// Not among the resetting keys above: key() passes it on as a backspace of its own kind.
constexpr std::uint16_t deleteKey = 51;

// The returned view may point into `description`, so the caller must keep that string alive while
// using the name. An application reads like "app(Notes, pid 412)", with the bundle identifier
// standing in for a missing name.
std::string_view destinationName(const TextInsertion::Destination& destination, std::string& description) {
  switch (destination.kind) {
    case TextInsertion::Destination::Kind::frontmost:
      return "frontmost";
    case TextInsertion::Destination::Kind::previousApp:
      return "previousApp";
    case TextInsertion::Destination::Kind::app:
      break;
  }
  const auto& app = destination.application;
  if (!app) return "app";
  description = "app(" + app->localizedName().value_or(app->bundleIdentifier().value_or("")) + ", pid " +
                std::to_string(app->processIdentifier()) + ")";
  return description;
}

}  // namespace

SnippetService::SnippetService(platform::UserDefaults& defaults, platform::EventTapCenter& taps,
                               platform::Pasteboard& pasteboard, platform::RunLoop& mainQueue, platform::Clock& clock,
                               Send send)
    : defaults_(defaults), taps_(taps), pasteboard_(pasteboard), mainQueue_(mainQueue), clock_(clock),
      send_(std::move(send)),
      typing_(std::make_shared<SnippetTypingBox>(SnippetTyping(SnippetMatcher({}, "")))),
      self_(std::make_shared<SnippetService*>(this)) {
  // The match handler runs on the tap's thread, so it only posts. The text is copied because the
  // task runs after the snippet reference may have ended.
  std::weak_ptr<SnippetService*> weak = self_;
  platform::RunLoop* main = &mainQueue_;
  typing_->onMatch = [weak, main](const Snippet& snippet, std::int64_t count) {
    main->post([weak, text = snippet.text, count] {
      auto self = weak.lock();
      if (!self || !*self) return;
      (*self)->expand(text, count, TextInsertion::Destination::frontmost());
    });
  };
  // The handler above must be in place first: refresh may start the thread that reads it.
  snippets = Snippets::usable(Snippets::load(defaults_));
  refresh();
}

// Clearing the pointer comes first, so a match already posted to the main queue finds no service;
// the join then ends the thread before the members go.
SnippetService::~SnippetService() {
  *self_ = nullptr;
  stopThread();
}

SnippetService::Send SnippetService::inserting(TextInsertion& insertion) {
  // Holds the insertion by reference, so it must outlive the returned function.
  return [&insertion](const SnippetExpansion& expansion, std::int64_t deleting,
                      const TextInsertion::Destination& destination, Completion done) {
    insertion.insert(expansion.text, static_cast<int>(expansion.cursorOffsetFromEnd), static_cast<int>(deleting),
                     destination, std::move(done));
  };
}

bool SnippetService::isActive() const {
  if (!Snippets::isEnabled(defaults_) || !Snippets::expansionEnabled(defaults_)) return false;
  // One usable snippet with a trigger is enough; without any, no keyboard tap is kept.
  return std::any_of(snippets.begin(), snippets.end(),
                     [](const Snippet& s) { return Snippets::isUsable(s) && !s.trigger.empty(); });
}

SnippetKey SnippetService::key(std::uint32_t type, const platform::InputEvent& event) {
  if (type != platform::InputEventType::keyDown) return SnippetKey::reset();
  // Tested before the key code, so Option with key 51 resets the typing instead of counting as a
  // backspace. Mouse clicks have already reset it above, since they can move the caret.
  if (event.flags & shortcutFlags) return SnippetKey::reset();
  const std::uint16_t code = event.keyCode();
  if (resetsTyping(code)) return SnippetKey::reset();
  if (code == deleteKey) return SnippetKey::backspace();
  return SnippetKey::typed(event.characters);
}

void SnippetService::refresh() {
  if (!isActive()) {
    stopThread();
    return;
  }
  SnippetMatcher matcher(snippets, Snippets::prefix(defaults_));
  // Joins the old thread before the state is replaced; the handler reads that state without a
  // lock.
  stopThread();
  // The watch is stopped, so nothing else touches the state while it is replaced.
  typing_->state = SnippetTyping(std::move(matcher));
  const std::uint64_t mask = platform::InputEventType::maskBit(platform::InputEventType::keyDown) |
                             platform::InputEventType::maskBit(platform::InputEventType::leftMouseDown) |
                             platform::InputEventType::maskBit(platform::InputEventType::rightMouseDown);
  // The handler shares ownership of the box and doesn't touch the service.
  std::shared_ptr<SnippetTypingBox> box = typing_;
  tap_ = taps_.createTap(platform::EventTapOption::listenOnly, mask, {},
                         [box](std::uint32_t type, const platform::InputEvent& event) {
                           auto match = box->state.handle(key(type, event));
                           if (match && box->onMatch) box->onMatch(match->snippet, match->charactersToDelete);
                           return true;
                         });
  // Without a tap no thread is started, and tap() stays null until a later refresh succeeds.
  if (!tap_) {
    log_.notice("tastaturvagten blev nægtet: mangler formentlig Accessibility");
    return;
  }
  tap_->setEnabled(true);
  startThread();
}

void SnippetService::startThread() {
  tapLoop_ = std::make_unique<platform::RunLoop>();
  // The source joins the loop before the thread exists, so the loop has it from its first turn.
  tap_->addSource(*tapLoop_);
  platform::RunLoop* loop = tapLoop_.get();
  // Returns only once the loop runs: a stop that came before would be lost, and events would be
  // handled on the wrong thread.
  std::promise<void> running;
  std::future<void> started = running.get_future();
  // The promise is a local taken by reference, so this function has to wait for the task before
  // returning.
  loop->post([&running] { running.set_value(); });
  tapThread_ = std::thread([loop] {
    // Linux keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(threadName.substr(threadName.size() - 15)).c_str());
    loop->run();
  });
  started.wait();
}

// Does nothing when no watch runs, so refresh and the destructor call it freely. Events are cut
// off first, then the loop is stopped and its thread joined, and only then are the tap and the
// loop it feeds destroyed. Calling it on the tap's own thread would make that thread join itself.
void SnippetService::stopThread() {
  if (tap_) {
    tap_->setEnabled(false);
    tap_->invalidate();
  }
  if (tapLoop_) {
    tapLoop_->stop();
    if (tapThread_.joinable()) tapThread_.join();
  }
  tap_.reset();
  tapLoop_.reset();
}

void SnippetService::expand(const std::string& text, std::int64_t deleting,
                            const TextInsertion::Destination& destination) {
  // Read before the insertion lends the pasteboard to itself.
  const std::string clipboard = pasteboard_.string().value_or("");
  platform::Calendar calendar;
  SnippetExpansion expansion =
      SnippetExpansion::expand(text, clock_.now(), clipboard, platform::TextServices::currentLocale(), calendar.timeZone());
  std::weak_ptr<SnippetService*> weak = self_;
  // The placeholders are already filled in at this point; only the sending waits for a later turn
  // of the main queue.
  mainQueue_.post([weak, expansion = std::move(expansion), deleting, destination] {
    auto self = weak.lock();
    if (!self || !*self) return;
    SnippetService& service = **self;
    service.send_(expansion, deleting, destination, [weak, destination](std::optional<TextInsertion::Failure> failure) {
      // Success reports no failure and is not logged.
      auto self = weak.lock();
      if (!failure || !self || !*self) return;
      std::string description;
      (*self)->log_.notice("indsætning til " + std::string(destinationName(destination, description)) + " fejlede: " +
                           std::string(TextInsertion::name(*failure)));
    });
  });
}

}  // namespace kivo
