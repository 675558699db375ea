/*
 * Draws the tour's stickers, buttons and arrows by hand and sets up the panels that float them. A
 * sticker's card and texts are painted under one rotation, while its buttons are real subviews
 * with upright frames: `layout` moves their centres by the same tilt and each button rotates its
 * own face, so everything seems to lie on one tilted card. `stickerSize` measures the text with
 * the fonts and widths that `StickerView::draw` uses, so the two must change together. Coordinates
 * grow upwards throughout.
 */
#include "KivoSettings/intro/IntroTour.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Layer.h"

namespace kivo {

namespace TourInk {

platform::Color ink() { return platform::Color::rgb255(26, 26, 26); }
platform::Color paper() { return platform::Color::rgb255(250, 199, 117); }
platform::Color bodyInk() { return platform::Color::rgb255(65, 36, 2); }
platform::Color counterInk() { return platform::Color::rgb255(99, 56, 6); }
platform::Color buttonFace() { return platform::Color::rgb255(255, 253, 245); }
platform::Color pressedButtonFace() { return platform::Color::rgb255(244, 226, 184); }
platform::Color arrowFill() { return platform::Color::rgb255(240, 153, 123); }

// The first face that is found wins; the system font is the last resort, so a font is returned
// even when none of the names is installed.
platform::Font handLettered(double size) {
  // Comic Neue is the hand-lettered face Debian has, after the two the stickers were drawn for.
  for (std::string_view name : {"ComicSansMS", "ChalkboardSE-Regular", "ComicNeue-Regular"}) {
    if (auto font = lookUpFont(name, size)) return *font;
  }
  return platform::Font::system(size);
}

// The four fonts are looked up once and kept, so measuring and drawing use the same face.
const platform::Font& titleFont() {
  static const platform::Font font = handLettered(18);
  return font;
}
const platform::Font& bodyFont() {
  static const platform::Font font = handLettered(13);
  return font;
}
const platform::Font& counterFont() {
  static const platform::Font font = handLettered(12);
  return font;
}
const platform::Font& buttonFont() {
  static const platform::Font font = handLettered(13);
  return font;
}

namespace {
platform::TextLayout wrapped(std::string_view text, const platform::Font& font, platform::Color color, double width) {
  platform::TextLayoutOptions options;
  options.width = width;
  options.wraps = true;
  return platform::TextLayout(platform::AttributedString(std::string(text), platform::TextAttributes{font, color}),
                              options);
}
}  // namespace

double measuredHeight(std::string_view text, const platform::Font& font, double width) {
  // The colour has no bearing on the height; `ink()` merely completes the text attributes.
  return wrapped(text, font, ink(), width).size().height;
}

// Gives the card's size without the 16-point margin that `StickerView` keeps around it. A title
// 20.3 high gives 21 + 32 = 53, a body of 34 adds 40, and a forward button adds 36, for 129. Only
// the forward title reserves the bottom row that the back button and counter share.
platform::Size stickerSize(const TourSticker& s) {
  double h = 32;
  // The title is 28 narrower beside the exit button: 24 for the button and 4 for a gap.
  if (!s.title.empty()) h = std::ceil(measuredHeight(s.title, titleFont(), s.showsExit ? 188 : 216)) + 16 + 16;
  if (!s.body.empty()) h += std::ceil(measuredHeight(s.body, bodyFont(), 216)) + 6;
  if (s.forward) h += 36;
  return {cardWidth, std::ceil(h)};
}

}  // namespace TourInk

namespace {

using platform::Point;
using platform::Rect;

// Turns a point about a centre by the sticker's tilt (y grows upwards, so negative is clockwise).
Point tilted(Point p, Point centre) {
  double s = std::sin(TourInk::tiltRadians), c = std::cos(TourInk::tiltRadians);
  double x = p.x - centre.x, y = p.y - centre.y;
  // The usual rotation about a centre: a positive quarter turn would take the point right of the
  // centre to the one above it.
  return {centre.x + x * c - y * s, centre.y + x * s + y * c};
}

Rect around(Point centre, double width, double height) {
  // Three extra points on each side leave room for the tilted corners; the buttons' `draw` methods
  // inset by the same 3 to recover the plain size.
  return Rect{centre.x - width / 2, centre.y - height / 2, width, height}.insetBy(-3, -3);
}

double lineHeight(const platform::Font& font, bool withLeading) {
  auto m = font.metrics();
  // Rounded up to whole points. The exit button's place counts the leading, the counter's does
  // not.
  return std::ceil(m.ascent + m.descent + (withLeading ? m.leading : 0));
}

}  // namespace

TourButton::TourButton(std::string title) : platform::Button(std::move(title)) {
  setFocusRingType(FocusRingType::none);
}

void TourButton::draw(platform::GraphicsContext& c, const Rect&) {
  Rect r = bounds().insetBy(3, 3);
  c.save();
  // Moving to the centre, rotating and moving back turns the face about its own middle, so the
  // frame placed by `StickerView::layout` stays centred on it.
  c.translate(r.midX(), r.midY());
  c.rotate(TourInk::tiltRadians);
  c.translate(-r.midX(), -r.midY());
  // A pressed button sinks by one point, its face and title together.
  double shift = isHighlighted() ? -1 : 0;
  // Half the 2.5 line width, which keeps the border's outer edge on `r`.
  Rect face = Rect{r.minX(), r.minY() + shift, r.width(), r.height()}.insetBy(1.25, 1.25);
  auto shape = platform::Path::roundedRect(face, 6);
  c.setFillColor(isHighlighted() ? TourInk::pressedButtonFace() : TourInk::buttonFace());
  c.fill(shape);
  c.setStrokeColor(TourInk::ink());
  c.setLineWidth(2.5);
  c.stroke(shape);
  platform::TextLayout text(platform::AttributedString(title(), platform::TextAttributes{TourInk::buttonFont(), TourInk::ink()}));
  auto size = text.size();
  text.draw(c, {r.midX() - size.width / 2, r.midY() + shift - size.height / 2});
  c.restore();
}

void TourExitButton::draw(platform::GraphicsContext& c, const Rect&) {
  Rect r = bounds().insetBy(3, 3);
  Point centre{r.midX(), r.midY() + (isHighlighted() ? -1 : 0)};
  c.save();
  c.translate(centre.x, centre.y);
  c.rotate(TourInk::tiltRadians);
  // The origin is now the button's centre, so the cross is drawn symmetrically about it.
  platform::Path cross;
  cross.moveTo({-6, -6});
  cross.lineTo({6, 6});
  cross.moveTo({-6, 6});
  cross.lineTo({6, -6});
  c.setStrokeColor(TourInk::ink());
  c.setLineWidth(3);
  c.setLineCap(platform::LineCap::round);
  c.stroke(cross);
  c.restore();
}

StickerView::StickerView()
    : back_(std::make_shared<TourButton>(std::string(Intro::backTitle))),
      forward_(std::make_shared<TourButton>(std::string(Intro::skipTitle))),
      exit_(std::make_shared<TourExitButton>(std::string(Intro::exitTitle))) {
  addSubview(back_);
  addSubview(forward_);
  addSubview(exit_);
  // The buttons stay hidden until `setContent` brings a sticker that has them.
  back_->setHidden(true);
  forward_->setHidden(true);
  exit_->setHidden(true);
}

void StickerView::setContent(const TourSticker& sticker) {
  // An unchanged sticker costs no new layout or drawing.
  if (sticker == content_) return;
  content_ = sticker;
  back_->setHidden(!sticker.back);
  if (sticker.back) back_->setTitle(*sticker.back);
  forward_->setHidden(!sticker.forward);
  if (sticker.forward) forward_->setTitle(*sticker.forward);
  exit_->setHidden(!sticker.showsExit);
  // Button widths follow their titles, so new content needs a layout as well as a redraw.
  setNeedsLayout();
  setNeedsDisplay();
}

void StickerView::layout() {
  View::layout();
  // The margins alone take 32 points on each axis; at or below that there is no card to fill.
  if (bounds().width() <= 32 || bounds().height() <= 32) return;
  Rect card = bounds().insetBy(16, 16);
  Point centre{card.midX(), card.midY()};
  double rowBottom = card.minY() + 16;
  double cursor = card.maxX() - 16;
  // Buttons are placed from the right, forward first, so back stands to its left, or takes its
  // place when forward is hidden. A title 50.2 wide gives a width of 51 + 20 = 71; one of 30 is
  // raised to 64. The next button ends 8 points further left.
  for (auto* button : {forward_.get(), back_.get()}) {
    if (button->isHidden()) continue;
    double textWidth = platform::TextLayout::measure(platform::AttributedString(
                                                         button->title(), platform::TextAttributes{TourInk::buttonFont()}))
                           .width;
    double w = std::max(std::ceil(textWidth) + 20, 64.0);
    cursor -= w;
    Rect plain{cursor, rowBottom, w, 24};
    // The row is laid out as if the card were upright; only then is each centre turned about the
    // card's centre, as `draw` turns the card.
    button->setFrame(around(tilted({plain.midX(), plain.midY()}, centre), w, 24));
    cursor -= 8;
  }
  if (!exit_->isHidden()) {
    double l = lineHeight(TourInk::titleFont(), true);
    // Centres the exit button on the title's first line: with a line height of 22 both have their
    // middle 27 below the card's top.
    Rect plain{card.maxX() - 16 - 24, card.maxY() - 16 - (l + 24) / 2, 24, 24};
    exit_->setFrame(around(tilted({plain.midX(), plain.midY()}, centre), 24, 24));
  }
}

void StickerView::draw(platform::GraphicsContext& c, const Rect&) {
  if (bounds().width() <= 32 || bounds().height() <= 32) return;
  Rect card = bounds().insetBy(16, 16);
  c.save();
  // From here to `restore` everything is given in the upright card's coordinates and tilted as
  // one.
  c.translate(card.midX(), card.midY());
  c.rotate(TourInk::tiltRadians);
  c.translate(-card.midX(), -card.midY());
  c.setFillColor(TourInk::ink());
  // The hard shadow is the same shape, 6 to the right and 6 down, and must be filled before the
  // card covers it.
  c.fill(platform::Path::roundedRect({card.minX() + 6, card.minY() - 6, card.width(), card.height()}, 10));
  auto shape = platform::Path::roundedRect(card, 10);
  c.setFillColor(TourInk::paper());
  c.fill(shape);
  c.setStrokeColor(TourInk::ink());
  c.setLineWidth(3);
  c.stroke(shape);
  Rect text = card.insetBy(16, 16);
  double titleWidth = content_.showsExit ? 188 : 216;
  double t = 0;
  if (!content_.title.empty()) {
    platform::TextLayoutOptions options;
    options.width = titleWidth;
    options.wraps = true;
    platform::TextLayout title(
        platform::AttributedString(content_.title, platform::TextAttributes{TourInk::titleFont(), TourInk::ink()}),
        options);
    // The rounded height matches `stickerSize`, and the draw point is the text's lower edge, hence
    // the subtraction from the top.
    t = std::ceil(title.size().height);
    title.draw(c, {text.minX(), text.maxY() - t});
  }
  if (!content_.body.empty()) {
    platform::TextLayoutOptions options;
    options.width = 216;
    options.wraps = true;
    platform::TextLayout body(
        platform::AttributedString(content_.body, platform::TextAttributes{TourInk::bodyFont(), TourInk::bodyInk()}),
        options);
    double b = std::ceil(body.size().height);
    // The 6-point gap stays even without a title, when `t` is 0, just as `stickerSize` counts it.
    body.draw(c, {text.minX(), text.maxY() - t - 6 - b});
  }
  if (content_.counter) {
    double h = lineHeight(TourInk::counterFont(), false);
    platform::TextLayout counter(
        platform::AttributedString(*content_.counter, platform::TextAttributes{TourInk::counterFont(), TourInk::counterInk()}));
    counter.draw(c, {text.minX(), text.minY() + (24 - h) / 2});
  }
  c.restore();
}

TourArrowView::TourArrowView(platform::Rect frame)
    : platform::View(frame), body_(platform::Layer::make()), shadowShape_(platform::ShapeLayer::make()),
      fill_(platform::ShapeLayer::make()) {
  setWantsLayer(true);
  for (auto* l : {body_.get(), static_cast<platform::Layer*>(shadowShape_.get()), static_cast<platform::Layer*>(fill_.get())})
    l->setImplicitAnimationsEnabled(false);
  shadowShape_->setFillColor(TourInk::ink());
  fill_->setFillColor(TourInk::arrowFill());
  fill_->setStrokeColor(TourInk::ink());
  fill_->setLineWidth(3);
  fill_->setLineJoin(platform::LineJoin::round);
  // Both shapes hang from `body_`, so they move as one; the shadow goes in first to lie beneath
  // the fill.
  body_->addSublayer(shadowShape_);
  body_->addSublayer(fill_);
  layer()->addSublayer(body_);
}

platform::Path TourArrowView::outline(TourArrowDirection direction, double l, double h) {
  // The arrow is described once, pointing right: a head 30 long over the full thickness and a
  // shaft 16 thick. Hence `l` should exceed 30 and `h` 16. The other directions mirror or swap the
  // coordinates: with l = 100 and h = 40 the tip (100, 20) becomes (0, 20) for left, (20, 0) for
  // down and (20, 100) for up.
  const Point right[] = {{l, h / 2},         {l - 30, h},     {l - 30, h / 2 + 8}, {0, h / 2 + 8},
                         {0, h / 2 - 8},    {l - 30, h / 2 - 8}, {l - 30, 0}};
  platform::Path p;
  bool first = true;
  for (Point q : right) {
    Point m = q;
    switch (direction) {
      case TourArrowDirection::right: break;
      case TourArrowDirection::left: m = {l - q.x, q.y}; break;
      case TourArrowDirection::down: m = {q.y, l - q.x}; break;
      case TourArrowDirection::up: m = {q.y, q.x}; break;
    }
    if (first) {
      p.moveTo(m);
      first = false;
    } else {
      p.lineTo(m);
    }
  }
  p.close();
  return p;
}

void TourArrowView::layout() {
  View::layout();
  if (bounds().width() <= 16 || bounds().height() <= 16) return;
  Rect r = bounds().insetBy(8, 8);
  bool vertical = pointing == TourArrowDirection::down || pointing == TourArrowDirection::up;
  // Length runs along the pointing direction, so the view's width and height trade roles for a
  // vertical arrow.
  double length = vertical ? r.height() : r.width();
  double thickness = vertical ? r.width() : r.height();
  auto path = outline(pointing, length, thickness);
  Point tip;
  switch (pointing) {
    case TourArrowDirection::right: tip = {r.maxX(), r.midY()}; break;
    case TourArrowDirection::left: tip = {r.minX(), r.midY()}; break;
    case TourArrowDirection::down: tip = {r.midX(), r.minY()}; break;
    case TourArrowDirection::up: tip = {r.midX(), r.maxY()}; break;
  }
  body_->setBounds({0, 0, r.width(), r.height()});
  // The anchor is the tip as a fraction of the bounds, (1, 0.5) when pointing right, so a
  // transform of `body_` would pivot on the tip. The position set next must be the same tip, or
  // the arrow would shift. The divisor is kept at 1 or more.
  body_->setAnchorPoint({(tip.x - r.minX()) / std::max(1.0, r.width()), (tip.y - r.minY()) / std::max(1.0, r.height())});
  body_->setPosition(tip);
  fill_->setFrame(body_->bounds());
  fill_->setPath(path);
  Rect shadow = body_->bounds();
  // The shadow reuses the path, 5 to the right and 4 down.
  shadowShape_->setFrame({shadow.minX() + 5, shadow.minY() - 4, shadow.width(), shadow.height()});
  shadowShape_->setPath(path);
}

void configureFloatingPanel(platform::Window& panel) {
  using namespace platform;
  panel.setLevel(102);
  panel.setCollectionBehavior(WindowCollection::canJoinAllSpaces | WindowCollection::stationary |
                              WindowCollection::ignoresCycle | WindowCollection::fullScreenAuxiliary);
  panel.setHidesOnDeactivate(false);
  // The window is see-through around the tilted drawing, and its own shadow is off because the
  // sticker and arrow paint theirs.
  panel.setOpaque(false);
  panel.setHasShadow(false);
  // Closing leaves the object alive, so its lifetime stays with whoever owns it.
  panel.setReleasedWhenClosed(false);
}

TourPanel::TourPanel() : platform::Panel({}, platform::WindowStyle::nonactivatingPanel) {
  configureFloatingPanel(*this);
  setFloatingPanel(true);
  // Set again after `setFloatingPanel`, so that 102 stands whatever level that call chooses.
  setLevel(102);
  setTitle("Intro Tour");
}

TourArrowPanel::TourArrowPanel()
    : platform::Panel({}, platform::WindowStyle::nonactivatingPanel), arrowView_(std::make_shared<TourArrowView>()) {
  configureFloatingPanel(*this);
  setFloatingPanel(true);
  setLevel(102);
  // The arrow is only a pointer: clicks on it pass through to what lies beneath.
  setIgnoresMouseEvents(true);
  setContentView(arrowView_);
}

}  // namespace kivo
