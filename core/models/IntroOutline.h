#pragma once

#include <optional>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace kivo {

// A rectangle in screen or outline coordinates, as the intro and the tour exchange them.
struct IntroRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // [x, y, width, height]
  platform::PlistArray propertyList() const;
  // An array of exactly four numbers.
  static std::optional<IntroRect> initFromPropertyList(const platform::PlistValue* value);
  friend bool operator==(const IntroRect&, const IntroRect&) = default;
};

// The launcher panel's outline that the intro draws frame by frame, and its timing.
struct IntroOutline {
  struct Frame {
    IntroRect rect;
    double radius = 0;
    bool isSearch = false;
    friend bool operator==(const Frame&, const Frame&) = default;
  };

  static constexpr double delayPerPoint = 0.001;
  static constexpr double sidewaysWeight = 0.1;
  static constexpr double minimumGap = 0.045;
  static constexpr double firstAppear = 1.26;
  static constexpr double strokeDuration = 1.0;
  static constexpr double caretStrokeDuration = 1.8;
  static constexpr double fillDuration = 0.8;
  static constexpr double tail = 0.6;
  static constexpr double settle = 0.5;

  std::vector<Frame> frames;
  IntroRect caret;

  std::vector<double> appearTimes() const;
  double drawnEnd() const;
  double timeAfterDrawn(double t) const;
  double notBeforeDrawn(double t) const;
  double settledTime(double t) const;
  // Width and height of the first frame (the card).
  std::pair<double, double> cardSize() const;
  // The first later frame, not the search field, wider than half the card.
  std::optional<Frame> wideFrame() const;

  platform::PlistDictionary propertyList() const;
  static std::optional<IntroOutline> initFromPropertyList(const std::optional<platform::PlistValue>& value);

  friend bool operator==(const IntroOutline&, const IntroOutline&) = default;
};

}  // namespace kivo
