/*
 * Keeps the list of status items and passes their changes to the host that shows them, a
 * SimulatedMenuBar unless setHost() brings another. A change travels from the button through
 * changed() to its item, then to the bar and on to the host. Colour is settled late: titles and
 * template images take the ink handed in when they are drawn, and inkOver() picks one that reads
 * well on a given bar. The bar shares ownership of each item until it is removed.
 */
#include "platform/ui/StatusBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SimulatedMenuBar.h"

namespace platform {

namespace {
// Room at each end of a variable-length item, and between its image and its title.
constexpr double imageTitleGap = 4;
}  // namespace

// The drawing handler wins over a stored image; an empty size, no source or a handler that answers
// false gives nothing. Only a template image takes templateColour, others come back as drawn.
std::optional<Image> StatusImage::render(double scale, Color templateColour) const {
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  auto drawn = BitmapContext::make(size, scale, Origin::bottomLeft);
  if (!drawn) return std::nullopt;
  Rect whole{0, 0, size.width, size.height};
  if (drawingHandler) {
    GraphicsContext& c = drawn->context();
    c.save();
    bool ok = drawingHandler(c);
    c.restore();
    if (!ok) return std::nullopt;
  } else if (image) {
    drawn->context().drawImage(*image, whole);
  } else {
    return std::nullopt;
  }
  auto pixels = drawn->makeImage();
  if (!pixels || !isTemplate) return pixels;
  // Only the shape counts: the bar's colour, let through where the drawing has ink.
  auto tinted = BitmapContext::make(size, scale, Origin::bottomLeft);
  if (!tinted) return std::nullopt;
  GraphicsContext& t = tinted->context();
  t.save();
  t.clipToMask(*pixels, whole);
  t.setFillColor(templateColour);
  t.fillRect(whole);
  t.restore();
  return tinted->makeImage();
}

void StatusBarButton::setImage(std::optional<StatusImage> image) {
  image_ = std::move(image);
  changed();
}

void StatusBarButton::setTitle(std::string title) {
  title_ = std::move(title);
  // titleIn() prefers the attributed title, so an old one left here would hide the new plain one.
  attributedTitle_.reset();
  changed();
}

void StatusBarButton::setAttributedTitle(AttributedString title) {
  // The plain string is kept too, for accessibilityLabel(), and has to be read before title is
  // moved from.
  title_ = title.string();
  attributedTitle_ = std::move(title);
  changed();
}

void StatusBarButton::setToolTip(std::optional<std::string> toolTip) {
  if (toolTip == View::toolTip()) return;
  View::setToolTip(std::move(toolTip));
  changed();
}

void StatusBarButton::changed() {
  setNeedsDisplay();
  item_->contentDidChange();
}

std::string StatusBarButton::accessibilityLabel() const {
  if (image_ && !image_->accessibilityDescription.empty()) return image_->accessibilityDescription;
  return title_;
}

namespace {
AttributedString titleIn(const StatusBarButton& button, Color ink) {
  // The bar draws every title in its own ink, in the font the title asks for.
  AttributedString out;
  if (auto& styled = button.attributedTitle()) {
    for (const auto& run : styled->runs()) {
      TextAttributes a = run.attributes;
      a.color = ink;
      out.append(styled->string().substr(run.start, run.length), a);
    }
  } else if (!button.title().empty()) {
    out.append(button.title(), {Font::system(13), ink, 0});
  }
  return out;
}
}  // namespace

// An image 16 wide and a title of 40 make 16 + 4 + 40 = 60, plus the padding at both ends. The
// black is arbitrary, as ink has no bearing on width.
double StatusBarButton::contentWidth(double) const {
  double width = 0;
  if (image_) width += image_->size.width;
  AttributedString title = titleIn(*this, Color::black());
  if (!title.empty()) width += (image_ ? imageTitleGap : 0) + TextLayout::measure(title).width;
  return width + 2 * StatusBar::endPadding;
}

void StatusBarButton::drawContent(GraphicsContext& c, Rect rect, Color ink) const {
  AttributedString title = titleIn(*this, ink);
  // Leaves out the end padding, as centring supplies the room: 60 in an item of 100 starts 20 in.
  // Content wider than the item starts at its left edge.
  double contentWidth = (image_ ? image_->size.width : 0) +
                        (title.empty() ? 0 : (image_ ? imageTitleGap : 0) + TextLayout::measure(title).width);
  // Centred in the item: a square item's image sits in its middle.
  double x = rect.minX() + std::max(0.0, (rect.width() - contentWidth) / 2);
  if (image_) {
    Rect at{x, rect.minY() + (rect.height() - image_->size.height) / 2, image_->size.width, image_->size.height};
    if (auto pixels = image_->render(c.scale(), ink)) c.drawImage(*pixels, at);
    // Moves on even when the image fails to render, so the title keeps its place.
    x += image_->size.width + imageTitleGap;
  }
  if (!title.empty()) {
    TextLayout layout(title);
    double y = rect.minY() + (rect.height() - layout.size().height) / 2;
    layout.draw(c, {x, y});
  }
}

void StatusBarButton::drawContentOutlined(GraphicsContext& c, Rect rect) const {
  // The outline is the content drawn dark a point off in each of eight directions, under the
  // light content itself.
  Color outline = Color::rgb255(0, 0, 0, 0.8);
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      drawContent(c, {rect.minX() + dx, rect.minY() + dy, rect.width(), rect.height()}, outline);
    }
  }
  drawContent(c, rect, StatusBar::ink(true));
}

