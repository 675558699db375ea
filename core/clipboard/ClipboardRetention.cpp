/*
 * Sorts the rows newest first and walks them once, collecting the ids that do not fit. A row is
 * tested for age, then against its group's byte budget, then against the clip count shared by the
 * groups, and is charged only when it passes all three. The sort works on pointers into the
 * caller's rows, so those must stay alive during the call.
 */
#include "core/clipboard/ClipboardRetention.h"

#include <algorithm>
#include <array>

namespace kivo::ClipboardRetention {

std::vector<std::int64_t> expired(std::span<const Row> rows, platform::PlistDate now, const Lifetime& lifetime,
                                  const Budget& budget, std::int64_t maximumClips) {
  std::vector<const Row*> newestFirst;
  newestFirst.reserve(rows.size());
  for (const auto& row : rows) {
    newestFirst.push_back(&row);
  }
  std::ranges::sort(newestFirst, [](const Row* a, const Row* b) {
    if (a->capturedAt.secondsSinceReferenceDate != b->capturedAt.secondsSinceReferenceDate) {
      return a->capturedAt.secondsSinceReferenceDate > b->capturedAt.secondsSinceReferenceDate;
    }
    // Of two clips captured at the same moment the higher id counts as newer.
    return a->id > b->id;
  });

  std::array<std::int64_t, 3> totals{};
  std::array<bool, 3> overBudget{};
  std::array<double, 3> lifetimeSeconds{};
  std::array<std::int64_t, 3> budgets{};
  for (auto group : allClipGroups) {
    lifetimeSeconds[rawValue(group)] = seconds(lifetime(group));
    budgets[rawValue(group)] = budget(group);
  }
  std::int64_t kept = 0;
  std::vector<std::int64_t> ids;
  for (const Row* row : newestFirst) {
    auto g = static_cast<std::size_t>(rawValue(row->group));
    double age = now.secondsSinceReferenceDate - row->capturedAt.secondsSinceReferenceDate;
    if (age > lifetimeSeconds[g]) {
      ids.push_back(row->id);
      continue;
    }
    // Once a group overflows, every older clip of it goes too, however small.
    std::int64_t total = totals[g] + row->bytes;
    // With a budget of 100 and sizes 60, 50 and 10, the 50 would make 110 and goes, and so does
    // the 10.
    if (overBudget[g] || budgets[g] < total) {
      overBudget[g] = true;
      ids.push_back(row->id);
      continue;
    }
    if (kept < maximumClips) {
      totals[g] = total;
      ++kept;
    } else {
      ids.push_back(row->id);
    }
  }
  return ids;
}

}  // namespace kivo::ClipboardRetention

