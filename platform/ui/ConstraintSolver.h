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

// While one lives, each view's fitting size is worked out once and then remembered: a view's
// fitting size asks its subviews', and a layout that asked again for every axis and every
// constraint took time exponential in the depth of the tree. Nothing may change a view while
// one lives; the outermost one forgets what it remembered when it ends.
class FittingScope {
 public:
  FittingScope();
  ~FittingScope();
  FittingScope(const FittingScope&) = delete;
  FittingScope& operator=(const FittingScope&) = delete;

 private:
  bool outermost_;
};
// The view's fitting size, remembered while a FittingScope lives.
Size fitted(const View& view);

}  // namespace ConstraintSolver
}  // namespace platform
