#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace platform::testing {

// What the screen shows of several windows at once (a window and its open menus, popover or
// sheet), back to front, in the part of the screen they cover plus a margin.
inline std::optional<Image> screenComposite(const std::vector<Window*>& windows, double margin = 24) {
  if (windows.empty()) return std::nullopt;
  Rect area = windows.front()->frame();
  for (auto* w : windows) area = area.unionWith(w->frame());
  area = area.insetBy(-margin, -margin);
  double scale = windows.front()->backingScaleFactor();
  auto bitmap = BitmapContext::make(area.size, scale, Origin::bottomLeft);
  if (!bitmap) return std::nullopt;
  GraphicsContext& c = bitmap->context();
  c.setFillColor(Color::rgb255(128, 128, 128));
  c.fillRect({0, 0, area.width(), area.height()});
  for (auto* w : windows) {
    auto image = HeadlessDisplay::snapshot(*w, scale);
    if (!image) continue;
    Rect f = w->frame();
    c.drawImage(*image, {f.minX() - area.minX(), f.minY() - area.minY(), f.width(), f.height()});
  }
  return bitmap->makeImage();
}

// Writes the composite as "<name>.png" into KIVO_ARTIFACTS when that is set.
inline void writeCompositeArtifact(const std::vector<Window*>& windows, const std::string& name) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder) return;
  auto image = screenComposite(windows);
  if (!image) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  (void)image->writePNG(std::filesystem::path(folder) / (name + ".png"));
}

}  // namespace platform::testing
