#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class X11Connection;

// The desktop's settings as its XSETTINGS manager publishes them to every X client (the theme,
// the double-click time, the cursor theme …).
namespace X11Settings {

struct Colour {
  std::uint16_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};
using Value = std::variant<std::int32_t, std::string, Colour>;
using List = std::map<std::string, Value, std::less<>>;

// The settings of an _XSETTINGS_SETTINGS property's bytes; none when they are no settings list
// (an unknown byte order or type, or a list cut short).
std::optional<List> parse(std::span<const std::uint8_t> bytes);

// What the settings manager of the connection's default screen publishes now; empty where none
// runs.
List current(X11Connection& connection);

std::optional<std::int32_t> integer(const List& list, std::string_view name);
std::optional<std::string> string(const List& list, std::string_view name);

}  // namespace X11Settings
}  // namespace platform
