#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace platform {

class View;
class Window;

// Shows a view's tool tip in a small window of its own once the pointer has rested over it for
// the hover delay: the view under the pointer, or the nearest view above it that has a tip
// there (its toolTip, or one of its tool-tip rectangles). Moving within the same tip keeps it;
// moving onto another tip while one shows swaps it at once; leaving every tip, pressing a key
// or a button, or scrolling takes it away, and a tip taken away by a press stays away until
// the pointer leaves it. The delay runs on the main queue's clock.
class ToolTipManager final {
 public:
  static constexpr double initialDelaySeconds = 1.0;
  // Space between the pointer and the tip below it.
  static constexpr double pointerGap = 18;

  static ToolTipManager& shared();

  void windowWillSendEvent(Window& window, const Event& event);
  // Takes away any tip and forgets the pointer, for tests that start afresh.
  void reset();

  bool isShowing() const { return tipWindow_ != nullptr; }
  std::optional<std::string> shownText() const;
  Window* toolTipWindow() const { return tipWindow_.get(); }

 private:
  struct Tip {
    std::weak_ptr<View> view;
    std::string text;
    bool same(const Tip& other) const;
  };
  std::optional<Tip> tipAt(Window& window, Point inWindow) const;
  void show(const Tip& tip, Point screenPoint);
  void hide();
  void schedule(const Tip& tip, Window& window);

  std::unique_ptr<Window> tipWindow_;
  std::optional<Tip> shown_;
  std::optional<Tip> pending_;
  std::optional<Tip> suppressed_;
  Point lastScreenPoint_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
