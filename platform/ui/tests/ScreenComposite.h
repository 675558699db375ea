#pragma once

#include <algorithm>
#include <cmath>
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

// Where the ink of a title lies, in screen points (y up): the pixels of `area` (screen points)
// that differ clearly from the colour at its lower left corner, in an image of the screen's
// `frame` (a window's snapshot and its frame, or the whole screen).
inline std::optional<Rect> inkOnScreen(const Image& image, const Rect& frame, Rect area) {
  area = area.offsetBy(-frame.minX(), -frame.minY());
  double s = image.scale();
  int left = static_cast<int>(std::ceil(area.minX() * s)), right = static_cast<int>(std::floor(area.maxX() * s));
  int top = image.pixelHeight() - static_cast<int>(std::floor(area.maxY() * s));
  int bottom = image.pixelHeight() - static_cast<int>(std::ceil(area.minY() * s));
  Rgba8 ground = image.pixel(left, bottom - 1);
  int minX = right, maxX = -1, minY = bottom, maxY = -1;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      Rgba8 p = image.pixel(x, y);
      if (std::abs(p.red - ground.red) + std::abs(p.green - ground.green) + std::abs(p.blue - ground.blue) < 200) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return std::nullopt;
  return Rect{frame.minX() + minX / s, frame.minY() + (image.pixelHeight() - 1 - maxY) / s, (maxX + 1 - minX) / s,
              (maxY + 1 - minY) / s};
}

}  // namespace platform::testing
