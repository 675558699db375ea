#include "Kivo/panel/PanelContentView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "shared/GrainTexture.h"
#include "shared/PanelColors.h"
#include "shared/PanelFonts.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

PanelContentView::PanelContentView(std::shared_ptr<platform::TextField> field) : field_(std::move(field)) {
  setIdentifier("panelContent");
  results_->setShape(shape_);
  resultPane_->setShape(shape_);
  emojiGrid_->setShape(shape_);
  clipColumn_->setShape(shape_);
  setWantsLayer(true);
  auto* own = layer();
  own->setCornerRadius(22);
  own->setCornerCurve(platform::CornerCurve::continuous);
  own->setMasksToBounds(true);
  own->setBorderWidth(1);
  // Everything on the card keeps to its top but the bottom edge's border and rounded corners: a
  // card that grows or shrinks draws again only those (a continuous curve starts about one and a
  // half radii from the edge) and what it gains or loses.
  setHeightChangeRedraw(HeightChangeRedraw{.edge = 2, .corners = 2 * 22});
  // Back to front: the grain, the search pane, then the caret and the views.
  own->addSublayer(grainLayer_);
  searchPaneLayer_->setCornerRadius(16);
  searchPaneLayer_->setCornerCurve(platform::CornerCurve::continuous);
  searchPaneLayer_->setBorderWidth(2);
  searchPaneLayer_->setImplicitAnimationsEnabled(false);
  grainLayer_->setImplicitAnimationsEnabled(false);
  own->addSublayer(searchPaneLayer_);
  addSubview(caret_);
  // The field moves as one layer when the pane changes.
  field_->setWantsLayer(true);
  addSubview(field_);
  addSubview(resultPane_);
  addSubview(results_);
  addSubview(emojiGrid_);
  addSubview(clipColumn_);
  caret_->setFrame({0, 0, 4, 44});
  showFormParts();
  performInEffectiveAppearance(*this, [this] { applyColors(); });
}

void PanelContentView::showFormParts() {
  bool emoji = shape_.form == PanelShape::Form::emoji;
  emojiGrid_->setHidden(!emoji);
  results_->setHidden(emoji && !listsOverEmojiGrid_);
}

void PanelContentView::setListsOverEmojiGrid(bool over) {
  if (over == listsOverEmojiGrid_) return;
  listsOverEmojiGrid_ = over;
  showFormParts();
  setNeedsDisplay();
}

PanelContentView::PaneFrames PanelContentView::paneFrames() const {
  double b = bounds().width();
  double pane = shape_.paneHeight();
  double width = b - 28;
  if (shape_.showsCard()) width -= 11 + pane;
  double height = shape_.form == PanelShape::Form::launcher ? pane : 72;
  platform::Rect search{14, 14, width, height};
  return {search, {search.maxX() + 11, 14, pane, pane}};
}

void PanelContentView::layout() {
  View::layout();
  auto frames = paneFrames();
  searchPaneLayer_->setFrame(frames.searchPane);
  resultPane_->setFrame(frames.resultCard);
  auto metrics = PanelFonts::searchField().metrics();
  double f = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
  field_->setFrame({frames.searchPane.minX() + 14, std::round(frames.searchPane.midY() - f / 2),
                    frames.searchPane.width() - 28, f});
  double h = shape_.headerHeight();
  double listWidth = shape_.form == PanelShape::Form::clipboard ? shape_.columnSplit() : bounds().width();
  results_->setFrame({0, h, listWidth, std::max(0.0, bounds().height() - h)});
  emojiGrid_->setFrame({0, h, bounds().width(), std::max(0.0, bounds().height() - h)});
  double split = shape_.columnSplit();
  clipColumn_->setFrame({split, h, std::max(0.0, bounds().width() - split - 14), std::max(0.0, bounds().height() - h - 14)});
  updateCaret();
}

void PanelContentView::applyColors() {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  auto* own = layer();
  own->setBackgroundColor(PanelColors::in(PanelColors::panelBackground(), look));
  own->setBorderColor(PanelColors::in(PanelColors::panelBorder(), look));
  searchPaneLayer_->setBackgroundColor(PanelColors::in(PanelColors::searchPaneFill(), look));
  searchPaneLayer_->setBorderColor(PanelColors::in(PanelColors::searchPaneBorder(), look));
  caret_->setNeedsDisplay();
  updateGrain();
}

void PanelContentView::viewDidChangeEffectiveAppearance() {
  performInEffectiveAppearance(*this, [this] { applyColors(); });
  setNeedsDisplay();
}

void PanelContentView::viewDidChangeBackingProperties() {
  performInEffectiveAppearance(*this, [this] { updateGrain(); });
  setNeedsDisplay();
}

void PanelContentView::viewDidMoveToWindow() {
  View::viewDidMoveToWindow();
  // The grain made before the view had a window is at a guessed scale; a window of another
  // scale would shrink or stretch that bitmap on every frame it draws.
  if (window()) performInEffectiveAppearance(*this, [this] { updateGrain(); });
}

