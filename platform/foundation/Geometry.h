/*
 * Plain value types for points, sizes and rectangles in doubles, and the affine maps that carry
 * them between coordinate spaces. Operations return new values and leave their operands as they
 * were. A rectangle may be stored with a negative width or height: its edge accessors sort the two
 * ends, and the overlap tests and set operations work from those accessors, so both forms of one
 * area give the same answer.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

// Geometry in points. A rectangle's origin is its corner with the smallest coordinates, whatever
// way the y axis of the space it lives in points.
struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  // Compares the stored fields, not the area: x 5 with width -5 differs from x 0 with width 5,
  // though both span 0 to 5.
  friend bool operator==(const Rect&, const Rect&) = default;

  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return std::abs(size.width); }
  double height() const { return std::abs(size.height); }
  bool isEmpty() const { return size.width == 0 || size.height == 0; }

  // The same rectangle with a non-negative width and height.
  Rect standardized() const { return {minX(), minY(), width(), height()}; }
  Rect insetBy(double dx, double dy) const {
    Rect r = standardized();
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Half-open: the low edges belong to the rectangle and the high ones do not, so a point on the
  // edge shared by two adjoining rectangles lies in just one.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool intersects(const Rect& o) const {
    // Strict comparisons, so rectangles that merely touch do not intersect.
    return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
  }
  // None when the two do not overlap.
  std::optional<Rect> intersection(const Rect& o) const {
    if (!intersects(o)) return std::nullopt;
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    return Rect{x0, y0, std::min(maxX(), o.maxX()) - x0, std::min(maxY(), o.maxY()) - y0};
  }
  // An empty rectangle still counts: a union with a default Rect stretches to take in the point
  // (0, 0).
  Rect unionWith(const Rect& o) const {
    double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
  }
  // The smallest rectangle with whole-number edges that holds this one.
  Rect integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
  }
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians) {
    double s = std::sin(radians), k = std::cos(radians);
    return {k, s, -s, k, 0, 0};
  }
  bool isIdentity() const { return *this == AffineTransform{}; }

  // This transform followed by `next`.
  AffineTransform then(const AffineTransform& n) const {
    // Order matters: scaling by 2 and then moving by 10 takes x = 1 to 12, while moving first
    // gives 22.
    return {a * n.a + b * n.c,           a * n.b + b * n.d,
            c * n.a + d * n.c,           c * n.b + d * n.d,
            tx * n.a + ty * n.c + n.tx,  tx * n.b + ty * n.d + n.ty};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // A size has no position, so tx and ty are left out; a flip or a rotation can make a component
  // negative.
  Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
  std::optional<AffineTransform> inverted() const {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    // With scale 2 and tx 10, det is 4 and the new tx is -20 / 4 = -5, so 14 maps back to 0.5 · 14
    // - 5 = 2.
    return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
};

}  // namespace platform
