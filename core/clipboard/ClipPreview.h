#pragma once

#include <cstdint>

#include "core/clipboard/ClipSummary.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// A stored clip as the store lists it.
struct ClipPreview {
  std::int64_t id = 0;
  platform::PlistDate capturedAt;
  ClipSummary summary;
  friend bool operator==(const ClipPreview&, const ClipPreview&) = default;
};

}  // namespace kivo
