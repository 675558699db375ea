#pragma once

#include <span>
#include <utility>
#include <vector>

namespace kivo {

// The arithmetic of the switcher's one row of cards: a card's width is its aspect times the
// row's height.
namespace SwitcherLayout {

inline constexpr std::pair<double, double> aspectRange{0.5, 2.0};

// width ÷ height clamped to the aspect range; 1 for a side that is not positive.
double aspect(double width, double height);
// The largest height, at most maxHeight, at which every card fits into the width; maxHeight for
// no cards, 0 when they cannot fit at all.
double rowHeight(std::span<const double> aspects, double width, double spacing, double maxHeight);
// How many cards from the front fit at a height of at least minHeight; at least 1 for any cards.
int fitCount(std::span<const double> aspects, double width, double spacing, double minHeight);
// The selected card's preview first, then the others in order.
std::vector<int> previewOrder(int count, int selected);

}  // namespace SwitcherLayout

}  // namespace kivo
