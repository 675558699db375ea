/*
 * Moves between Spaces by posting synthetic Dock swipes, one swipe per Space crossed. step,
 * goToDesktop and goToSpace read the active display's position, work out a target index and hand
 * it to moveTo, which picks the direction and repeats postSwipe. Each swipe is three gesture
 * events built by swipeEvents in one of two encodings. Nothing here checks that the Space really
 * changed, so a returned true means only that the swipes were asked for.
 */
#include "window-engine/SpaceSwitcher.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/system/SyntheticInput.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/DockSwipe.h"
#include "window-engine/SpaceLayout.h"

namespace vrel::SpaceSwitcher {

using platform::InputEvent;
namespace F = DockSwipe::Field;

// "27.1" and "..27" give true and "26.4" gives false; text such as "27b" or "..." has no readable
// major and gives true.
bool usesNewEncoding(std::optional<std::string_view> productVersion) {
  if (!productVersion) return true;
  // The first non-empty part before a point is the major version.
  std::string_view v = *productVersion;
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  std::string_view major = v.substr(0, v.find('.'));
  if (major.empty()) return true;
  int value = 0;
  for (char c : major) {
    if (c < '0' || c > '9') return true;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing int; the answer would be true
    // anyway.
    if (value > 1000) return true;
  }
  return value >= 27;
}

namespace {

// Linux has no product version of the system to read; the newer encoding serves, as it does
// wherever the version cannot be read.
bool newEncoding() {
  static const bool answer = usesNewEncoding(std::nullopt);
  return answer;
}

double machineTime() {
  return static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

std::vector<InputEvent> swipeEvents(Direction direction, bool newer) {
  std::vector<InputEvent> events;
  const DockSwipe::Phase phases[] = {DockSwipe::Phase::began, DockSwipe::Phase::changed, DockSwipe::Phase::ended};
  for (auto phase : phases) {
    InputEvent e;
    e.type = platform::InputEventType::dockGesture;
    auto raw = static_cast<std::int64_t>(phase);
    e.setIntegerField(F::kind, 30);
    e.setIntegerField(F::gestureKind, 23);
    e.setIntegerField(F::phase, raw);
    e.setIntegerField(F::motion, 1);
    if (newer) {
      // The sign is the reverse of the older encoding's: here left is positive, there it is
      // negative.
      double s = direction == Direction::left ? 1 : -1;
      e.setIntegerField(F::phaseEcho, raw);
      e.setDoubleField(F::progress, 0.0001 * s);
      e.setDoubleField(F::valueA, 0.1);
      e.setDoubleField(F::style, 3.0);
      e.setDoubleField(F::time, machineTime());
      // Only the closing event carries a velocity in this encoding; the older one puts it on all
      // three.
      if (phase == DockSwipe::Phase::ended) e.setDoubleField(F::velocityX, 9999 * s);
    } else {
      double s = direction == Direction::left ? -1 : 1;
      // The smallest positive single-precision value: a progress that is just not zero.
      e.setDoubleField(F::progress, s * std::ldexp(1.0, -149));
      e.setDoubleField(F::velocityX, s * 2000);
      e.setDoubleField(F::velocityY, s * 2000);
    }
    events.push_back(std::move(e));
  }
  return events;
}

void postSwipe(Direction direction) {
  auto& input = platform::SystemPlatform::get<platform::SyntheticInput>();
  for (const auto& e : swipeEvents(direction, newEncoding())) {
    if (!input.post(e, platform::EventPostLocation::session)) return;
  }
}

// From index 1 to 3 of 5 this posts two right swipes; a target equal to the current index or
// outside 0 to count − 1 posts none.
bool moveTo(int target, int current, int count) {
  if (target == current || target < 0 || target >= count || count <= 1) return false;
  Direction d = target > current ? Direction::right : Direction::left;
  for (int i = 0; i < std::abs(target - current); ++i) postSwipe(d);
  return true;
}

void step(Direction direction, bool wraps) {
  auto position = SpaceLayout::position();
  if (!position) {
    postSwipe(direction);
    return;
  }
  int index = position->index, count = position->count;
  if (direction == Direction::right) {
    if (position->isLast()) {
      // Wrapping goes back across the whole row: from index 3 of 4, a step right posts three left
      // swipes. With a single Space moveTo refuses, so nothing is posted.
      if (wraps) moveTo(0, index, count);
    } else {
      moveTo(index + 1, index, count);
    }
  } else {
    if (position->isFirst()) {
      if (wraps) moveTo(count - 1, index, count);
    } else {
      moveTo(index - 1, index, count);
    }
  }
}

bool goToDesktop(int index) {
  auto display = SpaceLayout::activeDisplay();
  if (!display) return false;
  auto position = SpaceLayout::positionOf(*display);
  if (!position) return false;
  // A negative index gets past this test and is turned down by moveTo.
  if (position->count <= 1 || index >= position->count || index == position->index) return false;
  return moveTo(index, position->index, position->count);
}

bool goToSpace(std::uint64_t space) {
  auto display = SpaceLayout::activeDisplay();
  if (!display) return false;
  // Position and list come from the same snapshot, so the index found below and the current index
  // count in the same order.
  auto position = SpaceLayout::positionOf(*display);
  if (!position) return false;
  for (std::size_t i = 0; i < display->spaces.size(); ++i) {
    if (display->spaces[i] == space) return moveTo(static_cast<int>(i), position->index, position->count);
  }
  return false;
}

}  // namespace vrel::SpaceSwitcher
