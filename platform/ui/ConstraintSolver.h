#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

class View;

// The small solver behind constraint layout. Each subview is placed on its own, one axis at a
// time: its two edges are the unknowns, every active constraint between it and its superview
// (or on its own size) is a line, and the answer is the corner of those lines that breaks the
// fewest constraints of the highest priorities. Sibling constraints are left to stack and grid
// views, which place their arranged views themselves.
namespace ConstraintSolver {

// Places the subviews of `parent` that do not translate their autoresizing masks.
void layoutSubviews(View& parent);
// The smallest size of `view` that its required constraints and subviews allow; a dimension
// that nothing constrains is `View::noIntrinsicMetric`.
Size fittingSize(const View& view);

}  // namespace ConstraintSolver
}  // namespace platform
