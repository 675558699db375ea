#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/StatusBar.h"

namespace platform {

// The menu bar of headless runs and tests: status items stand at its right end, the first made
// rightmost, each as wide as its length asks; a click opens an item's menu or sends its action.
// Tests read what it shows and render it as a person would see it.
class SimulatedMenuBar final : public StatusBarHost {
 public:
  struct Entry {
    StatusItem* item;
    Rect frame;  // in the bar, points, origin bottom-left
  };

  // The bar runs along the top of a screen this wide.
  explicit SimulatedMenuBar(double width = 1440) : width_(width) {}

  bool isAvailable() const override { return true; }
  void itemAdded(StatusItem& item) override;
  void itemChanged(StatusItem& item) override;
  void itemRemoved(StatusItem& item) override;

  // The visible items with their places, right to left.
  std::vector<Entry> entries() const;
  // Clicks the item at a point of the bar, as a person would; answers the item clicked.
  StatusItem* clickAt(Point point);
  // The menu the last click opened, until an entry of it is chosen or another click comes.
  const std::shared_ptr<Menu>& openMenu() const { return openMenu_; }
  // Chooses an entry of the open menu by its title; false when there is none such.
  bool chooseFromOpenMenu(std::string_view title);
  // How often an item's content changed since it came (what a redraw of the bar would cost).
  int changes(const StatusItem& item) const;

  std::optional<Image> render(const Appearance& appearance, double scale = 2) const;
  // Writes "<name>.png" of the bar's right end into KIVO_ARTIFACTS when set.
  std::optional<std::filesystem::path> writeArtifact(const Appearance& appearance, std::string_view name) const;

  static constexpr double spacing = 8;

 private:
  struct Record {
    StatusItem* item;
    int changes = 0;
  };
  std::vector<Record> records_;
  std::shared_ptr<Menu> openMenu_;
  double width_;
};

}  // namespace platform
