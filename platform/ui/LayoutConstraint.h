#pragma once

#include <memory>
#include <vector>

namespace platform {

class View;

enum class LayoutAttribute {
  left,
  right,
  top,
  bottom,
  leading,
  trailing,
  width,
  height,
  centerX,
  centerY,
  firstBaseline,
  notAnAttribute,
};

enum class LayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

namespace LayoutPriority {
inline constexpr float required = 1000;
inline constexpr float defaultHigh = 750;
inline constexpr float defaultLow = 250;
inline constexpr float fittingSizeCompression = 50;
}  // namespace LayoutPriority

// first.attribute relation multiplier × second.attribute + constant, at a priority. The layout
// of a view resolves the active constraints between it and its subviews (and those of a
// subview's own size); a constraint that cannot be met gives way to the ones above its priority.
class LayoutConstraint final : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  static std::shared_ptr<LayoutConstraint> make(View* first, LayoutAttribute firstAttribute,
                                                LayoutRelation relation, View* second,
                                                LayoutAttribute secondAttribute, double multiplier,
                                                double constant);

  View* firstItem() const { return first_; }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutRelation relation() const { return relation_; }
  View* secondItem() const { return second_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  double multiplier() const { return multiplier_; }

  double constant() const { return constant_; }
  void setConstant(double constant);
  float priority() const { return priority_; }
  void setPriority(float priority);
  bool isActive() const { return active_; }
  void setActive(bool active);

  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  // The view whose layout resolves this constraint: the superview of a subview involved, or
  // the item itself for a constraint on its own size.
  View* owner() const;
  // Whether `view` is one of its items.
  bool involves(const View* view) const { return first_ == view || second_ == view; }

  LayoutConstraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
                   LayoutAttribute secondAttribute, double multiplier, double constant);

 private:
  void invalidate() const;
  friend class View;

  View* first_;
  LayoutAttribute firstAttribute_;
  LayoutRelation relation_;
  View* second_;
  LayoutAttribute secondAttribute_;
  double multiplier_;
  double constant_;
  float priority_ = LayoutPriority::required;
  bool active_ = false;
};

using ConstraintRef = std::shared_ptr<LayoutConstraint>;

// One edge or dimension of a view, from which constraints are made.
struct LayoutAnchor {
  View* view;
  LayoutAttribute attribute;

  ConstraintRef equalTo(LayoutAnchor other, double constant = 0) const;
  ConstraintRef greaterThanOrEqualTo(LayoutAnchor other, double constant = 0) const;
  ConstraintRef lessThanOrEqualTo(LayoutAnchor other, double constant = 0) const;
  ConstraintRef equalToConstant(double constant) const;
  ConstraintRef greaterThanOrEqualToConstant(double constant) const;
  ConstraintRef lessThanOrEqualToConstant(double constant) const;
};

// Shorthands for the anchors of a view.
inline LayoutAnchor leadingAnchor(View& v) { return {&v, LayoutAttribute::leading}; }
inline LayoutAnchor trailingAnchor(View& v) { return {&v, LayoutAttribute::trailing}; }
inline LayoutAnchor topAnchor(View& v) { return {&v, LayoutAttribute::top}; }
inline LayoutAnchor bottomAnchor(View& v) { return {&v, LayoutAttribute::bottom}; }
inline LayoutAnchor widthAnchor(View& v) { return {&v, LayoutAttribute::width}; }
inline LayoutAnchor heightAnchor(View& v) { return {&v, LayoutAttribute::height}; }
inline LayoutAnchor centerXAnchor(View& v) { return {&v, LayoutAttribute::centerX}; }
inline LayoutAnchor centerYAnchor(View& v) { return {&v, LayoutAttribute::centerY}; }

}  // namespace platform