void PanelContentView::updateGrain() {
  DrawingEnvironment environment = DrawingEnvironment::of(*this);
  // The emoji form keeps the launcher form's grain, so switching between them draws nothing.
  platform::Size size = shape_.size();
  if (shape_.form == PanelShape::Form::emoji) {
    size.height = 9 * shape_.rowHeight() + shape_.paneHeight() + 25 + 32;
  }
  grainLayer_->setFrame({0, 0, size.width, size.height});
  int percent = shape_.layout.grain.percent;
  // Grain over a flat fill repeats with the noise, so one tile of it, repeated by the layer's fill
  // in device space, draws the whole panel: a picture of the panel's size held megabytes for
  // nothing. The tile depends on neither the panel's size nor its form.
  RenderKey key{percent, {}, environment};
  if (!needsDrawing(grainKey_, key, grainLayer_->model().backgroundColor.has_value())) return;
  if (percent == 0) {
    grainLayer_->setBackgroundColor(std::nullopt);
    return;
  }
  double side = GrainTexture::tileSide(environment.scale);
  auto bitmap = makeBitmapContext(environment.colorSpace.cg, side, side, environment.scale);
  if (!bitmap) {
    grainLayer_->setBackgroundColor(std::nullopt);
    return;
  }
  platform::AppearanceRef appearance = platform::Appearance::named(environment.appearance);
  bool dark = appearance && isDark(*appearance);
  platform::GraphicsContext& context = bitmap->context();
  context.setFillColor(PanelColors::panelBackground().resolved(appearance ? *appearance : *effectiveAppearance()));
  context.fillRect({0, 0, side, side});
  double alpha = GrainTexture::grainAlpha(percent, dark);
  std::optional<platform::Image> noise;
  if (alpha > 0) noise = GrainTexture::makeGrainNoiseImage();
  if (noise) {
    context.save();
    context.setBlendMode(platform::BlendMode::softLight);
    context.setAlpha(alpha);
    context.setFillColor(platform::Color::withPattern(noise->withSize(platform::Size{side, side})));
    for (int pass = 0; pass < GrainTexture::grainPasses(percent, dark); ++pass) context.fillRect({0, 0, side, side});
    context.restore();
  }
  auto tile = bitmap->makeImage();
  // The panel's colour is opaque and so is the tile: known as such, it is copied over what lies
  // below instead of blended with it, and what it covers need not be drawn at all.
  if (auto opaque = tile ? tile->opaqueCopy() : std::nullopt) tile = std::move(opaque);
  grainLayer_->setBackgroundColor(tile ? std::optional(platform::Color::withPattern(tile->withSize(platform::Size{side, side})))
                                       : std::nullopt);
  if (tile) grainKey_ = key;
}

void PanelContentView::applyShape(const PanelShape& shape) {
  PanelShape old = shape_;
  shape_ = shape;
  if (old == shape) return;
  results_->setShape(shape);
  resultPane_->setShape(shape);
  emojiGrid_->setShape(shape);
  clipColumn_->setShape(shape);
  showFormParts();
  if (old.layout.paneHeight != shape.layout.paneHeight || old.form != shape.form || old.showsCard() != shape.showsCard()) {
    setNeedsLayout();
  }
  performInEffectiveAppearance(*this, [this] { updateGrain(); });
  setNeedsDisplay();
}

GlideLayers PanelContentView::glideLayers() const {
  GlideLayers layers{{searchPaneLayer_.get(), this}};
  addOwnLayer(layers, *caret_);
  addOwnLayer(layers, *field_);
  for (const GlideLayers& part : {results_->glideLayers(), resultPane_->glideLayers(), clipColumn_->glideLayers(),
                                  emojiGrid_->glideLayers()}) {
    layers.insert(layers.end(), part.begin(), part.end());
  }
  return layers;
}

double PanelContentView::fittingHeight() const {
  if (shape_.form != PanelShape::Form::launcher) return shape_.size().height;
  int n = static_cast<int>(results_->rows().size());
  double pane = shape_.paneHeight();
  if (n > 0) return std::min(n, ResultsView::visibleRowLimit) * shape_.rowHeight() + 32 + pane + 14 + 11;
  return 14 + pane + 14;
}

double PanelContentView::caretX() const {
  auto* editor = field_->currentEditor();
  // An empty field shows the caret in the middle of the pane, where its first letter will go.
  if (field_->stringValue().empty() || !editor || !window()) return paneFrames().searchPane.midX();
  editor->layoutSubtreeIfNeeded();
  platform::Rect caret = convertRectFromView(editor->caretRect(), editor);
  return caret.minX();
}

void PanelContentView::updateCaret() {
  std::size_t length = 0;
  if (auto* editor = field_->currentEditor()) length = editor->selectedRange().length;
  caret_->setHidden(length > 0);
  if (length > 0) {
    caret_->stopBlink();
    return;
  }
  platform::Size size = caret_->frame().size;
  double midY = paneFrames().searchPane.midY();
  caret_->setFrame({std::round(caretX() - size.width / 2), midY - size.height / 2, size.width, size.height});
}

}  // namespace kivo
