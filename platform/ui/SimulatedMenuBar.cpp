/*
 * Keeps a menu bar in memory, with one record for each status item it is told of, in order of
 * arrival. entries() turns the records into frames, and both clickAt() and render() go by them, so
 * a click lands where the picture shows the item. A click may leave a menu in openMenu_, which
 * render() highlights and chooseFromOpenMenu() uses up. The records hold plain pointers, so an
 * item has to be reported through itemRemoved() before it dies.
 */
#include "platform/ui/SimulatedMenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Menu.h"

namespace platform {

void SimulatedMenuBar::itemAdded(StatusItem& item) { records_.push_back({&item, 0}); }

void SimulatedMenuBar::itemChanged(StatusItem& item) {
  for (auto& r : records_) {
    if (r.item == &item) ++r.changes;
  }
}

// The open menu goes with its item, or a later chooseFromOpenMenu() could still act on it.
void SimulatedMenuBar::itemRemoved(StatusItem& item) {
  std::erase_if(records_, [&](const Record& r) { return r.item == &item; });
  if (openMenu_ && openMenu_ == item.menu()) openMenu_.reset();
}

int SimulatedMenuBar::changes(const StatusItem& item) const {
  for (const auto& r : records_) {
    if (r.item == &item) return r.changes;
  }
  return 0;
}

std::vector<SimulatedMenuBar::Entry> SimulatedMenuBar::entries() const {
  std::vector<Entry> out;
  // Runs leftwards: in a bar 1440 wide, a first item 30 wide gets x 1402 to 1432, and the next one
  // ends at 1394.
  double right = width_ - spacing;
  for (const auto& r : records_) {
    StatusItem& item = *r.item;
    if (!item.isVisible() || !item.button()) continue;
    double width = item.length() == StatusBar::squareLength ? StatusBar::thickness
                   : item.length() >= 0                     ? item.length()
                                                            : item.button()->contentWidth(StatusBar::thickness);
    out.push_back({&item, {right - width, 0, width, StatusBar::thickness}});
    right -= width + spacing;
  }
  return out;
}

StatusItem* SimulatedMenuBar::clickAt(Point point) {
  openMenu_.reset();
  for (const auto& e : entries()) {
    if (!e.frame.contains(point)) continue;
    if (e.item->click()) openMenu_ = e.item->menu();
    return e.item;
  }
  return nullptr;
}

bool SimulatedMenuBar::chooseFromOpenMenu(std::string_view title) {
  if (!openMenu_) return false;
  // Taken out before perform(), so the menu counts as closed while the entry's action runs, and
  // the local reference keeps it alive meanwhile. A title that matches nothing closes it too.
  auto menu = std::move(openMenu_);
  openMenu_.reset();
  auto* entry = menu->itemWithTitle(title);
  return entry && entry->perform();
}

std::optional<Image> SimulatedMenuBar::render(const Appearance& appearance, double scale) const {
  auto shown = entries();
  // The right end of the bar: its items and a little of the bar beyond them.
  double left = std::floor(shown.empty() ? width_ - 120 : std::min(width_ - 120, shown.back().frame.minX() - 40));
  // With no items, or a single one starting at 1402, left is 1440 - 120 = 1320 and the picture is
  // 120 points wide.
  double width = width_ - left;
  auto bitmap = BitmapContext::make(Size{width, StatusBar::thickness}, scale, Origin::bottomLeft);
  if (!bitmap) return std::nullopt;
  GraphicsContext& c = bitmap->context();
  bool dark = appearance.isDark();
  c.setFillColor(dark ? Color::rgb255(38, 38, 40) : Color::rgb255(236, 236, 238));
  c.fillRect({0, 0, width, StatusBar::thickness});
  // The bar's lower edge, a hairline.
  c.setFillColor(dark ? Color::rgb255(0, 0, 0, 0.6) : Color::rgb255(0, 0, 0, 0.12));
  c.fillRect({0, 0, width, 1 / scale});
  Color ink = dark ? Color::rgb255(255, 255, 255, 0.9) : Color::rgb255(0, 0, 0, 0.85);
  for (const auto& e : shown) {
    Rect at = e.frame.offsetBy(-left, 0);
    // Without the null check, items that have no menu would match while nothing is open.
    if (openMenu_ && openMenu_ == e.item->menu()) {
      // The item whose menu is open stands highlighted.
      c.setFillColor(dark ? Color::rgb255(255, 255, 255, 0.18) : Color::rgb255(0, 0, 0, 0.1));
      c.fill(Path::roundedRect(at.insetBy(-2, 2), 4, CornerCurve::continuous));
    }
    e.item->button()->drawContent(c, at, ink);
  }
  return bitmap->makeImage();
}

std::optional<std::filesystem::path> SimulatedMenuBar::writeArtifact(const Appearance& appearance,
                                                                     std::string_view name) const {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder) return std::nullopt;
  auto image = render(appearance);
  if (!image) return std::nullopt;
  std::error_code ec;
  // An error here isn't thrown; a missing folder is left for writePNG() to fail on.
  std::filesystem::create_directories(folder, ec);
  auto path = std::filesystem::path(folder) / (std::string(name) + ".png");
  if (!image->writePNG(path)) return std::nullopt;
  return path;
}

}  // namespace platform
