#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Kivo/windows/SystemCursor.h"
#include "platform/system/Workspace.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "window-engine/Grip.h"

namespace kivo {

// The engine's four cursor operations.
struct CursorControl {
  std::function<bool()> canHide;
  std::function<void()> hide;
  std::function<void()> show;
  std::function<std::optional<bool>()> isVisible;
};

// Draws one cursor figure: the system artwork with a 3-point margin for its shadow, or, for a
// resize without artwork, a drawn double arrow in a 28-point square. Flipped: y grows downwards.
class CursorView final : public platform::View {
 public:
  struct Look {
    std::optional<SystemCursor::Cursor> art;
    platform::Size windowSize;
    platform::Point hotSpot;  // from the window's top-left corner
  };

  bool isFlipped() const override { return true; }
  const CursorFigure& figure() const { return figure_; }
  void setFigure(const CursorFigure& figure);
  const Look& look();
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

 private:
  CursorFigure figure_ = CursorFigure::resize(true);
  std::optional<Look> look_;
};

// While a window of another app is moved or resized with a chord, Kivo's own figure replaces the
// system cursor in a small click-through window that follows the pointer. Main thread.
class CursorOverlay final {
 public:
  // The overlay gives up after this many hides (the system kept showing its cursor).
  static constexpr int maximumHides = 8;
  static constexpr std::size_t maximumMoveTimes = 4096;
  static constexpr int cursorLevel = 2147483630;

  explicit CursorOverlay(CursorControl cursor);
  ~CursorOverlay();
  CursorOverlay(const CursorOverlay&) = delete;
  CursorOverlay& operator=(const CursorOverlay&) = delete;

  // The figure of a grip, or retirement for none (and for a snap, which has no figure).
  void show(const std::optional<vrel::Grip>& grip);
  void follow(platform::Point point);
  void engaged();
  // Hides the overlay and shows the system cursor exactly as often as this overlay hid it.
  void retire();

  bool retired = false;

  int hides() const { return hides_; }
  platform::Window* window() const { return window_.get(); }
  CursorView* view() const { return view_.get(); }
  const std::optional<platform::Point>& placedAt() const { return placedAt_; }

 private:
  void place(platform::Point point);
  void rehideCheck();
  void spaceChanged();

  std::unique_ptr<platform::Window> window_;
  std::shared_ptr<CursorView> view_;
  int hides_ = 0;
  std::optional<platform::Point> placedAt_;
  std::optional<double> primaryMaxY_;
  std::optional<platform::WorkspaceObserver> spaceObserver_;
  CursorControl cursor_;
  std::vector<std::uint64_t> moveTimes_;
  std::shared_ptr<CursorOverlay*> self_;
};

}  // namespace kivo
