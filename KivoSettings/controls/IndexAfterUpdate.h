#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace kivo {

// Where a list page's selection goes when Kivo sends a new list: the same place while the same
// element is there, else wherever that element moved, else nowhere.
template <typename Element>
std::optional<std::size_t> indexAfterUpdate(std::optional<std::size_t> selected, const std::vector<Element>& before,
                                            const std::vector<Element>& after) {
  if (!selected || *selected >= before.size()) return std::nullopt;
  const Element& element = before[*selected];
  if (*selected < after.size() && after[*selected] == element) return selected;
  auto found = std::find(after.begin(), after.end(), element);
  if (found == after.end()) return std::nullopt;
  return static_cast<std::size_t>(found - after.begin());
}

}  // namespace kivo
