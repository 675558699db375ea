/*
 * Draws a square card with a picture, or an icon or rocket above a name, and redraws just the part
 * its content covers when that changes. The setters go through contentWillChange, which compares
 * the content's area before and after; draw then picks the case from the same result and preview.
 * Picture, icon and name are painted into the view, while the rocket lives in a sublayer, so draw
 * must also take it away when another case applies. The fitted name is cached and shared by
 * measuring and drawing.
 */
#include "Kivo/panel/ResultPaneView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/ResultsView.h"
#include "Kivo/panel/TitleLayouts.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Layer.h"
#include "shared/PanelColors.h"
#include "platform/ui/MediaTiming.h"
#include "shared/RenderKey.h"
#include "shared/ScreenHelpers.h"
#include "shared/SetupDoodle.h"
#include "shared/SetupPen.h"

namespace kivo {

ResultPaneView::ResultPaneView() {
  setIdentifier("resultPane");
  setWantsLayer(true);
  layer()->setCornerRadius(16);
  layer()->setCornerCurve(platform::CornerCurve::continuous);
  layer()->setBorderWidth(1);
  rocketLayer_ = platform::Layer::make();
  rocketLayer_->setImplicitAnimationsEnabled(false);
  rocketLayer_->setHidden(true);
  layer()->addSublayer(rocketLayer_);
  performInEffectiveAppearance(*this, [this] {
    layer()->setBorderColor(PanelColors::resultPaneBorder().resolved(*effectiveAppearance()));
  });
}

// The layer holds a colour already resolved for one appearance, so it has to be resolved again
// here. The name and the rocket need no reset: both are keyed by the appearance's name and are
// rebuilt in the next draw.
void ResultPaneView::viewDidChangeEffectiveAppearance() {
  performInEffectiveAppearance(*this, [this] {
    layer()->setBorderColor(PanelColors::resultPaneBorder().resolved(*effectiveAppearance()));
  });
  setNeedsDisplay();
}

double ResultPaneView::iconSide(const PanelShape& shape) {
  return PanelShape::cardIconSide(static_cast<int>(shape.paneHeight()));
}

IconRequest ResultPaneView::iconRequest(const AppEntry& entry, const PanelShape& shape) {
  return {ResultsView::iconSubject(entry), iconSide(shape)};
}

// Only the step from shown to hidden drops the picture and the rocket. The result stays, so a card
// shown again has its icon and name until a new preview is set.
void ResultPaneView::setShape(const PanelShape& shape) {
  shape_ = shape;
  bool hides = !shape.showsCard();
  if (hides && !isHidden()) {
    preview_.reset();
    clearRocket();
  }
  setHidden(hides);
  setNeedsDisplay();
}

void ResultPaneView::clearRocket() {
  // Walks a copy, because removing a stroke changes the layer's own list.
  for (auto& stroke : std::vector<std::shared_ptr<platform::Layer>>(rocketLayer_->sublayers())) stroke->removeFromSuperlayer();
  rocketLayer_->setHidden(true);
  showsRocket_ = false;
  rocketKey_.reset();
}

void ResultPaneView::showRocket(const platform::Rect& square, const platform::Appearance& look, bool animate) {
  RocketKey key{square, look.name()};
  // The same square and appearance keep the strokes already built; clearRocket empties the key,
  // which forces a rebuild.
  if (rocketKey_ != key) {
    for (auto& stroke : std::vector<std::shared_ptr<platform::Layer>>(rocketLayer_->sublayers())) {
      stroke->removeFromSuperlayer();
    }
    rocketLayer_->setFrame(square);
    platform::Color ink = setupPen().resolved(look);
    for (const auto& path : SetupDoodles::paths(SetupDoodle::rocket, square.width(), rocketTilt)) {
      auto stroke = platform::ShapeLayer::make();
      stroke->setImplicitAnimationsEnabled(false);
      stroke->setPath(path);
      stroke->setFillColor(std::nullopt);
      stroke->setLineWidth(rocketLineWidth);
      stroke->setLineCap(platform::LineCap::round);
      stroke->setLineJoin(platform::LineJoin::round);
      stroke->setStrokeColor(ink);
      stroke->setFrame({0, 0, square.width(), square.height()});
      // The stroke is complete at rest, so a rocket rebuilt without animation shows whole.
      stroke->setStrokeEnd(1);
      rocketLayer_->addSublayer(stroke);
    }
    rocketKey_ = key;
  }
  rocketLayer_->setHidden(false);
  if (!animate) return;
  // One stroke after another, each hidden until its turn, the whole doodle in 0.7 seconds.
  auto durations = SetupDoodles::strokeFractions(SetupDoodle::rocket);
  // Sums the durations so far: strokes of 0.2 and 0.3 seconds start at 0 and 0.2, and a third
  // would start at 0.5.
  double begin = 0;
  double now = platform::mediaTime();
  const auto& strokes = rocketLayer_->sublayers();
  for (std::size_t i = 0; i < strokes.size() && i < durations.size(); ++i) {
    SetupDoodles::drawStroke(*strokes[i], now + begin, durations[i]);
    begin += durations[i];
  }
}

void ResultPaneView::setResult(std::optional<SearchResult> result) {
  // Rows compare by what they open, not by name: "Reading menus…" becoming "No menu items" is
  // the same row to the list, but the card must show its new name.
  bool sameName = !result || !result_ || result->entry.name == result_->entry.name;
  if (result == result_ && sameName) return;
  // A new result drops the old one's picture, so a preview must be set after its result, not
  // before.
  contentWillChange([&] {
    result_ = std::move(result);
    preview_.reset();
  });
}

void ResultPaneView::setPreview(std::optional<platform::Image> image) {
  contentWillChange([&] { preview_ = std::move(image); });
}

// A view outside a window, hidden or already due for drawing is marked whole, with nothing
// measured. Otherwise the old area must be read before the change runs, since contentArea looks at
// the current result and preview; without it the old content would stay on screen where the new is
// smaller.
void ResultPaneView::contentWillChange(const std::function<void()>& change) {
  if (!window() || isHidden() || needsDisplay()) {
    change();
    setNeedsDisplay();
    return;
  }
  std::optional<platform::Rect> before = contentArea();
  change();
  std::optional<platform::Rect> after = contentArea();
  if (before) setNeedsDisplayInRect(*before);
  if (after) setNeedsDisplayInRect(*after);
}

// Needs a result: callers check for one first. A rebuild also empties the shaped layout, so draw
// shapes the new text. The reference holds until the next rebuild.
const ResultPaneView::FittedName& ResultPaneView::fittedName(const platform::Appearance& look) {
  double n = shape_.paneHeight() - 28;
  if (!fittedName_ || fittedName_->name != result_->entry.name || fittedName_->matched != result_->matched ||
      fittedName_->width != n || fittedName_->appearance != look.name()) {
    fittedName_ = FittedName{result_->entry.name, result_->matched, n, look.name(),
                             titleLayoutFor(look).fitAttributedTitle(result_->entry.name, result_->matched,
                                                                     TitleAlignment::centred, n),
                             nullptr, 0};
  }
  return *fittedName_;
}

// With a card and pane height of 179 the icon is 104 and its margin 10. A name 17 high makes a
// block of 5 + 84 + 17 = 106, so the icon starts at 27 and its artwork at 37. The name starts at
// 27 + 104 - 5 = 126 and ends at 143, leaving 37 above the block and 36 below.
ResultPaneView::Placement ResultPaneView::place(double nameHeight) const {
  platform::Rect box = bounds();
  double d = iconSide(shape_);
  double e = std::round(d * 0.09375);
  // The icon's artwork without its empty margin, half a margin and the name make one block,
  // centred in the card.
  double block = e / 2 + (d - 2 * e) + nameHeight;
  double iconY = std::round((box.height() - block) / 2 - e);
  platform::Rect square{std::round((box.width() - d) / 2), iconY, d, d};
  return {square, {14, iconY + d - e / 2, shape_.paneHeight() - 28, nameHeight}};
}

// Must choose its case and round the name's height as draw does, or the area marked would miss
// what is drawn. A picture without width or height counts as none, which also keeps draw from
// dividing by zero.
std::optional<platform::Rect> ResultPaneView::contentArea() {
  platform::Rect box = bounds();
  if (preview_ && preview_->size().width > 0 && preview_->size().height > 0) return box.insetBy(14, 14);
  if (!result_) return std::nullopt;
  auto appearance = effectiveAppearance();
  Placement placed = place(std::ceil(fittedName(*appearance).fitted.height));
  // A glyph may reach a little past the name's box.
  return placed.square.unionWith(placed.name).insetBy(-2, -2).intersection(box);
}

void ResultPaneView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  platform::Rect box = bounds();
  if (preview_ && preview_->size().width > 0 && preview_->size().height > 0) {
    clearRocket();
    // A file's own picture takes the card, fitted inside 14 points of margin.
    platform::Rect room = box.insetBy(14, 14);
    // The tighter side decides, and small pictures are enlarged too. In a room of 151 by 151, a
    // picture of 300 by 200 gets the factor 0.503 and is drawn 151 by 101.
    double factor = std::min(room.width() / preview_->size().width, room.height() / preview_->size().height);
    double w = std::round(preview_->size().width * factor);
    double h = std::round(preview_->size().height * factor);
    context.drawImage(*preview_, {std::round(room.midX() - w / 2), std::round(room.midY() - h / 2), w, h});
    return;
  }
  if (!result_) {
    clearRocket();
    return;
  }
  bool intro = result_->entry.opens.is<Opening::Intro>();
  if (!intro) clearRocket();
  const FittedName& name = fittedName(look);
  const MeasuredText& fitted = name.fitted;
  Placement placed = place(std::ceil(fitted.height));
  const platform::Rect& square = placed.square;
  if (intro) {
    // The strokes animate only if the rocket was not showing yet, so a redraw on the same row does
    // not start them over. clearRocket resets the flag, and the next intro row animates again.
    showRocket(square, look, !showsRocket_);
    showsRocket_ = true;
  } else if (icons) {
    DrawingEnvironment environment = DrawingEnvironment::of(*this);
    // Without an image the square stays empty and the name is still drawn.
    if (auto image = icons->icon(iconRequest(result_->entry, shape_), environment.appearance, environment.scale)) {
      context.drawImage(*image, square);
    }
  }
  // Shaped once per fitted name, and drawn from that shaping at every frame after: the layout
  // the fit measured (the row beside may have shaped it) where there is one, centred as a
  // centred layout would be.
  if (!fittedName_->layout) {
    auto measured = lastMeasuredTitle(fitted.text.string);
    // A layout wider than the box would spill past it, so the text is then shaped anew at the
    // box's width, cut at the tail. That layout centres itself, hence a centring of 0; the reused
    // one has to be shifted by its own offset.
    if (measured && measured->size().width <= placed.name.width()) {
      fittedName_->layout = std::move(measured);
      fittedName_->centring = fittedName_->layout->offsetToCentreIn(placed.name.width());
    } else {
      platform::TextLayoutOptions options;
      options.width = placed.name.width();
      options.truncation = platform::TextTruncation::tail;
      options.alignment = platform::TextAlignment::center;
      fittedName_->layout = std::make_shared<const platform::TextLayout>(fitted.text.string, options);
      fittedName_->centring = 0;
    }
  }
  fittedName_->layout->draw(context, {placed.name.minX() + fittedName_->centring, placed.name.minY()});
}

}  // namespace kivo
