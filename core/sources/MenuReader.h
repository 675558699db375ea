#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/sources/MenuAccessibility.h"
#include "core/sources/MenuCommand.h"
#include "platform/foundation/SerialQueue.h"

namespace kivo {

// The key equivalent of a menu item as the app reports it.
struct MenuShortcut {
  std::optional<std::string> character;
  std::int64_t modifiers = 0;
  std::int64_t glyph = 0;
  friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
  std::size_t hash() const;

  // "Ctrl+Shift+S" and the like: the modifiers the app reports, then the key; none without a
  // nameable key. Bits: 1 shift, 2 option, 4 control, 8 no command, 16 function.
  std::optional<std::string> text() const;
  static std::optional<std::string> keyText(const std::optional<std::string>& character, std::int64_t glyph);
  static const std::map<std::int64_t, std::string>& glyphNames();
};

namespace MenuSearch {
struct Item {
  std::string title;
  int index = 0;
  MenuShortcut shortcut;
  // None without children; empty for a submenu left unread.
  std::optional<std::vector<Item>> submenu;
  friend bool operator==(const Item&, const Item&) = default;
};
}  // namespace MenuSearch

// Reads another app's whole menu bar and presses one item again by its path. Every request is
// bounded by a quarter-second messaging timeout and every read or press by five seconds, so an
// app that hangs costs the launcher little; a read always answers what it got.
namespace MenuReader {

inline constexpr float messagingTimeout = 0.25f;
inline constexpr std::uint64_t budget = 5'000'000'000;
inline constexpr std::size_t submenuLimit = 75;

struct Reading {
  std::vector<MenuSearch::Item> bar;
  bool complete = true;
  std::int64_t elements = 0;
  std::int64_t calls = 0;
  std::map<std::int32_t, std::int64_t> errors;
  friend bool operator==(const Reading&, const Reading&) = default;
};

struct Press {
  enum class Kind { failed, pressed, notFound, timedOut };
  Kind kind = Kind::notFound;
  std::int32_t code = 0;  // of a failure
  static Press failed(std::int32_t code) { return {Kind::failed, code}; }
  friend bool operator==(const Press&, const Press&) = default;
};

// Nanoseconds of a clock that stands still while the machine sleeps.
using Uptime = std::function<std::uint64_t()>;
std::uint64_t systemUptime();

platform::SerialQueue& menusQueue();
platform::SerialQueue& pressQueue();

// Run on menusQueue. `servicesTitles` name the Services submenu, which is not read.
Reading read(MenuAccessibility& accessibility, std::int32_t pid, const std::set<std::string>& servicesTitles,
             const Uptime& uptime = systemUptime);
// Run on pressQueue.
Press press(MenuAccessibility& accessibility, const MenuCommand& command, const Uptime& uptime = systemUptime);

// The position of the sibling titled `title`: the recorded one when it still carries it, else the
// only one that does; none when absent or ambiguous.
std::optional<std::size_t> matchTitle(const std::string& title, int index,
                                      const std::vector<std::optional<std::string>>& titles);

}  // namespace MenuReader
}  // namespace kivo
