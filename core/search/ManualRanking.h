#pragma once

// The user's manual marks by ranking key. Only the values the result list reads are defined
// here so far; the mark store adds pruning, the JSON form and its file beside them.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace kivo {

struct ManualRanking {
  enum class Direction { higher, lower };

  struct Mark {
    Direction direction = Direction::higher;
    platform::PlistDate set;
    friend bool operator==(const Mark&, const Mark&) = default;
  };

  std::map<std::string, Mark, std::less<>> marks;

  std::optional<Direction> direction(std::string_view key) const {
    auto found = marks.find(key);
    if (found == marks.end()) {
      return std::nullopt;
    }
    return found->second.direction;
  }

  friend bool operator==(const ManualRanking&, const ManualRanking&) = default;
};

}  // namespace kivo
