/*
 * Walks another app's menu tree through MenuAccessibility, either to list it or to press a single
 * item. read goes from the menu bar down, with readItem calling children and then itself, while
 * one ReadState carries the deadline, the counts and the stop flag through the levels. press
 * follows the recorded titles and positions down from a freshly fetched bar, and PressWalk throws
 * Stopped to leave from any depth. Each of the two must run on its own queue, which they assert.
 */
#include "core/sources/MenuReader.h"

#include <time.h>

#include <array>
#include <cassert>

namespace kivo {

std::optional<std::int64_t> MenuAccessibility::Value::integer() const {
  if (const auto* value = std::get_if<std::int64_t>(&storage)) return *value;
  if (const auto* value = std::get_if<double>(&storage)) {
    // The bounds lie just inside the 64-bit range, beyond which the cast is undefined; NaN fails
    // both tests and gives none. A fraction is cut toward zero: 2.9 becomes 2.
    if (*value >= -9.2e18 && *value <= 9.2e18) return static_cast<std::int64_t>(*value);
  }
  if (const auto* value = std::get_if<bool>(&storage)) return *value ? 1 : 0;
  return std::nullopt;
}

std::optional<std::vector<MenuAccessibility::Element>> MenuAccessibility::Value::elements() const {
  const auto* list = std::get_if<std::vector<Value>>(&storage);
  if (list == nullptr) return std::nullopt;
  std::vector<Element> out;
  for (const auto& value : *list) {
    const Element* element = value.element();
    // One slot that is no element, or a null one, voids the whole list; an empty list gives an
    // empty vector, not none.
    if (element == nullptr || !*element) return std::nullopt;
    out.push_back(*element);
  }
  return out;
}

std::size_t MenuShortcut::hash() const {
  std::size_t seed = character ? std::hash<std::string>{}(*character) + 1 : 0;
  hashAppend(seed, modifiers);
  hashAppend(seed, glyph);
  return seed;
}

namespace MenuReader {

namespace {

using Element = MenuAccessibility::Element;
// readItem switches on the position in this array, so a change of order here must be made there
// too.
constexpr std::array<std::string_view, 5> attributeNames{"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers",
                                                         "AXMenuItemCmdGlyph", "AXChildren"};

struct ReadState {
  MenuAccessibility& accessibility;
  const std::set<std::string>& servicesTitles;
  const Uptime& uptime;
  std::uint64_t deadline = 0;
  std::int64_t calls = 0;
  std::int64_t elements = 0;
  std::map<std::int32_t, std::int64_t> errors;
  bool complete = true;
  bool stopped = false;

