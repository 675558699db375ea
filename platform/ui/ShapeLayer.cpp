/*
 * Draws a path with an optional fill and an optional, possibly partial, stroke. Colours, line
 * width and stroke fractions are kept as keyed values in the layer's state: the getters read them
 * from model(), while drawing reads presentation(). The path, cap and join are plain members. A
 * partial stroke is found by flattening the path to polylines, measuring them and cutting out the
 * wanted stretch.
 */
#include "platform/ui/ShapeLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// More chords follow a curve more closely but add points to each measurement and trim.
constexpr int chordsPerCurve = 32;

// A missing key and a value of another type both count as no colour.
std::optional<Color> colorValue(const LayerState& state, const char* key) {
  auto it = state.extra.find(key);
  if (it == state.extra.end()) return std::nullopt;
  if (auto* c = std::get_if<Color>(&it->second)) return *c;
  return std::nullopt;
}

double numberValue(const LayerState& state, const char* key, double fallback) {
  auto it = state.extra.find(key);
  if (it == state.extra.end()) return fallback;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  return fallback;
}

// Weighs the four points by the cubic Bernstein polynomials; at t = 0.5 the weights are 1/8, 3/8,
// 3/8 and 1/8.
Point cubicAt(Point p0, Point c1, Point c2, Point p3, double t) {
  double u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A path as polylines, one per subpath, with whether the subpath was closed.
struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// Each moveTo starts a new polyline, so the jump between subpaths never becomes a segment. A path
// that begins without a moveTo starts at the origin.
std::vector<Polyline> flatten(const Path& path) {
  std::vector<Polyline> lines;
  Point current{}, start{};
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case Path::ElementKind::moveTo:
        current = start = e.points[0];
        lines.push_back({{current}, false});
        break;
      case Path::ElementKind::lineTo:
        if (lines.empty()) lines.push_back({{current}, false});
        current = e.points[0];
        lines.back().points.push_back(current);
        break;
      case Path::ElementKind::curveTo: {
        if (lines.empty()) lines.push_back({{current}, false});
        // Starts at 1 because the curve's first point already ends the polyline. `current` has to
        // stay at that point until the loop is done.
        for (int i = 1; i <= chordsPerCurve; ++i)
          lines.back().points.push_back(
              cubicAt(current, e.points[0], e.points[1], e.points[2], static_cast<double>(i) / chordsPerCurve));
        current = e.points[2];
        break;
      }
      case Path::ElementKind::closePath:
        if (!lines.empty()) {
          // The closing edge becomes a real segment and so counts in the length: a square of side
          // 10 drawn with three lines and a close measures 40.
          lines.back().points.push_back(start);
          lines.back().closed = true;
        }
        current = start;
        break;
    }
  }
  return lines;
}

}  // namespace

std::optional<Color> ShapeLayer::fillColor() const { return colorValue(model(), "fillColor"); }
void ShapeLayer::setFillColor(std::optional<Color> color) {
  if (color) {
    setValue("fillColor", *color);
  } else {
    // No fill is no value at all, so that an animation cannot fade one in from nothing.
    removeValue("fillColor");
  }
}
std::optional<Color> ShapeLayer::strokeColor() const { return colorValue(model(), "strokeColor"); }
void ShapeLayer::setStrokeColor(std::optional<Color> color) {
  if (color) {
    setValue("strokeColor", *color);
  } else {
    removeValue("strokeColor");
  }
}
// The fallbacks of these three getters, 1, 0 and 1, are repeated in drawInContext() and have to
// stay equal to those there.
double ShapeLayer::lineWidth() const { return numberValue(model(), "lineWidth", 1); }
double ShapeLayer::strokeStart() const { return numberValue(model(), "strokeStart", 0); }
double ShapeLayer::strokeEnd() const { return numberValue(model(), "strokeEnd", 1); }

double ShapeLayer::length(const Path& path) {
  double total = 0;
  for (const auto& line : flatten(path)) {
    for (std::size_t i = 1; i < line.points.size(); ++i) total += distance(line.points[i - 1], line.points[i]);
  }
  return total;
}

// Walks the segments with a running distance and keeps what lies between the two marks. For (0,0),
// (10,0), (10,30) with 0.5 to 1, the total is 40 and the marks are 20 and 40: the first segment
// ends at 10 and is skipped, the second is cut at (20 − 10) / 30 = 1/3, giving a line from (10,10)
// to (10,30).
Path ShapeLayer::trimmed(const Path& path, double start, double end) {
  start = std::clamp(start, 0.0, 1.0);
  end = std::clamp(end, 0.0, 1.0);
  // Returning the path itself keeps its true curves and closed corners; a trimmed result consists
  // of open polylines.
  if (start <= 0 && end >= 1) return path;
  Path out;
  // A start at or past the end gives an empty path; the range does not wrap round.
  if (end <= start) return out;
  double total = length(path);
  if (total <= 0) return out;
  double from = start * total, to = end * total, walked = 0;
  for (const auto& line : flatten(path)) {
    bool drawing = false;
    for (std::size_t i = 1; i < line.points.size(); ++i) {
      Point a = line.points[i - 1], b = line.points[i];
      double d = distance(a, b);
      double s = walked, e = walked + d;
      walked = e;
      // The distance has already been advanced, so skipped segments still count. Testing d here
      // also keeps the divisions below from dividing by zero.
      if (e <= from || s >= to || d <= 0) continue;
      double t0 = std::max(0.0, (from - s) / d), t1 = std::min(1.0, (to - s) / d);
      Point p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
      Point p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
      // One moveTo per subpath keeps the pieces connected, so that they meet in line joins rather
      // than separate caps.
      if (!drawing) {
        out.moveTo(p0);
        drawing = true;
      }
      out.lineTo(p1);
    }
  }
  return out;
}

void ShapeLayer::drawInContext(GraphicsContext& context) {
  Layer::drawInContext(context);
  if (!path_ || path_->isEmpty()) return;
  // One snapshot serves the whole drawing. The fill covers the entire path whatever the stroke
  // fractions are, and goes first so that the stroke lies over it.
  LayerState state = presentation();
  auto fill = colorValue(state, "fillColor");
  auto stroke = colorValue(state, "strokeColor");
  double width = numberValue(state, "lineWidth", 1);
  if (fill && fill->alpha > 0) {
    context.setFillColor(*fill);
    context.fill(*path_);
  }
  if (!stroke || stroke->alpha <= 0 || width <= 0) return;
  double from = numberValue(state, "strokeStart", 0), to = numberValue(state, "strokeEnd", 1);
  Path part = trimmed(*path_, from, to);
  if (part.isEmpty()) return;
  context.save();
  context.setStrokeColor(*stroke);
  context.setLineWidth(width);
  context.setLineCap(lineCap_);
  context.setLineJoin(lineJoin_);
  context.stroke(part);
  context.restore();
}

}  // namespace platform