StatusItem::StatusItem(StatusBar& bar, double length, bool withButton) : bar_(&bar), length_(length) {
  if (withButton) button_ = std::make_shared<StatusBarButton>(*this);
}

StatusItem::~StatusItem() = default;

void StatusItem::setLength(double length) {
  if (length == length_) return;
  length_ = length;
  contentDidChange();
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
  menu_ = std::move(menu);
  contentDidChange();
}

void StatusItem::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  contentDidChange();
}

// A menu takes precedence: the button's action isn't sent, and true tells the host to open the
// menu.
bool StatusItem::click() {
  if (menu_) return true;
  if (button_) button_->performClick();
  return false;
}

void StatusItem::contentDidChange() {
  if (bar_) bar_->itemDidChange(*this);
}

StatusBar::StatusBar() : host_(std::make_shared<SimulatedMenuBar>()) {}

StatusBar& StatusBar::system() {
  static StatusBar bar;
  return bar;
}

void StatusBar::resetForTesting() {
  auto& bar = system();
  for (auto& item : bar.items_) item->detachFromBar();
  bar.items_.clear();
  bar.host_ = std::make_shared<SimulatedMenuBar>();
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) {
  // The button is settled here: an item made while the host is unavailable has none, and setHost()
  // adds none later.
  auto item = std::make_shared<StatusItem>(*this, length, host_->isAvailable());
  items_.push_back(item);
  host_->itemAdded(*item);
  return item;
}

void StatusBar::removeStatusItem(StatusItem& item) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == &item; });
  if (it == items_.end()) return;
  auto keep = *it;  // alive until the host has let go of it
  items_.erase(it);
  host_->itemRemoved(item);
  item.detachFromBar();
}

void StatusBar::setHost(std::shared_ptr<StatusBarHost> host) {
  if (!host) host = std::make_shared<SimulatedMenuBar>();
  // The old host lets go of the items before the swap, and the new one gets them in the order they
  // were made, which SimulatedMenuBar turns into their places.
  for (auto& item : items_) host_->itemRemoved(*item);
  host_ = std::move(host);
  for (auto& item : items_) host_->itemAdded(*item);
}

void StatusBar::itemDidChange(StatusItem& item) { host_->itemChanged(item); }

Color StatusBar::ink(bool darkBar) {
  return darkBar ? Color::rgb255(255, 255, 255) : Color::rgb255(0, 0, 0, 0.85);
}

namespace {
double relativeLuminance(Color colour) {
  // Undoes the sRGB curve, as the weights below hold for linear light: black comes to 0, white to
  // 1. Alpha is left out, so a translucent colour has to be blended by the caller.
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}
// Runs from 1 for equal luminances to 1.05 / 0.05 = 21 for black and white, in either order.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
}  // namespace

Color StatusBar::inkOver(Color barColour, bool desktopIsDark) {
  double bar = relativeLuminance(barColour);
  double light = contrast(bar, relativeLuminance(ink(true)));
  // The dark ink is a little translucent: over the bar it shows as this grey.
  Color dark = ink(false);
  // Over a white bar this is 0.15 * 1 + 0.85 * 0 = 0.15, so darkContrast is 1.05 / 0.2 = 5.25
  // while light is 1, and the dark ink wins.
  double shown = (1 - dark.alpha) * bar + dark.alpha * relativeLuminance(dark);
  double darkContrast = contrast(bar, shown);
  // Text and glyphs read from a contrast of 3:1 on.
  constexpr double readable = 3;
  // At a bar luminance of 0.25 both pass, with 3.5 for light and about 3.4 for dark, so the
  // desktop's appearance decides.
  if (light >= readable && darkContrast >= readable) return ink(desktopIsDark);
  return ink(light > darkContrast);
}

void StatusBar::desktopAppearanceDidChange() {
  // Walks a copy, so a host that adds or removes items in answer doesn't upset the loop.
  // SimulatedMenuBar counts this as one more change of each item, though its content is the same.
  auto items = items_;
  for (auto& item : items) host_->itemChanged(*item);
}

}  // namespace platform
