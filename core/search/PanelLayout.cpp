/*
 * Reads, writes and converts the panel's layout settings, works out the poses of its opening and
 * closing animations, places it on the screen and decides by extension which files get a
 * thumbnail. Numbers read from outside pass through the grid types' constructors, which snap them
 * to allowed values. Reading the user defaults is lenient, each setting falling back by itself,
 * while reading a property list is all or nothing. The motion functions turn a keyframe's progress
 * into a pose and keep no state.
 */
#include "core/search/PanelLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/search/Hashing.h"

namespace kivo {
namespace {

using platform::PlistValue;

// A number object: an integer, a real or a Boolean, as the platform's number type holds them.
std::optional<std::int64_t> storedNumber(const platform::UserDefaults& defaults, std::string_view key) {
  auto value = defaults.object(key);
  if (!value) {
    return std::nullopt;
  }
  if (const auto* integer = value->integer()) {
    return *integer;
  }
  if (const auto* real = value->real()) {
    // NaN and infinity have no integer value, so they count as missing and the setting keeps its
    // default.
    if (!std::isfinite(*real)) {
      return std::nullopt;
    }
    // Casting a double beyond the 64-bit range is undefined, so the value is first held within
    // bounds that fit. The cast drops the fraction before snapping: a width of 69.9 becomes 69 and
    // snaps to 60, while 70 snaps to 80.
    return static_cast<std::int64_t>(std::clamp(*real, -9.0e18, 9.0e18));
  }
  if (const auto* boolean = value->boolean()) {
    return *boolean ? 1 : 0;
  }
  return std::nullopt;
}

bool storedFlag(const platform::UserDefaults& defaults, std::string_view key) {
  auto value = defaults.object(key);
  if (!value) {
    // A missing flag reads as true, as does a value of another type below. This matches the
    // defaults of both flags in PanelLayout, and a new flag that defaults to false could not use
    // this function.
    return true;
  }
  if (const auto* boolean = value->boolean()) {
    return *boolean;
  }
  if (const auto* integer = value->integer()) {
    return *integer != 0;
  }
  if (const auto* real = value->real()) {
    return *real != 0;
  }
  return true;
}

double roundHalfAway(double value) { return std::round(value); }

}  // namespace

std::size_t PanelLayout::hash() const {
  std::size_t seed = std::hash<int>{}(width.extra);
  hashAppend(seed, paneHeight.points);
  hashAppend(seed, rowHeight.points);
  hashAppend(seed, grain.percent);
  hashAppend(seed, showsResultCard);
  hashAppend(seed, animates);
  return seed;
}

PanelLayout PanelLayout::load(const platform::UserDefaults& defaults) {
  PanelLayout layout;
  if (auto value = storedNumber(defaults, PanelWidth::key)) {
    // The constructor clamps and snaps, so a stored 1000 becomes 240. Without a usable number the
    // member keeps its default.
    layout.width = PanelWidth(*value);
  }
  if (auto value = storedNumber(defaults, PaneHeight::key)) {
    layout.paneHeight = PaneHeight(*value);
  }
  if (auto value = storedNumber(defaults, RowHeight::key)) {
    layout.rowHeight = RowHeight(*value);
  }
  if (auto value = storedNumber(defaults, PanelGrain::key)) {
    layout.grain = PanelGrain(*value);
  }
  layout.showsResultCard = storedFlag(defaults, showsResultCardKey);
  layout.animates = storedFlag(defaults, animatesKey);
  return layout;
}

void PanelLayout::save(const PanelLayout& layout, platform::UserDefaults& defaults) {
  // Going through propertyList keeps the stored keys and types the same as those of the dictionary
  // that fromPropertyList reads.
  for (auto& [key, value] : propertyList(layout)) {
    defaults.set(key, value);
  }
}

platform::PlistDictionary PanelLayout::propertyList(const PanelLayout& layout) {
  return {
      {std::string(PanelWidth::key), PlistValue(layout.width.extra)},
      {std::string(PaneHeight::key), PlistValue(layout.paneHeight.points)},
      {std::string(RowHeight::key), PlistValue(layout.rowHeight.points)},
      {std::string(PanelGrain::key), PlistValue(layout.grain.percent)},
      {std::string(showsResultCardKey), PlistValue(layout.showsResultCard)},
      {std::string(animatesKey), PlistValue(layout.animates)},
  };
}

std::optional<PanelLayout> PanelLayout::fromPropertyList(const platform::PlistValue* value) {
  if (value == nullptr || value->dictionary() == nullptr) {
    return std::nullopt;
  }
  auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    const PlistValue* member = value->find(key);
    // Stricter than load: a real such as 60.0 or a Boolean is not taken for an integer here.
    if (member == nullptr || member->integer() == nullptr) {
      return std::nullopt;
    }
    return *member->integer();
  };
  auto flag = [&](std::string_view key) -> std::optional<bool> {
    const PlistValue* member = value->find(key);
    if (member == nullptr || member->boolean() == nullptr) {
      return std::nullopt;
    }
    return *member->boolean();
  };
  auto width = integer(PanelWidth::key);
  auto pane = integer(PaneHeight::key);
  auto row = integer(RowHeight::key);
  auto grain = integer(PanelGrain::key);
  auto card = flag(showsResultCardKey);
  auto animates = flag(animatesKey);
  // These test whether each value is present, not what it is, so a flag stored as false passes.
  // One missing or mistyped member rejects the whole layout.
  if (!width || !pane || !row || !grain || !card || !animates) {
    return std::nullopt;
  }
  PanelLayout layout;
  // A number off the grid is not rejected but snapped: a pane height of 130 becomes 139.
  layout.width = PanelWidth(*width);
  layout.paneHeight = PaneHeight(*pane);
  layout.rowHeight = RowHeight(*row);
  layout.grain = PanelGrain(*grain);
  layout.showsResultCard = *card;
  layout.animates = *animates;
  return layout;
}

