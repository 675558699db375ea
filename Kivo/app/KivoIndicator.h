#pragma once

#include <functional>
#include <memory>

#include "platform/ui/StatusBar.h"

namespace platform {
class Menu;
}

namespace kivo {

// Kivo's own status item: a small template glyph (a rounded card with an upright slot) and a
// three-entry menu, shown while the "menuBarIcon" switch is on. On a desktop it is the tray's
// item where a tray answers. Main thread only.
class KivoIndicator final {
 public:
  explicit KivoIndicator(platform::StatusBar& bar = platform::StatusBar::system());
  ~KivoIndicator();
  KivoIndicator(const KivoIndicator&) = delete;
  KivoIndicator& operator=(const KivoIndicator&) = delete;

  void update(bool shown);
  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }

  std::function<void()> onOpen;
  std::function<void()> onSettings;
  std::function<void()> onQuit;

  // Draws the glyph into a context set up in the image's points; false without a context.
  static bool drawGlyph(platform::GraphicsContext* context);
  static constexpr double imageSide = 18;

 private:
  std::shared_ptr<platform::Menu> makeMenu();

  platform::StatusBar& bar_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