  // A missing or unsupported attribute is normal and not counted. Any other code makes the reading
  // incomplete, but only cannotComplete ends the walk; after the rest it goes on.
  void note(std::int32_t code) {
    if (code == MenuAccessibility::success || code == MenuAccessibility::noValue ||
        code == MenuAccessibility::attributeUnsupported) {
      return;
    }
    complete = false;
    if (code == MenuAccessibility::cannotComplete) stopped = true;
    ++errors[code];
  }
  bool outOfTime() {
    if (uptime() <= deadline) return false;
    complete = false;
    stopped = true;
    return true;
  }
};

// None means the app was not asked, since the walk has stopped or run out of time; a failed
// request or an answer that is no list of elements gives an empty list.
std::optional<std::vector<Element>> children(const Element& element, ReadState& state) {
  if (state.stopped || state.outOfTime()) return std::nullopt;
  state.accessibility.setMessagingTimeout(element, messagingTimeout);
  auto [code, value] = state.accessibility.copyAttribute(element, "AXChildren");
  ++state.calls;
  state.note(code);
  if (code != MenuAccessibility::success) return std::vector<Element>{};
  return value.elements().value_or(std::vector<Element>{});
}

std::optional<MenuSearch::Item> readItem(const Element& element, int index, const std::vector<MenuStep>& path,
                                         ReadState& state) {
  if (state.stopped || state.outOfTime()) return std::nullopt;
  state.accessibility.setMessagingTimeout(element, messagingTimeout);
  auto [code, values] = state.accessibility.copyAttributes(element, attributeNames);
  ++state.calls;
  state.note(code);
  ++state.elements;
  if (code != MenuAccessibility::success) return std::nullopt;

  MenuSearch::Item item;
  item.index = index;
  std::vector<Element> kids;
  std::vector<std::int32_t> codes;
  for (std::size_t slot = 0; slot < values.size() && slot < attributeNames.size(); ++slot) {
    const auto& value = values[slot];
    if (const auto* error = value.error()) {
      codes.push_back(error->code);
      continue;
    }
    switch (slot) {
      case 0: item.title = value.text() ? *value.text() : ""; break;
      case 1: if (value.text()) item.shortcut.character = *value.text(); break;
      case 2: item.shortcut.modifiers = value.integer().value_or(0); break;
      case 3: item.shortcut.glyph = value.integer().value_or(0); break;
      default: kids = value.elements().value_or(std::vector<Element>{}); break;
    }
  }
  // An unreadable slot does not lose the item: its code is noted, and a cannotComplete among them
  // keeps the walk from descending below.
  for (auto each : codes) state.note(each);

  if (kids.empty()) return item;
  // The first menu of the bar is listed but not entered; the Services submenu is recognized by its
  // title inside the second menu (index 1).
  const bool systemMenu = path.empty() && index == 0;
  const bool services = path.size() == 1 && path[0].index == 1 && state.servicesTitles.contains(item.title);
  // Set before the early returns, so an item with unread children still differs from a leaf.
  item.submenu = std::vector<MenuSearch::Item>{};
  if (state.stopped || item.title.empty() || systemMenu || services) return item;
  std::vector<MenuStep> extended = path;
  extended.push_back({item.title, index});
  // An item's AXChildren holds its menu, and the entries are the children of that menu, so each
  // level takes a second request.
  auto entries = children(kids.front(), state);
  // 75 entries are still read; 76 leave the submenu empty without marking the reading incomplete.
  if (!entries || entries->size() > submenuLimit) return item;
  for (std::size_t position = 0; position < entries->size(); ++position) {
    // The position counts siblings that could not be read too, so index stays the place press will
    // look at.
    if (auto child = readItem((*entries)[position], static_cast<int>(position), extended, state)) {
      item.submenu->push_back(std::move(*child));
    }
    if (state.stopped) break;
  }
  return item;
}

// Success without an element is turned into failure, so a null bar does not come with a success
// code.
std::pair<std::int32_t, Element> menuBar(MenuAccessibility& accessibility, const Element& application) {
  auto [code, value] = accessibility.copyAttribute(application, "AXMenuBar");
  if (code != MenuAccessibility::success) return {code, nullptr};
  const Element* element = value.element();
  if (element == nullptr || !*element) return {MenuAccessibility::failure, nullptr};
  return {code, *element};
}

// The press walk: a hung app or the spent budget ends it at once.
struct Stopped {
  bool timedOut = false;
  std::int32_t code = 0;
};

// Checks the deadline before each of its requests and turns a spent budget or an app that does not
// answer into a thrown Stopped; other error codes pass on and count as no children or no title.
struct PressWalk {
  MenuAccessibility& accessibility;
  const Uptime& uptime;
  std::uint64_t deadline;

