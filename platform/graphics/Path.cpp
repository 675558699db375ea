/*
 * Records outlines as a list of moves, lines, cubics and closes, and replays them into cairo. The
 * shape builders all reduce to moveTo, lineTo, curveTo and close, which alone append elements and
 * keep the current point and the subpath's start in step. Quadratics, arcs, ellipses and rounded
 * corners are turned into cubics on the way in, so the code that reads the list has four kinds to
 * handle. Hit testing replays the path into a throwaway cairo context.
 */
#include "platform/graphics/Path.h"

#include "platform/graphics/detail/Cairo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

// Control-point distance of a cubic that best matches a quarter circle of radius 1.
constexpr double kQuarterArc = 0.5522847498307936;

// The continuous corner, measured in units of the radius from the corner along each edge.
// Three cubics per corner: the bend begins 1.52866 radii before the corner and its curvature
// grows smoothly instead of jumping as a circular arc's does.
constexpr double kContinuousReach = 1.52866483;

}  // namespace

// Adds to whatever path the context already holds; a caller wanting only this one must start a new
// path first. Points go through the context's current matrix.
void detail::appendPath(cairo_t* cr, const Path& path) {
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case Path::ElementKind::moveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      case Path::ElementKind::lineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case Path::ElementKind::curveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                       e.points[2].y);
        break;
      case Path::ElementKind::closePath: cairo_close_path(cr); break;
    }
  }
}

Path Path::rect(Rect r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::ellipse(Rect r) {
  Path p;
  p.addEllipse(r);
  return p;
}

Path Path::roundedRect(Rect r, double radius, CornerCurve curve) {
  Path p;
  p.addRoundedRect(r, radius, curve);
  return p;
}

Path Path::roundedRect(Rect r, double xRadius, double yRadius) {
  Path p;
  p.addRoundedRect(r, xRadius, yRadius);
  return p;
}

void Path::moveTo(Point p) {
  elements_.push_back({ElementKind::moveTo, {p}});
  current_ = p;
  subpathStart_ = p;
}

// Lets a curve begin an empty path at its first control point, as cairo does.
void Path::ensureStart(Point p) {
  if (!current_) moveTo(p);
}

// Without a current point there is nothing to draw from, so the first lineTo records a move and no
// line.
void Path::lineTo(Point p) {
  if (!current_) {
    moveTo(p);
    return;
  }
  elements_.push_back({ElementKind::lineTo, {p}});
  current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
  ensureStart(c1);
  elements_.push_back({ElementKind::curveTo, {c1, c2, end}});
  current_ = end;
}

// Raises the quadratic to an equal cubic by putting each control point two thirds of the way from
// an end to c. From (0,0) through c = (3,3) to (6,0), the controls are (2,2) and (4,2).
void Path::quadCurveTo(Point c, Point end) {
  ensureStart(c);
  Point s = *current_;
  curveTo({s.x + 2.0 / 3 * (c.x - s.x), s.y + 2.0 / 3 * (c.y - s.y)},
          {end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y)}, end);
}

// Does nothing on an empty path. Otherwise the current point returns to the subpath's start, so a
// following lineTo continues from there without a new move.
void Path::close() {
  if (!current_) return;
  elements_.push_back({ElementKind::closePath, {}});
  current_ = subpathStart_;
}

// Runs along increasing x first, then increasing y. The rounded shapes go round the same way, so
// overlapping shapes in one path add up under the winding rule instead of cancelling.
void Path::addRect(Rect r) {
  r = r.standardized();
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  close();
}

// Radii of half each side leave the straight edges with no length, so four quarter curves remain.
void Path::addEllipse(Rect r) { addRoundedRect(r, r.width() / 2, r.height() / 2); }

void Path::addRoundedRect(Rect r, double rx, double ry) {
  r = r.standardized();
  // Each radius is limited to half its own side: 30 by 30 on a 100 x 40 rectangle becomes 30 by
  // 20. If either ends at zero the corners are square.
  rx = std::clamp(rx, 0.0, r.width() / 2);
  ry = std::clamp(ry, 0.0, r.height() / 2);
  if (rx == 0 || ry == 0) {
    addRect(r);
    return;
  }
  double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
  double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  moveTo({x0 + rx, y0});
  lineTo({x1 - rx, y0});
  // The first control lies on the edge being left and the second on the edge being joined, so the
  // curve meets both without a kink. The other corners repeat this.
  curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
  lineTo({x1, y1 - ry});
  curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
  lineTo({x0 + rx, y1});
  curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
  lineTo({x0, y0 + ry});
  curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
  close();
}

