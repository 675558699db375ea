/*
 * Places constraint-driven subviews and computes the size a view needs for its content. For
 * layout, rowsFor turns a child's constraints into linear conditions on its two edges along one
 * axis, and solve picks the edges that break them least, higher priorities first. Children are
 * solved one by one against the parent; constraints with other views yield no rows. In fittingSize
 * the same rows are read the other way, from child sizes and insets to the parent's length. Both
 * get child sizes from fitted, which remembers them while a FittingScope is open.
 */
#include "platform/ui/ConstraintSolver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace platform::ConstraintSolver {

namespace {

// The sizes remembered while a FittingScope lives (the main thread lays out).
thread_local std::unordered_map<const View*, Size>* remembered = nullptr;

enum class Axis { horizontal, vertical };

// notAnAttribute fits both axes, so that the empty side of a constraint such as width = 100 does
// not rule it out.
bool onAxis(LayoutAttribute a, Axis axis) {
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::right:
    case LayoutAttribute::leading:
    case LayoutAttribute::trailing:
    case LayoutAttribute::width:
    case LayoutAttribute::centerX: return axis == Axis::horizontal;
    case LayoutAttribute::top:
    case LayoutAttribute::bottom:
    case LayoutAttribute::height:
    case LayoutAttribute::centerY:
    case LayoutAttribute::firstBaseline: return axis == Axis::vertical;
    case LayoutAttribute::notAnAttribute: return true;
  }
  return false;
}

// value = ca·a + cb·b + kS·S + k0, with a and b the child's near and far edge measured from
// the parent's leading or top edge, and S the parent's length along the axis.
struct Expr {
  double ca = 0, cb = 0, kS = 0, k0 = 0;
};

double along(Size s, Axis axis) { return axis == Axis::horizontal ? s.width : s.height; }

std::optional<Expr> expression(const View* item, LayoutAttribute attribute, const View& child, const View* parent,
                               Axis axis) {
  // A missing item contributes nothing, which leaves the constraint's constant to stand alone.
  if (!item || attribute == LayoutAttribute::notAnAttribute) return Expr{};
  bool near = attribute == LayoutAttribute::left || attribute == LayoutAttribute::leading ||
              attribute == LayoutAttribute::top || attribute == LayoutAttribute::firstBaseline;
  bool far = attribute == LayoutAttribute::right || attribute == LayoutAttribute::trailing ||
             attribute == LayoutAttribute::bottom;
  bool centre = attribute == LayoutAttribute::centerX || attribute == LayoutAttribute::centerY;
  if (item == &child) {
    Expr e;
    if (near) e.ca = 1;
    if (far) e.cb = 1;
    if (centre) e.ca = e.cb = 0.5;
    // What remains is a length, far edge minus near edge: b - a.
    if (!near && !far && !centre) e.ca = -1, e.cb = 1;
    if (attribute == LayoutAttribute::firstBaseline) {
      auto baseline = child.firstBaselineOffsetFromTop();
      // The baseline is the near edge plus this offset. A view without a baseline uses its fitted
      // height instead, as if the text stood on its bottom edge.
      e.k0 = baseline ? *baseline : along(fitted(child), axis);
    }
    return e;
  }
  if (item == parent) {
    Expr e;
    // The parent's near edge is the origin of the measurement, so near attributes leave the
    // expression at zero.
    if (far) e.kS = 1;
    if (centre) e.kS = 0.5;
    if (!near && !far && !centre) e.kS = 1;
    return e;
  }
  // Some other view: its position is not expressible in a, b and S, and rowsFor drops the
  // constraint.
  return std::nullopt;
}

// One condition with the unknown edges on the left and known values on the right: ca·a + cb·b
// compared with rS·S + r0.
struct Row {
  double ca, cb, rS, r0;
  LayoutRelation relation;
  float priority;
};

