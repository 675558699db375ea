#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A universally unique identifier; random ones are version 4.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  static UUID random();
  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either case; anything else is none.
  static std::optional<UUID> parse(std::string_view text);
  // Upper-case hexadecimal in the 8-4-4-4-12 groups.
  std::string string() const;

  friend auto operator<=>(const UUID&, const UUID&) = default;
};

}  // namespace platform
