#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/EventTapCenter.h"

namespace vrel {

using platform::InputEvent;

// One session event tap that keeps itself alive: when the system switches it off (a slow
// handler, user input) while its owner wants it on, it counts that and switches itself on again.
// Handlers run on the run loop the tap is added to (a tap thread's), never on the main thread.
class EventTap final {
 public:
  using Handler = std::function<bool(std::uint32_t type, const InputEvent& event)>;
  using Listener = std::function<void(std::uint32_t type, const InputEvent& event)>;

  // None when the system refuses the tap (no permission to watch input). `chords` are the key
  // presses a filtering tap must be able to hold back (the platform grabs exactly those).
  static std::unique_ptr<EventTap> listenOnly(const std::vector<std::uint32_t>& types, bool enabled, Listener handler);
  static std::unique_ptr<EventTap> filtering(const std::vector<std::uint32_t>& types, bool enabled, Handler handler,
                                             std::vector<platform::EventTapChord> chords = {});
  ~EventTap();
  EventTap(const EventTap&) = delete;
  EventTap& operator=(const EventTap&) = delete;

  // The 64-bit mask of a list of types; types of 64 and above have no bit.
  static std::uint64_t mask(const std::vector<std::uint32_t>& types);

  // Touches the system tap only when the wish changes. Safe from any thread.
  void setEnabled(bool enabled);
  bool isWanted() const;
  void addSource(platform::RunLoop& loop);
  void invalidate();
  bool isValid() const;
  std::int64_t timeoutCount() const;
  std::int64_t userInputCount() const;
  // The platform's tap underneath (tests switch it off as the system would).
  platform::EventTap& platformTap();

  struct State;

 private:
  explicit EventTap(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static std::unique_ptr<EventTap> make(platform::EventTapOption option, const std::vector<std::uint32_t>& types,
                                        bool enabled, Handler handler, std::vector<platform::EventTapChord> chords);
  std::shared_ptr<State> state_;
};

}  // namespace vrel