// The rows of one child along one axis: its constraints with the parent and on its own size.
std::vector<Row> rowsFor(const View& child, const View* parent, Axis axis) {
  std::vector<ConstraintRef> all;
  if (parent) {
    for (const auto& c : parent->constraints()) all.push_back(c);
  }
  for (const auto& c : child.constraints()) {
    // A constraint held by both views is taken once; twice, it would weigh double in the cost of
    // its priority.
    if (std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
  }
  std::vector<Row> rows;
  for (const auto& c : all) {
    if (!c->isActive() || !c->involves(&child)) continue;
    // Both sides must lie on this axis, so a constraint tying width to height gives no row on
    // either one.
    if (!onAxis(c->firstAttribute(), axis) || !onAxis(c->secondAttribute(), axis)) continue;
    auto first = expression(c->firstItem(), c->firstAttribute(), child, parent, axis);
    auto second = expression(c->secondItem(), c->secondAttribute(), child, parent, axis);
    if (!first || !second) continue;
    double m = c->multiplier();
    // Moves child terms left and the rest right. For child trailing = parent trailing - 20 this
    // gives 0, 1, 1, -20, meaning b = S - 20; for half the parent's width it gives -1, 1, 0.5, 0.
    Row row{first->ca - m * second->ca, first->cb - m * second->cb, m * second->kS - first->kS,
            c->constant() + m * second->k0 - first->k0, c->relation(), c->priority()};
    if (row.ca == 0 && row.cb == 0) continue;
    rows.push_back(row);
  }
  return rows;
}

// How far the edges miss the condition, in layout units; 0 when it holds, and for inequalities
// anywhere on the permitted side.
double violation(const Row& row, double a, double b, double S) {
  double lhs = row.ca * a + row.cb * b;
  double rhs = row.rS * S + row.r0;
  switch (row.relation) {
    case LayoutRelation::equal: return std::abs(lhs - rhs);
    case LayoutRelation::greaterThanOrEqual: return std::max(0.0, rhs - lhs);
    case LayoutRelation::lessThanOrEqual: return std::max(0.0, lhs - rhs);
  }
  return 0;
}

// Returns the near and far edge of the child.
std::pair<double, double> solve(std::vector<Row> rows, double S, double currentA, double currentB,
                                double fitting) {
  // The first row resists shrinking below the fitting size, the second, much weaker, resists
  // growing beyond it. A negative fitting length means the view has no preference, and neither row
  // is added.
  if (fitting >= 0) {
    rows.push_back({-1, 1, 0, fitting, LayoutRelation::greaterThanOrEqual, LayoutPriority::defaultHigh});
    rows.push_back({-1, 1, 0, fitting, LayoutRelation::lessThanOrEqual, LayoutPriority::defaultLow - 1});
  }
  // Where nothing says otherwise a view stays where and as large as it is.
  rows.push_back({1, 0, 0, currentA, LayoutRelation::equal, 1});
  // Weaker than the position row, so the near edge stays and the length gives way. With no fitting
  // size, edges 10 and 60 and a required far edge of 100 become 10 and 100, not 50 and 100.
  rows.push_back({-1, 1, 0, currentB - currentA, LayoutRelation::equal, 0.5f});

  // One entry for each distinct priority, highest first; cost keeps a separate sum of violations
  // for each.
  std::vector<float> priorities;
  for (const auto& r : rows) priorities.push_back(r.priority);
  std::sort(priorities.begin(), priorities.end(), std::greater<>());
  priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());

  auto cost = [&](double a, double b) {
    std::vector<double> sums(priorities.size(), 0);
    for (const auto& r : rows) {
      auto at = std::find(priorities.begin(), priorities.end(), r.priority) - priorities.begin();
      sums[at] += violation(r, a, b, S);
    }
    return sums;
  };
  // Compares level by level, so no gain at a lower priority can pay for a loss at a higher one.
  // The tolerance keeps rounding errors from deciding, and a tie keeps the earlier candidate.
  auto better = [](const std::vector<double>& l, const std::vector<double>& r) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i] < r[i] - 1e-9) return true;
      if (l[i] > r[i] + 1e-9) return false;
    }
    return false;
  };

  double bestA = currentA, bestB = currentB;
  auto bestCost = cost(bestA, bestB);
  // The cost is piecewise linear, so a best point lies where the boundary lines of two rows cross,
  // and trying each pair finds it. The two rows for the current frame are not parallel, so at
  // least one crossing exists. The work grows roughly with the cube of the number of rows.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const Row& p = rows[i];
      const Row& q = rows[j];
      double det = p.ca * q.cb - p.cb * q.ca;
      // Parallel lines have no single crossing. Otherwise Cramer's rule gives it: a = 10 and b - a
      // = 50 have determinant 1 and meet at a = 10, b = 60.
      if (std::abs(det) < 1e-12) continue;
      double rp = p.rS * S + p.r0, rq = q.rS * S + q.r0;
      double a = (rp * q.cb - p.cb * rq) / det;
      double b = (p.ca * rq - rp * q.ca) / det;
      auto c = cost(a, b);
      if (better(c, bestCost)) bestCost = std::move(c), bestA = a, bestB = b;
    }
  }
  return {bestA, bestB};
}

bool participates(const View& child) { return !child.translatesAutoresizingMaskIntoConstraints(); }

}  // namespace

// Nested scopes share the outermost one's map, and that scope alone deletes it. Entries are keyed
// by address and not refreshed, so views must neither change size needs nor be destroyed while a
// scope is open.
FittingScope::FittingScope() : outermost_(remembered == nullptr) {
  if (outermost_) remembered = new std::unordered_map<const View*, Size>();
}

FittingScope::~FittingScope() {
  if (!outermost_) return;
  delete remembered;
  remembered = nullptr;
}

Size fitted(const View& view) {
  if (remembered == nullptr) return view.fittingSize();
  if (auto found = remembered->find(&view); found != remembered->end()) return found->second;
  // This call can come back here for views further down and grow the map, so the result is stored
  // by a fresh lookup instead of a position found earlier.
  Size size = view.fittingSize();
  (*remembered)[&view] = size;
  return size;
}