namespace PanelMotion {

Pose openingPose(double progress, const Pose& start) {
  Pose pose;
  // Progress may pass 1, and the scale follows it: from 0.95, a progress of 1.082 gives about
  // 1.004, a slight overshoot. Opacity is clamped because it has no meaning above 1.
  pose.scale = start.scale + (1 - start.scale) * progress;
  pose.opacity = std::clamp(start.opacity + (1 - start.opacity) * progress, 0.0, 1.0);
  pose.drop = (1 - progress) * start.drop;
  return pose;
}

Pose closingPose(ClosingStyle style, double progress) {
  Pose pose;
  pose.scale = 1 + (0.95 - 1) * progress;
  pose.opacity = std::clamp(1 - progress, 0.0, 1.0);
  // The closing keyframes start with negative progress, which moves the card the other way first:
  // at -0.2546 a save lifts it by about 24 points and scales it to about 1.013, while opacity
  // stays clamped at 1.
  pose.drop = closingDrop(style) * progress;
  return pose;
}

double closingDuration(ClosingStyle style) {
  // The last keyframe's time is the duration, so the keyframes must stay in time order. Saving
  // takes 16/60 of a second, about 0.27.
  return style == ClosingStyle::save ? saveClosingKeyframes.back().time : cancelClosingKeyframes.back().time;
}

double closingDrop(ClosingStyle style) { return style == ClosingStyle::save ? 95 : 0; }

std::vector<Keyframe> closingKeyframes(ClosingStyle style) {
  if (style == ClosingStyle::save) {
    // The two arrays differ in length and so in type, hence the copy into a vector.
    return {saveClosingKeyframes.begin(), saveClosingKeyframes.end()};
  }
  return {cancelClosingKeyframes.begin(), cancelClosingKeyframes.end()};
}

}  // namespace PanelMotion

namespace PanelPlacement {

Rect frame(const Rect& screen, double width, double height, double fraction) {
  Rect placed;
  placed.x = roundHalfAway(screen.x + (screen.width - width) / 2);
  // With y growing upward, the origin is the bottom edge, so the height is taken off as well: on a
  // screen 900 high at y 0, a panel 400 high at 0.22 gets 900 - 198 - 400 = 302. Only the origin
  // is rounded; the size is passed on as given.
  placed.y = roundHalfAway(screen.maxY() - fraction * screen.height - height);
  placed.width = width;
  placed.height = height;
  return placed;
}

}  // namespace PanelPlacement

namespace PaneThumbnail {

bool supports(std::string_view path) {
  // Only the last path component is searched for a dot, so one in a folder's name cannot pass for
  // an extension.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // No extension is found in a name without a dot, in one whose only dot leads it, such as ".png",
  // or in one that ends with a dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  // Lower case lets "PNG" match the list. The unsigned char parameter matters because std::tolower
  // is undefined for negative values, which bytes of non-ASCII names can have as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The extensions of the types that conform to image, PDF or EPUB.
  static constexpr std::string_view previewable[] = {
      "jpg",  "jpeg", "jpe",  "jfif", "png",  "gif",  "tif",  "tiff", "bmp",  "heic", "heics", "heif",
      "hif",  "webp", "ico",  "icns", "svg",  "svgz", "psd",  "tga",  "jp2",  "j2k",  "jpf",   "jpx",
      "avif", "jxl",  "exr",  "hdr",  "pbm",  "pgm",  "ppm",  "pnm",  "xbm",  "astc", "ktx",   "dds",
      "cr2",  "cr3",  "crw",  "nef",  "nrw",  "arw",  "srf",  "sr2",  "dng",  "orf",  "raf",   "rw2",
      "pef",  "srw",  "x3f",  "erf",  "mrw",  "3fr",  "fff",  "iiq",  "mos",  "raw",  "rwl",   "pdf",
      "ai",   "epub"};
  return std::find(std::begin(previewable), std::end(previewable), extension) != std::end(previewable);
}

}  // namespace PaneThumbnail
}  // namespace kivo
