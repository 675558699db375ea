#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

enum class FillRule { winding, evenOdd };

// How a rounded rectangle turns its corners: circular arcs, or the smoother "continuous" curve
// whose bend starts further along each edge.
enum class CornerCurve { circular, continuous };

// A vector outline of lines and cubic Bézier segments, in the coordinates of whoever draws it.
class Path {
 public:
  enum class ElementKind { moveTo, lineTo, curveTo, closePath };
  // moveTo and lineTo use points[0]; curveTo has two control points and then its end point.
  struct Element {
    ElementKind kind;
    std::array<Point, 3> points{};
    friend bool operator==(const Element&, const Element&) = default;
  };

  static Path rect(Rect r);
  static Path ellipse(Rect r);
  static Path roundedRect(Rect r, double radius, CornerCurve curve = CornerCurve::circular);
  static Path roundedRect(Rect r, double xRadius, double yRadius);

  void moveTo(Point p);
  // Without a current point these start a subpath at `p` instead.
  void lineTo(Point p);
  void curveTo(Point control1, Point control2, Point end);
  void quadCurveTo(Point control, Point end);
  void close();

  void addRect(Rect r);
  void addEllipse(Rect r);
  // The radius is limited to half the shorter side. A continuous corner needs about 1.53 times
  // its radius of each edge; where the rectangle is too small for that, the corner is circular.
  void addRoundedRect(Rect r, double radius, CornerCurve curve = CornerCurve::circular);
  void addRoundedRect(Rect r, double xRadius, double yRadius);
  // An arc of a circle, angles in radians measured from the positive x axis towards positive y.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addPath(const Path& other);

  Path transformed(const AffineTransform& t) const;

  bool isEmpty() const { return elements_.empty(); }
  std::optional<Point> currentPoint() const;
  const std::vector<Element>& elements() const { return elements_; }
  // The box around every point, control points included; the zero rectangle when empty.
  Rect bounds() const;
  bool contains(Point p, FillRule rule = FillRule::winding) const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  void ensureStart(Point p);
  std::vector<Element> elements_;
  std::optional<Point> current_;
  std::optional<Point> subpathStart_;
};

}  // namespace platform