void layoutSubviews(View& parent) {
  Rect bounds = parent.bounds();
  for (const auto& child : parent.subviews()) {
    if (!participates(*child)) continue;
    Rect frame = child->frame();
    Rect result = frame;
    // Nothing changes until the child's frame is set below, which the scope does not outlive.
    std::optional<FittingScope> scope(std::in_place);
    Size fitting = fitted(*child);
    for (Axis axis : {Axis::horizontal, Axis::vertical}) {
      auto rows = rowsFor(*child, &parent, axis);
      double S = along(bounds.size, axis);
      double a = 0, b = 0;
      if (axis == Axis::horizontal) {
        a = frame.minX() - bounds.minX();
        b = a + frame.width();
      } else if (parent.isFlipped()) {
        a = frame.minY() - bounds.minY();
        b = a + frame.height();
      } else {
        // In an unflipped parent the near edge is the top, measured downwards: with a parent 100
        // high, a frame at y 70 and 20 high gives a = 10, b = 30. The way back below is 100 - 10 -
        // 20 = 70.
        a = bounds.maxY() - frame.maxY();
        b = a + frame.height();
      }
      auto [na, nb] = solve(std::move(rows), S, a, b, along(fitting, axis));
      // If the constraints push the far edge before the near one, the child collapses to zero
      // length at its near edge.
      double length = std::max(0.0, nb - na);
      if (axis == Axis::horizontal) {
        result.origin.x = bounds.minX() + na;
        result.size.width = length;
      } else {
        result.origin.y = parent.isFlipped() ? bounds.minY() + na : bounds.minY() + S - na - length;
        result.size.height = length;
      }
    }
    scope.reset();
    child->setFrame(result);
  }
}

Size fittingSize(const View& view) {
  FittingScope scope;
  Size intrinsic = view.intrinsicContentSize();
  Size out = intrinsic;
  for (Axis axis : {Axis::horizontal, Axis::vertical}) {
    double S = along(intrinsic, axis);
    // A negative intrinsic length means none. Unless a child or an own constraint sets
    // constrained, the axis is reported as noIntrinsicMetric.
    bool constrained = S >= 0;
    S = std::max(S, 0.0);
    for (const auto& child : view.subviews()) {
      // Hidden children take no room here, although layoutSubviews still places them.
      if (!participates(*child) || child->isHidden()) continue;
      auto rows = rowsFor(*child, &view, axis);
      double f = std::max(0.0, along(fitted(*child), axis));
      std::optional<double> lead, trail;
      for (const auto& r : rows) {
        // Optional constraints may give way in layout, so they do not add to the size the view
        // needs.
        if (r.priority < LayoutPriority::required) continue;
        bool inward = r.relation == LayoutRelation::equal;
        if (r.ca == 1 && r.cb == 0 && r.rS == 0 &&
            (inward || r.relation == LayoutRelation::greaterThanOrEqual)) {
          // Of several leading insets the largest counts, starting from 0. The trailing inset is
          // read with its sign turned, since b = S - 20 has r0 = -20.
          lead = std::max(lead.value_or(0), r.r0);
        } else if (r.ca == 0 && r.cb == 1 && r.rS == 1 &&
                   (inward || r.relation == LayoutRelation::lessThanOrEqual)) {
          trail = std::max(trail.value_or(0), -r.r0);
        } else if (r.ca == -1 && r.cb == 1 && r.rS == 1 &&
                   (inward || r.relation == LayoutRelation::greaterThanOrEqual)) {
          constrained = true;
          S = std::max(S, f - r.r0);
        }
      }
      // Insets count only as a pair, since one alone does not tie the parent's far edge to the
      // child: 20 + 100 + 20 asks for 140.
      if (lead && trail) {
        constrained = true;
        S = std::max(S, *lead + f + *trail);
      }
    }
    // The view's own required size constraints.
    for (const auto& c : view.constraints()) {
      if (!c->isActive() || c->firstItem() != &view || c->secondItem() || c->priority() < LayoutPriority::required)
        continue;
      bool size = c->firstAttribute() == (axis == Axis::horizontal ? LayoutAttribute::width : LayoutAttribute::height);
      if (!size) continue;
      constrained = true;
      // Applied after the children and in list order: an equality replaces what they asked for, a
      // maximum can cut it down, and a minimum can only raise it.
      switch (c->relation()) {
        case LayoutRelation::equal: S = c->constant(); break;
        case LayoutRelation::greaterThanOrEqual: S = std::max(S, c->constant()); break;
        case LayoutRelation::lessThanOrEqual: S = std::min(S, c->constant()); break;
      }
    }
    (axis == Axis::horizontal ? out.width : out.height) = constrained ? S : View::noIntrinsicMetric;
  }
  return out;
}

}  // namespace platform::ConstraintSolver
