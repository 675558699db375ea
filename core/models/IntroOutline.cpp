/*
 * Works out when each frame of the outline appears and converts outlines to and from property
 * lists. appearTimes is the base of the timing: drawnEnd adds the tail to its latest value, and
 * the three helpers after it measure a time against that end. Each call computes from the current
 * frames, so a change to them takes effect at once. Reading is all or nothing: one malformed frame
 * or caret rejects the whole outline.
 */
#include "core/models/IntroOutline.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/models/ModelValues.h"

namespace kivo {
namespace {

// An array of numbers of exactly `count` elements.
std::optional<std::vector<double>> numbers(const platform::PlistValue* value, std::size_t count) {
  if (!value || !value->array() || value->array()->size() != count) return std::nullopt;
  std::vector<double> result;
  for (const auto& element : *value->array()) {
    // Booleans are turned away before the conversion, so true never passes as 1.
    if (element.boolean()) return std::nullopt;
    auto number = ModelValues::number(&element);
    if (!number) return std::nullopt;
    result.push_back(*number);
  }
  return result;
}

}  // namespace

platform::PlistArray IntroRect::propertyList() const { return {x, y, width, height}; }

std::optional<IntroRect> IntroRect::initFromPropertyList(const platform::PlistValue* value) {
  auto parts = numbers(value, 4);
  if (!parts) return std::nullopt;
  return IntroRect{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]};
}

// Gives each frame a delay by its place, sorts by delay, then spreads out frames that would follow
// too closely. The result is indexed like frames, not in drawing order.
std::vector<double> IntroOutline::appearTimes() const {
  if (frames.empty()) return {};
  double minY = std::numeric_limits<double>::infinity(), minX = minY;
  for (const auto& frame : frames) {
    minY = std::min(minY, frame.rect.y);
    minX = std::min(minX, frame.rect.x);
  }
  std::vector<double> keys;
  for (const auto& frame : frames) {
    // Distance down counts in full and distance right by a tenth. A frame 200 below and 100 right
    // of the minimum gets (200 + 10) * 0.001 = 0.21.
    keys.push_back(std::max(0.0, (frame.rect.y - minY) + sidewaysWeight * std::max(0.0, frame.rect.x - minX)) *
                   delayPerPoint);
  }
  std::vector<std::size_t> order(frames.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so frames with equal delays appear in the order they have in frames.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<double> times(frames.size());
  // Minus infinity plus the gap is still minus infinity, so the first frame lands at exactly 0 and
  // not at minimumGap.
  double t = -std::numeric_limits<double>::infinity();
  double first = keys[order.front()];
  for (std::size_t index : order) {
    // Sorted delays 0, 0.01 and 0.2 become 0, 0.045 and 0.2, and with firstAppear added 1.26,
    // 1.305 and 1.46.
    t = std::max(t + minimumGap, keys[index] - first);
    times[index] = t + firstAppear;
  }
  return times;
}

double IntroOutline::drawnEnd() const {
  auto times = appearTimes();
  // max_element on an empty range returns end, which must not be dereferenced. Without frames the
  // drawing ends at 1.26 + 0.6 = 1.86.
  if (times.empty()) return firstAppear + tail;
  return *std::max_element(times.begin(), times.end()) + tail;
}

// With drawnEnd at 2.06, a t of 2 gives 0 here, 2.06 from notBeforeDrawn and 2.56 from
// settledTime.
double IntroOutline::timeAfterDrawn(double t) const { return std::max(0.0, t - drawnEnd()); }
double IntroOutline::notBeforeDrawn(double t) const { return std::max(t, drawnEnd()); }
double IntroOutline::settledTime(double t) const { return std::max(t, drawnEnd()) + settle; }

std::pair<double, double> IntroOutline::cardSize() const {
  if (frames.empty()) return {0, 0};
  return {frames.front().rect.width, frames.front().rect.height};
}

std::optional<IntroOutline::Frame> IntroOutline::wideFrame() const {
  if (frames.empty()) return std::nullopt;
  double half = frames.front().rect.width / 2;
  // Starts at 1 because the card at index 0 would otherwise match itself. The test is strict: for
  // a card 700 wide, a frame of 350 does not count.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (!frames[i].isSearch && frames[i].rect.width > half) return frames[i];
  }
  return std::nullopt;
}

platform::PlistDictionary IntroOutline::propertyList() const {
  platform::PlistArray list;
  for (const auto& frame : frames) {
    // isSearch is written as 1.0 or 0.0 because numbers() refuses Booleans when the list is read
    // back. The order of the six values must match the reader's indices.
    list.emplace_back(platform::PlistArray{frame.rect.x, frame.rect.y, frame.rect.width, frame.rect.height,
                                           frame.radius, frame.isSearch ? 1.0 : 0.0});
  }
  return {{"frames", std::move(list)}, {"caret", caret.propertyList()}};
}

std::optional<IntroOutline> IntroOutline::initFromPropertyList(const std::optional<platform::PlistValue>& value) {
  if (!value || !value->dictionary()) return std::nullopt;
  const platform::PlistValue* list = value->find("frames");
  auto caret = IntroRect::initFromPropertyList(value->find("caret"));
  // An empty list is refused, so an outline that was read has at least its card frame.
  if (!list || !list->array() || list->array()->empty() || !caret) return std::nullopt;
  IntroOutline outline;
  outline.caret = *caret;
  for (const auto& element : *list->array()) {
    auto parts = numbers(&element, 6);
    if (!parts) return std::nullopt;
    outline.frames.push_back({{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]}, (*parts)[4], (*parts)[5] != 0});
  }
  return outline;
}

}  // namespace kivo
