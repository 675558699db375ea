/*
 * Gives names to the numbered event fields of a Dock swipe and turns the raw phase number of such
 * an event into a typed value.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace vrel::DockSwipe {

// The event fields of a horizontal Dock swipe that the engine reads and writes.
namespace Field {
inline constexpr std::uint32_t kind = 55;
inline constexpr std::uint32_t gestureKind = 110;
inline constexpr std::uint32_t code = 115;
inline constexpr std::uint32_t motion = 123;
inline constexpr std::uint32_t progress = 124;
inline constexpr std::uint32_t valueA = 125;
inline constexpr std::uint32_t valueB = 126;
inline constexpr std::uint32_t velocityX = 129;
inline constexpr std::uint32_t velocityY = 130;
inline constexpr std::uint32_t phase = 132;
inline constexpr std::uint32_t phaseEcho = 134;
inline constexpr std::uint32_t style = 138;
inline constexpr std::uint32_t time = 169;
}  // namespace Field

// The values are the raw numbers carried by events, so they must not be renumbered.
enum class Phase { began = 1, changed = 2, ended = 4, cancelled = 8 };

// Only the four exact values count: 4 gives ended, while 0 or a combination such as 3 gives none.
// Callers must handle that case.
inline std::optional<Phase> phase(std::int64_t raw) {
  switch (raw) {
    case 1: return Phase::began;
    case 2: return Phase::changed;
    case 4: return Phase::ended;
    case 8: return Phase::cancelled;
    default: return std::nullopt;
  }
}

}  // namespace vrel::DockSwipe
