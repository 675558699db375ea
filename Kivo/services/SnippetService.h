#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/services/TextInsertion.h"
#include "core/clipboard/Snippet.h"
#include "core/clipboard/SnippetExpansion.h"
#include "core/clipboard/SnippetMatcher.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/EventTapCenter.h"
#include "platform/system/Pasteboard.h"

namespace kivo {

// The typing state the keyboard watch feeds. Only the tap's thread touches `state` while the
// watch runs; the service replaces it only while the watch is stopped.
class SnippetTypingBox final {
 public:
  explicit SnippetTypingBox(SnippetTyping state) : state(std::move(state)) {}
  SnippetTyping state;
  std::function<void(const Snippet&, std::int64_t charactersToDelete)> onMatch;
};

// Expands snippets while the user types in any application: a listen-only tap on a thread of
// its own feeds each key to the typing model, and when the characters just typed end with a
// snippet's trigger, the trigger is deleted in the front application and the expansion
// inserted there. Main thread only, but for the tap's handler.
class SnippetService final {
 public:
  using Completion = std::function<void(std::optional<TextInsertion::Failure>)>;
  // Inserts an expansion after deleting that many characters, then reports.
  using Send = std::function<void(const SnippetExpansion&, std::int64_t deleting, const TextInsertion::Destination&,
                                  Completion)>;

  static constexpr std::string_view threadName = "dk.brenvald.kivo.snippets";
  static constexpr std::uint64_t shortcutFlags = 0x1C0000;  // Control, Option, Command

  SnippetService(platform::UserDefaults& defaults, platform::EventTapCenter& taps, platform::Pasteboard& pasteboard,
                 platform::RunLoop& mainQueue, platform::Clock& clock, Send send);
  ~SnippetService();
  SnippetService(const SnippetService&) = delete;
  SnippetService& operator=(const SnippetService&) = delete;

  // The send the launcher passes: text insertion with the expansion's caret offset.
  static Send inserting(TextInsertion& insertion);

  // The usable snippets, as last read from the defaults; the owner replaces them and refreshes.
  std::vector<Snippet> snippets;

  bool isActive() const;
  // Starts, restarts (forgetting what was typed) or stops the keyboard watch to match isActive.
  void refresh();
  // Present exactly while the keyboard watch runs.
  const platform::EventTap* tap() const { return tap_.get(); }
  // Fills in the placeholders and starts the insertion.
  void expand(const std::string& text, std::int64_t deleting, const TextInsertion::Destination& destination);

  // What one event means to the typing model.
  static SnippetKey key(std::uint32_t type, const platform::InputEvent& event);

 private:
  void startThread();
  void stopThread();

  platform::UserDefaults& defaults_;
  platform::EventTapCenter& taps_;
  platform::Pasteboard& pasteboard_;
  platform::RunLoop& mainQueue_;
  platform::Clock& clock_;
  Send send_;
  std::unique_ptr<platform::EventTap> tap_;
  std::unique_ptr<platform::RunLoop> tapLoop_;
  std::thread tapThread_;
  std::shared_ptr<SnippetTypingBox> typing_;
  // Work that comes back to the main queue after the service is gone finds this cleared.
  std::shared_ptr<SnippetService*> self_;
  platform::Logger log_{"dk.brenvald.kivo", "snippets"};
};

}  // namespace kivo
