/*
 * Reads an attribute's value as a whole number or as a list of elements, giving none when the held
 * type does not fit.
 */
#include "platform/system/AppAccessibility.h"

namespace platform {

std::optional<std::int64_t> AXValue::integer() const {
  if (auto i = get<std::int64_t>()) return *i;
  // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  if (auto d = get<double>()) return static_cast<std::int64_t>(*d);
  if (auto b = get<bool>()) return *b ? 1 : 0;
  return std::nullopt;
}

std::optional<std::vector<AppElement>> AXValue::elements() const {
  auto list = get<std::vector<AXValue>>();
  if (list == nullptr) return std::nullopt;
  std::vector<AppElement> result;
  for (auto& item : *list) {
    auto element = item.get<AppElement>();
    if (element == nullptr) return std::nullopt;
    result.push_back(*element);
  }
  return result;
}

}  // namespace platform