  std::pair<std::int32_t, MenuAccessibility::Value> copyAttribute(const Element& element, std::string_view name) {
    if (uptime() > deadline) throw Stopped{true, 0};
    accessibility.setMessagingTimeout(element, messagingTimeout);
    auto result = accessibility.copyAttribute(element, name);
    if (result.first == MenuAccessibility::cannotComplete) throw Stopped{false, MenuAccessibility::cannotComplete};
    return result;
  }
  std::vector<Element> childElements(const Element& element) {
    auto [code, value] = copyAttribute(element, "AXChildren");
    if (code != MenuAccessibility::success) return {};
    return value.elements().value_or(std::vector<Element>{});
  }
  std::optional<std::string> titleOf(const Element& element) {
    auto [code, value] = copyAttribute(element, "AXTitle");
    if (code != MenuAccessibility::success || value.text() == nullptr) return std::nullopt;
    return *value.text();
  }
  Element findChild(const Element& parent, const std::string& title, int index) {
    auto kids = childElements(parent);
    // The recorded place is tried first: when it still matches, one title request is enough
    // instead of one for each sibling.
    if (index >= 0 && static_cast<std::size_t>(index) < kids.size() && titleOf(kids[index]) == title) {
      return kids[index];
    }
    std::vector<std::optional<std::string>> titles;
    for (const auto& kid : kids) titles.push_back(titleOf(kid));
    auto position = matchTitle(title, index, titles);
    return position ? kids[*position] : nullptr;
  }
};

}  // namespace

std::uint64_t systemUptime() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // stands still while the machine is suspended
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

platform::SerialQueue& menusQueue() {
  static platform::SerialQueue queue("dk.brenvald.kivo.menus");
  return queue;
}

platform::SerialQueue& pressQueue() {
  // A queue apart from the reads, so that a press does not have to wait behind a read that may
  // take seconds.
  static platform::SerialQueue queue("dk.brenvald.kivo.menus.press");
  return queue;
}

Reading read(MenuAccessibility& accessibility, std::int32_t pid, const std::set<std::string>& servicesTitles,
             const Uptime& uptime) {
  assert(menusQueue().isCurrent() && "menus are read on their own queue");
  ReadState state{accessibility, servicesTitles, uptime, 0, 0, 0, {}, true, false};
  state.deadline = uptime() + budget;
  Reading reading;
  auto finish = [&] {
    reading.complete = state.complete;
    reading.elements = state.elements;
    reading.calls = state.calls;
    reading.errors = state.errors;
    return reading;
  };
  Element application = accessibility.application(pid);
  if (uptime() > state.deadline) {
    state.complete = false;
    return finish();
  }
  accessibility.setMessagingTimeout(application, messagingTimeout);
  auto [code, bar] = menuBar(accessibility, application);
  state.calls = 1;
  state.note(code);
  if (!bar) return finish();
  auto menus = children(bar, state);
  if (!menus) return finish();
  for (std::size_t position = 0; position < menus->size(); ++position) {
    if (auto item = readItem((*menus)[position], static_cast<int>(position), {}, state)) {
      reading.bar.push_back(std::move(*item));
    }
    if (state.stopped) break;
  }
  return finish();
}

Press press(MenuAccessibility& accessibility, const MenuCommand& command, const Uptime& uptime) {
  assert(pressQueue().isCurrent() && "menu items are pressed on their own queue");
  // Must come before steps.back() below, which is undefined on an empty vector.
  if (command.steps.empty()) return {Press::Kind::notFound};
  Element application = accessibility.application(command.pid);
  accessibility.setMessagingTimeout(application, messagingTimeout);
  auto [code, bar] = menuBar(accessibility, application);
  if (!bar) return Press::failed(code);
  PressWalk walk{accessibility, uptime, uptime() + budget};
  Element parent = bar;
  try {
    // Descends to the level of the last step: for three steps the loop runs twice, for one step
    // not at all, and the item is then sought in the bar itself.
    for (std::size_t step = 0; step + 1 < command.steps.size(); ++step) {
      Element element = walk.findChild(parent, command.steps[step].title, command.steps[step].index);
      if (!element) return {Press::Kind::notFound};
      if (uptime() > walk.deadline) return {Press::Kind::timedOut};
      accessibility.setMessagingTimeout(element, messagingTimeout);
      auto [childCode, value] = accessibility.copyAttribute(element, "AXChildren");
      if (childCode == MenuAccessibility::cannotComplete) return Press::failed(childCode);
      auto menus = childCode == MenuAccessibility::success ? value.elements().value_or(std::vector<Element>{})
                                                           : std::vector<Element>{};
      if (menus.empty()) return {Press::Kind::notFound};
      parent = menus.front();
    }
    const MenuStep& last = command.steps.back();
    Element item = walk.findChild(parent, last.title, last.index);
    if (!item) return {Press::Kind::notFound};
    accessibility.setMessagingTimeout(item, messagingTimeout);
    std::int32_t result = accessibility.performAction(item, "AXPress");
    return result == MenuAccessibility::success ? Press{Press::Kind::pressed} : Press::failed(result);
  } catch (const Stopped& stopped) {
    return stopped.timedOut ? Press{Press::Kind::timedOut} : Press::failed(stopped.code);
  }
}

std::optional<std::size_t> matchTitle(const std::string& title, int index,
                                      const std::vector<std::optional<std::string>>& titles) {
  // The recorded place wins even among twins: with "Copy" at 0 and 1, index 1 gives 1, while index
  // 5 gives none.
  if (index >= 0 && static_cast<std::size_t>(index) < titles.size() && titles[index] == title) {
    return static_cast<std::size_t>(index);
  }
  std::optional<std::size_t> first;
  for (std::size_t position = 0; position < titles.size(); ++position) {
    // A title that could not be read is none in the list and equals no text, so that sibling is
    // passed over.
    if (titles[position] != title) continue;
    if (first) return std::nullopt;  // two siblings carry it: pressing either could be wrong
    first = position;
  }
  return first;
}

}  // namespace MenuReader
}  // namespace kivo
