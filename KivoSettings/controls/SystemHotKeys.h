#pragma once

#include <cstdint>

namespace kivo {

// Pausing the system's global hot keys while a recorder field records, so that the chord being
// recorded reaches the field and triggers nothing else. Main thread only.
namespace SystemHotKeys {

inline constexpr std::uint32_t pauseMode = 1;
inline constexpr std::uint32_t restoreMode = 0;

// Whether the last successful call paused them.
bool paused();
// Puts the system's hot keys into `mode`; records `paused` when the window server took it. A
// call that changes nothing talks to nobody; a missing call or connection, or a refusal, is
// logged and leaves the flag, so a later call tries again.
void setPaused(std::uint32_t mode, bool paused);
// Forgets the flag and the looked-up call, for tests that replace the system platform.
void resetForTesting();

}  // namespace SystemHotKeys
}  // namespace kivo