void Path::addRoundedRect(Rect r, double radius, CornerCurve curve) {
  r = r.standardized();
  double limit = std::min(r.width(), r.height()) / 2;
  radius = std::clamp(radius, 0.0, limit);
  // A continuous corner takes up 1.52866 radii of each edge, and two corners share an edge. On a
  // 100 x 40 rectangle the limit is 20: radius 13 needs 19.9 and fits, 14 needs 21.4 and gets
  // circular corners.
  if (curve == CornerCurve::circular || radius == 0 || radius * kContinuousReach > limit) {
    addRoundedRect(r, radius, radius);
    return;
  }
  // One corner in local coordinates: u runs back along the incoming edge, v into the outgoing
  // one, both in radii from the corner. Each corner maps (u, v) onto the rectangle.
  struct Corner {
    Point at;
    Point in;   // unit vector pointing from the corner back along the incoming edge
    Point out;  // unit vector pointing from the corner along the outgoing edge
  };
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  // In drawing order. Each corner's `out` points towards the next one, whose `in` points back, so
  // the lines between them run along the edges.
  const Corner corners[4] = {{{x1, y0}, {-1, 0}, {0, 1}},
                             {{x1, y1}, {0, -1}, {-1, 0}},
                             {{x0, y1}, {1, 0}, {0, -1}},
                             {{x0, y0}, {0, 1}, {1, 0}}};
  // For the corner at (100, 0) with radius 10, u = 1.52866 and v = 0 give (84.71, 0), on the edge
  // before the corner.
  auto map = [&](const Corner& c, double u, double v) {
    return Point{c.at.x + (c.in.x * u + c.out.x * v) * radius, c.at.y + (c.in.y * u + c.out.y * v) * radius};
  };
  // Starts where the last corner's final curve will end, so close adds no visible line.
  moveTo(map(corners[3], 0, kContinuousReach));
  for (const Corner& c : corners) {
    lineTo(map(c, kContinuousReach, 0));
    curveTo(map(c, 1.08849323, 0), map(c, 0.86840689, 0.02065624), map(c, 0.66993427, 0.06549600));
    curveTo(map(c, 0.37435615, 0.12492120), map(c, 0.27871809, 0.21718478), map(c, 0.13408047, 0.37282383));
    curveTo(map(c, 0.03526427, 0.48610117), map(c, 0, 1.08849323), map(c, 0, kContinuousReach));
  }
  close();
}

void Path::addArc(Point center, double radius, double start, double end, bool clockwise) {
  // Split into pieces of at most a quarter turn, each one cubic.
  double sweep = end - start;
  const double tau = 2 * std::numbers::pi;
  // Brings the sweep to the sign of the direction, clockwise meaning falling angles. From 0 to a
  // quarter turn clockwise becomes minus three quarters, drawn in three pieces. Equal angles give
  // a sweep of 0, not a full circle.
  if (clockwise) {
    while (sweep > 0) sweep -= tau;
  } else {
    while (sweep < 0) sweep += tau;
  }
  // More than one turn is cut to exactly one, keeping its direction.
  if (std::abs(sweep) > tau) sweep = std::copysign(tau, sweep);
  Point first{center.x + radius * std::cos(start), center.y + radius * std::sin(start)};
  if (current_)
    lineTo(first);
  else
    moveTo(first);
  // The small subtraction keeps rounding from turning an exact quarter into two pieces. At least
  // one piece is drawn, even for an empty sweep.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  double step = sweep / pieces;
  // Length of the control arms for this step; at a quarter turn it equals kQuarterArc times the
  // radius. It takes the sign of step, so the same curveTo serves both directions.
  double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
  double a = start;
  for (int i = 0; i < pieces; ++i, a += step) {
    double b = a + step;
    Point p0{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
    Point p3{center.x + radius * std::cos(b), center.y + radius * std::sin(b)};
    curveTo({p0.x - k * std::sin(a), p0.y + k * std::cos(a)}, {p3.x + k * std::sin(b), p3.y - k * std::cos(b)}, p3);
  }
}

// Goes through the public methods instead of joining the lists, so the current point and subpath
// start end up right for whatever is added next.
void Path::addPath(const Path& other) {
  for (const auto& e : other.elements_) {
    switch (e.kind) {
      case ElementKind::moveTo: moveTo(e.points[0]); break;
      case ElementKind::lineTo: lineTo(e.points[0]); break;
      case ElementKind::curveTo: curveTo(e.points[0], e.points[1], e.points[2]); break;
      case ElementKind::closePath: close(); break;
    }
  }
}

// Moving the control points moves the whole curve exactly, because an affine map preserves cubics.
Path Path::transformed(const AffineTransform& t) const {
  Path out;
  for (const auto& e : elements_) {
    switch (e.kind) {
      case ElementKind::moveTo: out.moveTo(t.apply(e.points[0])); break;
      case ElementKind::lineTo: out.lineTo(t.apply(e.points[0])); break;
      case ElementKind::curveTo:
        out.curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
        break;
      case ElementKind::closePath: out.close(); break;
    }
  }
  return out;
}

std::optional<Point> Path::currentPoint() const { return current_; }

// Control points count too, so the box holds the path but may be larger than what is drawn: a
// cubic (0,0), (2,2), (4,2), (6,0) rises to 1.5 and is given a height of 2. An empty path gives
// zeros.
Rect Path::bounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& e : elements_) {
    int n = e.kind == ElementKind::curveTo ? 3 : e.kind == ElementKind::closePath ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      const Point& p = e.points[i];
      // The first point seeds the box; starting from zeros would pull the origin into it.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Path::contains(Point p, FillRule rule) const {
  if (elements_.empty()) return false;
  // The surface exists only because a context needs one. cairo_in_fill tests the geometry and
  // ignores the surface's size, so 1 x 1 is enough for points anywhere. The new context has no
  // transform, so p is in the path's own coordinates.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_set_fill_rule(cr, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  detail::appendPath(cr, *this);
  bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return inside;
}

}  // namespace platform
