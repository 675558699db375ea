#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

typedef struct _cairo cairo_t;

namespace platform {

// How new drawing combines with what is already there. The separable and non-separable modes
// follow the PDF blend formulas; the rest are the Porter–Duff operators.
enum class BlendMode {
  normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, softLight, hardLight,
  difference, exclusion, hue, saturation, color, luminosity,
  clear, copy, sourceIn, sourceOut, sourceAtop, destinationOver, destinationIn, destinationOut,
  destinationAtop, xorMode, plusLighter,
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class InterpolationQuality { none, low, high };

// A shadow under everything drawn while it is set. The offset is in the user space current
// when it is set (so "down" is whatever down is there) and does not follow later transforms;
// the blur is in points, as a Gaussian of standard deviation blur / 2.
struct Shadow {
  Size offset;
  double blur = 0;
  Color color = Color::sRGB(0, 0, 0, 1.0 / 3);
};

struct GradientStop {
  double location = 0;  // 0 to 1 along the gradient
  Color color;
};

// A drawing destination with a graphics state stack: the stand-in for a Core Graphics
// context. Made by BitmapContext, or over a cairo context that the caller owns.
class GraphicsContext final {
 public:
  // Draws through `cr` (a reference is taken). `scale` is device pixels per point; the
  // caller has already set the transform from points to device pixels.
  GraphicsContext(cairo_t* cr, double scale, ColorSpace space = ColorSpace::sRGB);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  void save();
  // Unbalanced restores are ignored.
  void restore();

  void translate(double x, double y);
  void scaleBy(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);
  // From the current user space to device pixels.
  AffineTransform transform() const;
  // Whether y grows downwards on the device in the current user space (a top-left origin).
  bool yAxisPointsDown() const;

  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  const Color& fillColor() const;
  const Color& strokeColor() const;
  void setLineWidth(double w);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, std::vector<double> lengths);
  // Multiplies the alpha of everything drawn.
  void setAlpha(double alpha);
  double alpha() const;
  void setBlendMode(BlendMode mode);
  BlendMode blendMode() const;
  void setShadow(std::optional<Shadow> shadow);
  void setInterpolationQuality(InterpolationQuality q);

  void fill(const Path& path, FillRule rule = FillRule::winding);
  void stroke(const Path& path);
  void fillRect(Rect r);
  void strokeRect(Rect r);
  // Makes the rectangle fully transparent, whatever the blend mode.
  void clearRect(Rect r);
  // Everything, within the clip.
  void fillAll();

  void clip(const Path& path, FillRule rule = FillRule::winding);
  void clipToRect(Rect r);
  // Masks later drawing by the alpha of `mask` laid into `r` (upright, as drawImage lays it).
  // Unlike a path clip this is soft: a half-transparent pixel lets half through. Ends with the
  // restore of the state it was set in.
  void clipToMask(const Image& mask, Rect r);
  // The clip in user space; the zero rectangle when nothing can be drawn.
  Rect clipBounds() const;
  // Narrows the clip to the union of the rectangles (user space) in one step, as a frame that
  // draws several far-apart places of a window again does; none clips everything away. The
  // rectangles are remembered, so that clipIntersects can tell what falls between them.
  void clipToRects(std::span<const Rect> rects);
  // Whether drawing inside `r` (user space) could show: false when it lies outside the clip's
  // bounds, or between the rectangles of clipToRects, so that the caller can skip work that the
  // clip would throw away.
  bool clipIntersects(Rect r) const;
  // Whether the clip lies wholly inside the rounded rectangle (user space, as Path::roundedRect
  // draws it), with at least `margin` device pixels to spare: then clipping to that shape cuts
  // nothing, and drawing that lies only outside it (a border along its edge) cannot show.
  bool clipLiesInside(Rect r, double radius, CornerCurve curve, double margin = 1) const;
  // The same, asked only of the parts of the clip that reach into `within` (which holds the
  // shape): drawing confined to `within` and outside the shape (a border along its edge) cannot
  // show, and clipping or filling to the shape's rectangle instead of its rounded outline changes
  // nothing there. The clip elsewhere does not matter.
  bool clipMeetsOnlyInside(Rect within, Rect r, double radius, CornerCurve curve, double margin = 1) const;
  // Whether filling the rounded rectangle (user space) with an opaque colour would replace every
  // pixel the clip lets through: the state draws at full alpha in the normal or copy mode, the
  // clip is made of whole device pixels (a soft edge would blend the fill with what lay below)
  // and it lies inside the shape (with a pixel to spare along a rounded corner). Then nothing
  // drawn there before can show.
  bool opaqueFillReplacesClip(Rect r, double radius, CornerCurve curve) const;

  // The whole image scaled into `r`, upright whichever way the y axis points, at `fraction`
  // opacity.
  void drawImage(const Image& image, Rect r, double fraction = 1);
  // A linear gradient from `start` to `end`, extended past both ends with the end colours,
  // filling the clip.
  void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end);
  // The path's outline in the current line width, cap, join and dash, painted with a linear
  // gradient from `start` to `end` (its end colours beyond them) instead of the stroke colour.
  void strokeLinearGradient(const Path& path, const std::vector<GradientStop>& stops, Point start, Point end);
  // A radial gradient from the circle (`startCenter`, `startRadius`) to the circle (`endCenter`,
  // `endRadius`), filling the clip; beyond the outer circle its last colour continues.
  void drawRadialGradient(const std::vector<GradientStop>& stops, Point startCenter, double startRadius,
                          Point endCenter, double endRadius);

  double scale() const { return scale_; }
  ColorSpace colorSpace() const { return space_; }
  cairo_t* native() const { return cr_; }

  // The common path of every drawing operation: the shadow (drawn from a coverage mask that
  // `render` makes when asked with mask = true, with an opaque black source already set), the
  // blend mode, then `render` itself with mask = false. `alpha` is the state's alpha, which
  // `render` applies. `userBounds` bounds what it covers, for the shadow. Used by TextLayout.
  using Render = std::function<void(cairo_t* cr, bool mask, double alpha)>;
  void perform(Rect userBounds, const Render& render);
  // Sets the source of `cr` to `color`, converted into this context's colour space; pattern
  // colours tile from the device origin. Returns the alpha the caller still has to apply
  // itself (a pattern's), 1 for plain colours.
  double setSource(cairo_t* cr, const Color& color, double alpha) const;

 private:
  bool clipInside(std::optional<Rect> within, Rect r, double radius, CornerCurve curve, double margin) const;
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    std::optional<Shadow> shadow;
    Size shadowDeviceOffset;
    double shadowDeviceSigma = 0;
    InterpolationQuality interpolation = InterpolationQuality::high;
    std::vector<double> dash;
    double dashPhase = 0;
    // The rectangles of the innermost clipToRects, in device pixels; none when it was not used.
    std::shared_ptr<const std::vector<Rect>> clipRects;
    int masks = 0;  // groups opened by clipToMask in this state
    std::vector<std::pair<Image, AffineTransform>> maskImages;
  };
  State& state() { return states_.back(); }
  const State& state() const { return states_.back(); }
  void drawShadow(Rect userBounds, const Render& render);
  void applyStrokeStyle(cairo_t* cr) const;
  void finishMasks(State& s);

  cairo_t* cr_;
  double scale_;
  ColorSpace space_;
  std::vector<State> states_;
};

}  // namespace platform
