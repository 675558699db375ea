/*
 * Finds the picture and hot spot for the cursor figure to be shown. art turns the figure into an
 * artwork name and asks cached, which calls load on the first request and keeps the answer,
 * failures included. A hand the theme lacks is drawn by fallbackHand, while a missing resize arrow
 * is answered with none, so callers must handle an empty result. The cache is shared between
 * threads under cacheMutex. readInfo stands apart from this path and turns a property list into a
 * hot spot and shadow.
 */
#include "Kivo/windows/SystemCursor.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/system/CursorTheme.h"
#include "platform/system/DesktopSettings.h"
#include "platform/graphics/Path.h"

namespace kivo {

std::string CursorFigure::text() const {
  switch (kind) {
    case Kind::resize: return backslash ? "pil fra oeverst venstre" : "pil fra nederst venstre";
    case Kind::openHand: return "aaben haand";
    case Kind::closedHand: return "lukket haand";
  }
  return {};
}

namespace SystemCursor {

namespace {

std::mutex cacheMutex;
// Callers must hold cacheMutex for as long as they use the returned map.
std::map<std::string, std::optional<Cursor>>& cache() {
  static std::map<std::string, std::optional<Cursor>> entries;
  return entries;
}

// The lock is released while load reads the theme, so a slow read doesn't hold up other names. Two
// threads may then load the same name at once; emplace keeps the first entry, and the later caller
// still returns its own result.
std::optional<Cursor> cached(const std::string& name) {
  {
    std::lock_guard lock(cacheMutex);
    if (auto found = cache().find(name); found != cache().end()) return found->second;
  }
  auto cursor = load(name);
  std::lock_guard lock(cacheMutex);
  cache().emplace(name, cursor);
  return cursor;
}

// Takes whole and real numbers alike, so 12 and 12.0 both give 12. A missing key or another type
// gives none.
std::optional<double> number(const platform::PlistDictionary& info, const std::string& key) {
  auto found = info.find(key);
  if (found == info.end()) return std::nullopt;
  if (auto* i = found->second.integer()) return static_cast<double>(*i);
  if (auto* d = found->second.real()) return *d;
  return std::nullopt;
}

}  // namespace

std::optional<Info> readInfo(const platform::PlistDictionary& info) {
  auto x = number(info, "hotx"), y = number(info, "hoty");
  if (!x || !y) return std::nullopt;
  Info result{{*x, *y}, std::nullopt};
  auto blur = number(info, "blur");
  auto colour = info.find("shadowcolor");
  const platform::PlistArray* components = colour != info.end() ? colour->second.array() : nullptr;
  // The shadow is optional: without a blur or exactly four numeric components the hot spot is
  // still returned alone.
  if (blur && components != nullptr && components->size() == 4) {
    double c[4];
    bool numbers = true;
    for (std::size_t i = 0; i < 4; ++i) {
      if (auto* n = (*components)[i].real()) c[i] = *n;
      else if (auto* k = (*components)[i].integer()) c[i] = static_cast<double>(*k);
      else numbers = false;
    }
    if (numbers) {
      platform::Shadow shadow;
      // Blur and opacity are scaled down and the vertical offset changes sign: a blur of 8, an
      // alpha of 0.5 and a y offset of 4 become 2, 0.15 and -4.
      shadow.blur = *blur * 0.25;
      shadow.color = platform::Color::sRGB(c[0], c[1], c[2], c[3] * 0.3);
      shadow.offset = {number(info, "shadowoffsetx").value_or(0), -number(info, "shadowoffsety").value_or(0)};
      result.shadow = shadow;
    }
  }
  return result;
}

std::optional<Cursor> load(const std::string& name) {
  // The names themes know each cursor by, the freedesktop one first, then the older X ones.
  static const std::map<std::string, std::vector<std::string>, std::less<>> themeNames{
      {"openhand", {"grab", "openhand", "hand1"}},
      {"closedhand", {"grabbing", "closedhand", "dnd-none"}},
      {"resizenorthwestsoutheast", {"nwse-resize", "bd_double_arrow", "size_fdiag"}},
      {"resizenortheastsouthwest", {"nesw-resize", "fd_double_arrow", "size_bdiag"}},
  };
  auto names = themeNames.find(name);
  if (names == themeNames.end()) return std::nullopt;
  auto preferences = platform::DesktopSettings::shared().current();
  auto picture = platform::CursorTheme::load(names->second, preferences.cursorTheme, preferences.cursorSize);
  if (!picture) return std::nullopt;
  // The theme's pictures carry their own shadow.
  return Cursor{std::move(picture->image), picture->hotSpot, std::nullopt};
}

void resetForTesting() {
  std::lock_guard lock(cacheMutex);
  cache().clear();
}

Cursor fallbackHand(bool closed) {
  constexpr int side = 20;
  auto bitmap = platform::BitmapContext::make(side, side, 1, platform::Origin::topLeft);
  auto& c = bitmap->context();
  platform::Path hand;
  // Four fingers over a palm, shorter and curled in when closed, and the thumb on the left.
  const double fingerTop = closed ? 6 : 2;
  for (int i = 0; i < 4; ++i) hand.addRoundedRect({5.0 + 2.6 * i, fingerTop + (i == 0 || i == 3 ? 1.5 : 0), 2.6, 10}, 1.3, 1.3);
  hand.addRoundedRect({4.5, 8, 11, 9}, 3, 3);
  if (!closed) hand.addRoundedRect({2, 9, 4, 2.6}, 1.3, 1.3);
  // Stroked before it is filled, so the white covers the inner half of the outline and about 0.75
  // points of black remain around the hand.
  c.setLineWidth(1.5);
  c.setStrokeColor(platform::Color::black());
  c.stroke(hand);
  c.setFillColor(platform::Color::white(1));
  c.fill(hand);
  // The hot spot is the picture's middle for both hands, so changing from open to closed doesn't
  // shift the pointer.
  return Cursor{*bitmap->makeImage(), {10, 10}, std::nullopt};
}

std::optional<Cursor> art(const CursorFigure& figure) {
  auto hand = [](const std::string& name, bool closed) -> Cursor {
    if (auto themed = cached(name)) return *themed;
    return fallbackHand(closed);
  };
  switch (figure.kind) {
    case CursorFigure::Kind::openHand: return hand("openhand", false);
    case CursorFigure::Kind::closedHand: return hand("closedhand", true);
    case CursorFigure::Kind::resize:
      return cached(figure.backslash ? "resizenorthwestsoutheast" : "resizenortheastsouthwest");
  }
  return std::nullopt;
}

}  // namespace SystemCursor

}  // namespace kivo
