#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DisplayServer.h"

namespace platform {

// The display of tests and headless runs: windows are records, presented frames are kept as
// images, and the screens and the pointer are whatever the test says. Rendering is
// HeadlessDisplay's, the same drawing every server presents.
class HeadlessDisplayServer final : public DisplayServer {
 public:
  // What the server knows of one attached window, as a test reads it.
  struct WindowRecord {
    Window* window = nullptr;
    Rect frame;
    std::string title;
    int level = 0;
    bool visible = false;
    bool ignoresMouseEvents = false;
    CursorShape cursor = CursorShape::arrow;
    // The last frame presented, its damage, and how many frames were presented.
    std::optional<Image> presented;
    std::vector<Rect> lastDamage;
    int presentCount = 0;
  };

  HeadlessDisplayServer() = default;

  std::string_view name() const override { return "headless"; }
  void attach(Window& window) override;
  void detach(Window& window) override;
  void setFrame(Window& window, Rect frame) override;
  void setTitle(Window& window, std::string_view title) override;
  void updateStyle(Window& window) override;
  void setLevel(Window& window, int level) override;
  void orderFront(Window& window) override;
  void orderOut(Window& window) override;
  void makeKey(Window& window) override;
  void setIgnoresMouseEvents(Window& window, bool ignores) override;
  void setCursor(Window& window, CursorShape shape) override;
  void present(Window& window, const Image& image, std::span<const Rect> damage) override;
  std::vector<Screen> screens() const override;
  Point mouseLocation() const override { return mouse_; }

  // Test controls. Without screens of its own the server shows one 1440 × 900 screen at the
  // display options' scale (none when they say there is no main screen), with a 24-point menu
  // bar at its top.
  void setScreens(std::vector<Screen> screens);
  void setMouseLocation(Point location) { mouse_ = location; }

  // Inspection.
  const WindowRecord* record(const Window& window) const;
  // Visible windows, front first (higher levels in front of lower ones).
  const std::vector<Window*>& onScreenOrder() const { return order_; }
  Window* keyWindow() const { return key_; }

  static constexpr double menuBarHeight = 24;

 private:
  WindowRecord* find(const Window& window);
  std::vector<WindowRecord> windows_;
  std::vector<Window*> order_;
  Window* key_ = nullptr;
  std::optional<std::vector<Screen>> screens_;
  Point mouse_;
};

}  // namespace platform
