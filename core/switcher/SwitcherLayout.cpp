/*
 * Turns window sizes into card aspects, finds the row height or the number of cards those aspects
 * allow, and orders the previews. Both row functions divide the width left after the gaps by the
 * sum of the aspects, and nothing is kept between calls.
 */
#include "core/switcher/SwitcherLayout.h"

#include <algorithm>
#include <numeric>

namespace kivo::SwitcherLayout {

double aspect(double width, double height) {
  // Written as negated comparisons so that a NaN side also gives 1.
  if (!(width > 0) || !(height > 0)) return 1;
  return std::clamp(width / height, aspectRange.first, aspectRange.second);
}

double rowHeight(std::span<const double> aspects, double width, double spacing, double maxHeight) {
  if (aspects.empty()) return maxHeight;
  // The empty case has returned by now, so the unsigned size() - 1 cannot wrap. Three cards of
  // aspect 1 in a width of 320 with spacing 10 leave 300, a height of 100.
  double available = width - spacing * static_cast<double>(aspects.size() - 1);
  double sum = std::accumulate(aspects.begin(), aspects.end(), 0.0);
  if (available > 0 && sum > 0) return std::min(available / sum, maxHeight);
  return 0;
}

int fitCount(std::span<const double> aspects, double width, double spacing, double minHeight) {
  if (aspects.empty()) return 0;
  double sum = 0;
  for (std::size_t k = 1; k <= aspects.size(); ++k) {
    sum += aspects[k - 1];
    double available = width - spacing * static_cast<double>(k - 1);
    bool fits = available > 0 && sum > 0 && available / sum >= minHeight;
    // Card k broke the fit, so k - 1 cards remain, raised to 1 when even the first is too wide.
    if (!fits) return std::max(1, static_cast<int>(k - 1));
  }
  return static_cast<int>(aspects.size());
}

std::vector<int> previewOrder(int count, int selected) {
  std::vector<int> order;
  if (count <= 0) return order;
  order.reserve(static_cast<std::size_t>(count));
  if (selected >= 0 && selected < count) order.push_back(selected);
  for (int i = 0; i < count; ++i) {
    if (i != selected) order.push_back(i);
  }
  return order;
}

}  // namespace kivo::SwitcherLayout
