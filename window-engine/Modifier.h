#pragma once

#include <cstdint>

namespace vrel {

// A chord of modifier keys as the engine compares them: command 1, control 2, option 4, shift 8,
// function 16. Chords are always compared whole (a chord with one key more is another chord).
struct Modifier {
  std::int64_t rawValue = 0;

  constexpr Modifier() = default;
  constexpr explicit Modifier(std::int64_t raw) : rawValue(raw) {}

  static const Modifier command;
  static const Modifier control;
  static const Modifier option;
  static const Modifier shift;
  static const Modifier function;

  // The chord of an event's flags; caps lock, the numeric pad and the other bits are not keys
  // of a chord.
  static Modifier fromFlags(std::uint64_t flags);

  // The event flags of the chord's command, control, option and shift keys (function has no
  // place in a key event's chord mask).
  std::uint64_t eventFlags() const;

  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr bool contains(Modifier other) const { return (rawValue & other.rawValue) == other.rawValue; }
  constexpr Modifier operator|(Modifier other) const { return Modifier(rawValue | other.rawValue); }
  constexpr Modifier operator&(Modifier other) const { return Modifier(rawValue & other.rawValue); }
  constexpr Modifier subtracting(Modifier other) const { return Modifier(rawValue & ~other.rawValue); }
  friend constexpr bool operator==(Modifier, Modifier) = default;
};

inline constexpr Modifier Modifier::command{1};
inline constexpr Modifier Modifier::control{2};
inline constexpr Modifier Modifier::option{4};
inline constexpr Modifier Modifier::shift{8};
inline constexpr Modifier Modifier::function{16};

// Event flag bits of the modifier keys.
namespace EventFlag {
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t function = 0x800000;
}  // namespace EventFlag

}  // namespace vrel
