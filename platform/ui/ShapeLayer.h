#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

namespace platform {

// A layer that fills and strokes one path in its bounds. Its stroke can be shown in part, from
// `strokeStart` to `strokeEnd` as fractions of the path's whole length (every subpath counted
// in turn), which is how hand-drawn lines draw themselves in: animate "strokeEnd" from 0 to 1.
// "strokeStart", "strokeEnd", "fillColor", "strokeColor" and "lineWidth" are animatable key paths.
class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }

  const std::optional<Path>& path() const { return path_; }
  void setPath(std::optional<Path> path) { path_ = std::move(path); }
  std::optional<Color> fillColor() const;
  void setFillColor(std::optional<Color> color);
  std::optional<Color> strokeColor() const;
  void setStrokeColor(std::optional<Color> color);
  double lineWidth() const;
  void setLineWidth(double width) { setValue("lineWidth", width); }
  double strokeStart() const;
  void setStrokeStart(double fraction) { setValue("strokeStart", fraction); }
  double strokeEnd() const;
  void setStrokeEnd(double fraction) { setValue("strokeEnd", fraction); }
  LineCap lineCap() const { return lineCap_; }
  void setLineCap(LineCap cap) { lineCap_ = cap; }
  LineJoin lineJoin() const { return lineJoin_; }
  void setLineJoin(LineJoin join) { lineJoin_ = join; }

  void drawInContext(GraphicsContext& context) override;

  // The part of a path between two fractions of its length, curves followed closely by short
  // lines; the whole path itself when the fractions cover it.
  static Path trimmed(const Path& path, double start, double end);
  // The length of a path, curves measured along 32 chords each.
  static double length(const Path& path);

 private:
  std::optional<Path> path_;
  LineCap lineCap_ = LineCap::butt;
  LineJoin lineJoin_ = LineJoin::miter;
};

using ShapeLayerRef = std::shared_ptr<ShapeLayer>;

}  // namespace platform
