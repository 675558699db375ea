#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipLifetime.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// Which stored clips must go: too old for their group's lifetime, beyond their group's byte
// budget, or beyond the most clips kept in all.
namespace ClipboardRetention {

struct Row {
  std::int64_t id = 0;
  ClipGroup group = ClipGroup::text;
  platform::PlistDate capturedAt;
  std::int64_t bytes = 0;
  friend bool operator==(const Row&, const Row&) = default;
};

using Lifetime = std::function<ClipLifetime(ClipGroup)>;
using Budget = std::function<std::int64_t(ClipGroup)>;

// The ids to delete, newest first. Rows may come in any order.
std::vector<std::int64_t> expired(std::span<const Row> rows, platform::PlistDate now, const Lifetime& lifetime,
                                  const Budget& budget, std::int64_t maximumClips);

}  // namespace ClipboardRetention
}  // namespace kivo
