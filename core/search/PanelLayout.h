#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// A size on a fixed grid: any whole number is clamped to the range and moved to the nearest
// allowed value (minimum + k·step), halfway values going up.
template <int Minimum, int Maximum, int Step, int Default>
struct GridValue {
  static constexpr int minimum = Minimum;
  static constexpr int maximum = Maximum;
  static constexpr int step = Step;
  static constexpr int defaultValue = Default;

  static constexpr int snap(std::int64_t value) {
    std::int64_t clamped = value < Minimum ? Minimum : value > Maximum ? Maximum : value;
    std::int64_t k = (2 * (clamped - Minimum) + Step) / (2 * Step);
    std::int64_t snapped = Minimum + k * Step;
    return static_cast<int>(snapped > Maximum ? Maximum : snapped);
  }
  friend constexpr bool operator==(const GridValue&, const GridValue&) = default;
  static std::vector<int> allowedValues() {
    std::vector<int> values;
    for (int v = Minimum; v <= Maximum; v += Step) {
      values.push_back(v);
    }
    return values;
  }
};

struct PanelWidth : GridValue<0, 240, 20, 60> {
  static constexpr std::string_view key = "panelExtraWidth";
  int extra = defaultValue;  // points added to the base width
  constexpr PanelWidth() = default;
  constexpr explicit PanelWidth(std::int64_t value) : extra(snap(value)) {}
  friend bool operator==(const PanelWidth&, const PanelWidth&) = default;
};

struct PaneHeight : GridValue<99, 179, 20, 119> {
  static constexpr std::string_view key = "panelPaneHeight";
  int points = defaultValue;
  constexpr PaneHeight() = default;
  constexpr explicit PaneHeight(std::int64_t value) : points(snap(value)) {}
  friend bool operator==(const PaneHeight&, const PaneHeight&) = default;
};

struct RowHeight : GridValue<36, 48, 4, 36> {
  static constexpr std::string_view key = "panelRowHeight";
  int points = defaultValue;
  constexpr RowHeight() = default;
  constexpr explicit RowHeight(std::int64_t value) : points(snap(value)) {}
  friend bool operator==(const RowHeight&, const RowHeight&) = default;
};

struct PanelGrain : GridValue<0, 150, 10, 120> {
  static constexpr std::string_view key = "panelGrain";
  int percent = defaultValue;
  constexpr PanelGrain() = default;
  constexpr explicit PanelGrain(std::int64_t value) : percent(snap(value)) {}
  friend bool operator==(const PanelGrain&, const PanelGrain&) = default;
};

// The launcher panel's size and look as the user chose them.
struct PanelLayout {
  static constexpr std::string_view showsResultCardKey = "panelShowsResultCard";
  static constexpr std::string_view animatesKey = "panelAnimates";

  PanelWidth width;
  PaneHeight paneHeight;
  RowHeight rowHeight;
  PanelGrain grain;
  bool showsResultCard = true;
  bool animates = true;

  friend bool operator==(const PanelLayout&, const PanelLayout&) = default;
  std::size_t hash() const;

  // Missing or mistyped values read as their defaults; numbers are snapped.
  static PanelLayout load(const platform::UserDefaults& defaults);
  static void save(const PanelLayout& layout, platform::UserDefaults& defaults);
  // The six-entry dictionary of the settings bridge and of the stored keys.
  static platform::PlistDictionary propertyList(const PanelLayout& layout);
  // None unless all six keys are there with the right types (integers, Booleans).
  static std::optional<PanelLayout> fromPropertyList(const platform::PlistValue* value);
};

// The poses and keyframes of the panel card's opening, appearing and closing animations.
namespace PanelMotion {

struct Pose {
  double scale = 1;
  double opacity = 1;
  double drop = 0;  // a downward offset in points
  friend bool operator==(const Pose&, const Pose&) = default;
};

inline constexpr Pose restPose{1, 1, 0};
inline constexpr Pose hiddenPose{0.95, 0, 0};

enum class ClosingStyle { cancel, save };
inline constexpr std::array<ClosingStyle, 2> allClosingStyles{ClosingStyle::cancel, ClosingStyle::save};

struct Keyframe {
  double time;      // seconds from the start
  double progress;  // share of the way from the start pose to the end pose
};
struct PoseKeyframe {
  double time;
  Pose pose;
};

inline constexpr double openingDuration = 11.0 / 60.0;

inline constexpr std::array<Keyframe, 7> openingKeyframes{{
    {0, 0},
    {6.0 / 60, 1.0},
    {7.0 / 60, 1.082019452064288},
    {8.0 / 60, 1.0627220382534015},
    {9.0 / 60, 1.0232611068291089},
    {10.0 / 60, 0.9988967535798391},
    {11.0 / 60, 1.0},
}};

inline constexpr std::array<PoseKeyframe, 5> appearingKeyframes{{
    {0, {0.95, 0, 0}},
    {0.16, {1.06, 1, 0}},
    {0.3, {0.985, 1, 0}},
    {0.42, {1.008, 1, 0}},
    {0.52, {1, 1, 0}},
}};

inline constexpr std::array<Keyframe, 11> saveClosingKeyframes{{
    {0, 0},
    {1.0 / 60, -0.01705817538915784},
    {2.0 / 60, -0.0636619772367581},
    {4.0 / 60, -0.1909859317102744},
    {5.0 / 60, -0.23758973355787466},
    {6.0 / 60, -0.25464790894703254},
    {7.0 / 60, -0.23758973355787472},
    {9.0 / 60, -0.1273239544735163},
    {11.0 / 60, 0.06154300304344487},
    {13.0 / 60, 0.36152107167151737},
    {16.0 / 60, 1.0},
}};

inline constexpr std::array<Keyframe, 7> cancelClosingKeyframes{{
    {0, 0},
    {1.0 / 60, -0.11324410818960477},
    {2.0 / 60, -0.28510768026944966},
    {3.0 / 60, -0.26082670330707214},
    {4.0 / 60, -0.07278874536821953},
    {8.0 / 60, 0.7272112546317805},
    {0.15006666666666665, 1.0},
}};

Pose openingPose(double progress, const Pose& start);
Pose closingPose(ClosingStyle style, double progress);
double closingDuration(ClosingStyle style);
double closingDrop(ClosingStyle style);
std::vector<Keyframe> closingKeyframes(ClosingStyle style);

}  // namespace PanelMotion

namespace PanelPlacement {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double maxY() const { return y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Centred horizontally, its top edge `fraction` of the screen height below the screen's top
// (y grows upward), rounded to whole points; the launcher uses 0.22.
Rect frame(const Rect& screen, double width, double height, double fraction);
inline constexpr double launcherFraction = 0.22;

}  // namespace PanelPlacement

namespace PaneThumbnail {
// Whether the file's type is an image, a PDF or an EPUB, judged by its extension.
bool supports(std::string_view path);
}  // namespace PaneThumbnail

}  // namespace kivo
