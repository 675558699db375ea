#pragma once

#include <cstdint>

#include "core/settings/KivoModule.h"

namespace kivo::Edition {

// Bit n stands for the module at position n: every module but the focus timer (bit 5) and
// instant send (bit 9) is part of this build.
inline constexpr std::uint32_t mask = 0x7FDDF;

constexpr bool includes(KivoModule module) {
  return (mask >> static_cast<unsigned>(module)) & 1u;
}

}  // namespace kivo::Edition
