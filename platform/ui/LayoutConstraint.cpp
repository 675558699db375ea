/*
 * Builds layout constraints between views and switches them on and off. A LayoutAnchor method goes
 * through between or toConstant to LayoutConstraint::make, which returns a shared, still inactive
 * constraint; setActive then adds it to the installed_ list of the view that owner() picks.
 * Changing an active constraint marks that view and its ancestors as needing layout, while
 * changing an inactive one just stores the value.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace platform {

LayoutConstraint::LayoutConstraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   View* second, LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : first_(first),
      firstAttribute_(firstAttribute),
      relation_(relation),
      second_(second),
      secondAttribute_(secondAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

ConstraintRef LayoutConstraint::make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                     View* second, LayoutAttribute secondAttribute, double multiplier,
                                     double constant) {
  return std::make_shared<LayoutConstraint>(first, firstAttribute, relation, second, secondAttribute,
                                            multiplier, constant);
}

// Tests the current view tree in order: siblings A and B inside P give P, and P paired with its
// child A gives P whichever comes first. Other pairs fall back to the superview of first_, or to
// first_ when it has none. If second_ is set, first_ must not be null.
View* LayoutConstraint::owner() const {
  if (!second_) return first_;
  if (first_ == second_) return first_;
  if (first_->superview() == second_) return second_;
  if (second_->superview() == first_) return first_;
  // Two detached views both have a null superview, so the null test keeps them from passing as
  // siblings with no owner.
  if (first_->superview() && first_->superview() == second_->superview()) return first_->superview();
  return first_->superview() ? first_->superview() : first_;
}

void LayoutConstraint::invalidate() const {
  if (auto* o = owner()) {
    o->setNeedsLayout();
    for (auto* v = o->superview(); v; v = v->superview()) v->setNeedsLayout();
  }
}

void LayoutConstraint::setConstant(double constant) {
  if (constant_ == constant) return;
  constant_ = constant;
  if (active_) invalidate();
}

void LayoutConstraint::setPriority(float priority) {
  if (priority_ == priority) return;
  priority_ = priority;
  if (active_) invalidate();
}

void LayoutConstraint::setActive(bool active) {
  // Without this return, a second setActive(true) would install the constraint twice.
  if (active_ == active) return;
  View* o = owner();
  if (!o) return;
  active_ = active;
  auto& list = o->installed_;
  if (active) {
    // shared_from_this needs a constraint already held by a shared_ptr, as make provides.
    list.push_back(shared_from_this());
  } else {
    std::erase_if(list, [this](const ConstraintRef& c) { return c.get() == this; });
  }
  invalidate();
}

void LayoutConstraint::activate(const std::vector<ConstraintRef>& constraints) {
  for (const auto& c : constraints) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<ConstraintRef>& constraints) {
  for (const auto& c : constraints) c->setActive(false);
}

namespace {
ConstraintRef between(const LayoutAnchor& a, LayoutRelation r, const LayoutAnchor& b, double c) {
  return LayoutConstraint::make(a.view, a.attribute, r, b.view, b.attribute, 1, c);
}
// A null second item with multiplier 0 leaves the constant alone: a width of at least 44 is width
// >= 0 × nothing + 44.
ConstraintRef toConstant(const LayoutAnchor& a, LayoutRelation r, double c) {
  return LayoutConstraint::make(a.view, a.attribute, r, nullptr, LayoutAttribute::notAnAttribute, 0, c);
}
}  // namespace

ConstraintRef LayoutAnchor::equalTo(LayoutAnchor other, double constant) const {
  return between(*this, LayoutRelation::equal, other, constant);
}
ConstraintRef LayoutAnchor::greaterThanOrEqualTo(LayoutAnchor other, double constant) const {
  return between(*this, LayoutRelation::greaterThanOrEqual, other, constant);
}
ConstraintRef LayoutAnchor::lessThanOrEqualTo(LayoutAnchor other, double constant) const {
  return between(*this, LayoutRelation::lessThanOrEqual, other, constant);
}
ConstraintRef LayoutAnchor::equalToConstant(double constant) const {
  return toConstant(*this, LayoutRelation::equal, constant);
}
ConstraintRef LayoutAnchor::greaterThanOrEqualToConstant(double constant) const {
  return toConstant(*this, LayoutRelation::greaterThanOrEqual, constant);
}
ConstraintRef LayoutAnchor::lessThanOrEqualToConstant(double constant) const {
  return toConstant(*this, LayoutRelation::lessThanOrEqual, constant);
}

}  // namespace platform
