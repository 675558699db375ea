#pragma once

#include <cstdint>
#include <optional>

namespace kivo {

// The window server's default connection, for pinning the panel to the active desktop: looked
// up once per process through the loaded images' "_CGSDefaultConnection" entry point. No image
// on Linux provides it, so this is none here and the pinning is skipped; a process that loads
// one gets its value. Safe to call from any thread.
std::optional<std::int32_t> defaultConnection();

}  // namespace kivo
