/*
 * Draws the selected clip's preview in a rounded box, with right-aligned detail fields beneath it.
 * The show methods store a new value, count a revision and ask for a redraw; draw then lays
 * everything out from the stored values and the current bounds. The details block has a fixed
 * height, and the box takes what is left above it. A shape other than the clipboard form hides the
 * view and clears both values.
 */
#include "Kivo/panel/ClipColumnView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/PanelColors.h"
#include "Kivo/panel/ResultsView.h"
#include "shared/RenderKey.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

namespace kivo {

using platform::AttributedString;
using platform::Font;
using platform::Rect;
using platform::TextLayout;
using platform::TextLayoutOptions;

namespace {

constexpr double bodySize = 13;

struct Field {
  const char* label;
  std::vector<std::string> lines;
};

// The label widths, measured once for the process.
double labelWidth(const char* label) {
  static const std::map<std::string, double> widths = [] {
    std::map<std::string, double> out;
    for (const char* name : {"Source", "Copied", "Type", "Size"}) {
      out[name] = std::ceil(TextLayout::measure(AttributedString(name, {Font::system(bodySize), platform::Color::black()})).width);
    }
    return out;
  }();
  // at() throws for a label outside the measured names, so a new row in draw needs its label added
  // to that list too.
  return widths.at(label);
}

}  // namespace

ClipColumnView::ClipColumnView() {
  setIdentifier("clipColumn");
  setWantsLayer(true);
  setHidden(true);
}

double ClipColumnView::lineHeight() {
  // Rounded up, so the rows and the details height built from it stay on whole points.
  static const double height = std::ceil(Font::system(bodySize).metrics().lineHeight());
  return height;
}

void ClipColumnView::setShape(const PanelShape& shape) {
  shape_ = shape;
  bool hides = shape.form != PanelShape::Form::clipboard;
  // isHidden still tells the old state here, so the values are dropped once on the way out and not
  // again for each later shape that hides.
  if (hides && !isHidden()) dropRenderings();
  setHidden(hides);
  setNeedsDisplay();
}

std::vector<ClipColumnView::PreviewLine> ClipColumnView::previewLines(const std::string& text, double width,
                                                                       double height) {
  std::vector<PreviewLine> out;
  if (width <= 0 || height <= 0) return out;
  TextLayoutOptions options;
  options.width = width;
  options.wraps = true;
  TextLayout layout(AttributedString(text, {Font::system(bodySize), platform::Color::black()}), options);
  auto lines = layout.lines();
  std::size_t fits = 0;
  while (fits < lines.size() && lines[fits].top + lines[fits].height <= height) ++fits;
  for (std::size_t i = 0; i < fits; ++i) {
    out.push_back({text.substr(lines[i].start, lines[i].length), lines[i].top});
  }
  // The check for zero also protects out.back() below, which needs at least one line.
  if (fits == 0 || fits == lines.size()) return out;
  // More follows: the last line that fits says so. Drawn cut at the box's width, so a line
  // with no room left gives up its last characters to the ellipsis.
  std::string& last = out.back().text;
  while (!last.empty() && (last.back() == ' ' || last.back() == '\n' || last.back() == '\t')) last.pop_back();
  last += "\u2026";
  return out;
}

void ClipColumnView::showPreview(std::optional<Preview> preview) {
  // Pictures compare by clip and pixel size, not by their bitmap, so a new bitmap with the same
  // two values is not taken over.
  if (preview == preview_) return;
  preview_ = std::move(preview);
  ++previewRevision_;
  setNeedsDisplay();
}

void ClipColumnView::showDetails(std::optional<ClipDetails> details) {
  if (details == details_) return;
  details_ = std::move(details);
  ++detailsRevision_;
  setNeedsDisplay();
}

void ClipColumnView::dropRenderings() {
  // The revisions stay as they are. Showing the same clip afterwards counts as a change, because
  // it no longer equals the emptied value.
  preview_.reset();
  details_.reset();
  setNeedsDisplay();
}

Rect ClipColumnView::boxFrame() const {
  // With a line height of 16 the details take 6 * 16 + 18 = 114, so a view 400 high leaves 400 -
  // 125 = 275 for the box. A view too short for the details gets a box of height zero, which draw
  // skips.
  return {0, 0, bounds().width(), std::max(0.0, bounds().height() - (detailsHeight() + 11))};
}

Rect ClipColumnView::fieldsFrame() const {
  return {14, boxFrame().height() + 11, bounds().width() - 28, detailsHeight()};
}

void ClipColumnView::draw(platform::GraphicsContext& context, const Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  Rect box = boxFrame();
  if (details_ && box.height() > 0) {
    context.setStrokeColor(PanelColors::resultPaneBorder().resolved(look));
    context.setLineWidth(1);
    // The inset of half the line width keeps the whole stroke inside the box.
    context.stroke(platform::Path::roundedRect(box.insetBy(0.5, 0.5), 16, platform::CornerCurve::continuous));
  }
  Rect inner = box.insetBy(14, 14);
  if (preview_ && inner.width() > 0 && inner.height() > 0) {
    context.save();
    context.clipToRect(inner);
    if (const auto* text = std::get_if<TextPreview>(&*preview_)) {
      TextLayoutOptions options;
      options.width = inner.width();
      options.truncation = platform::TextTruncation::tail;
      platform::TextAttributes attributes{Font::system(bodySize), PanelColors::textPrimary(look)};
      for (const auto& line : previewLines(text->text, inner.width(), inner.height())) {
        TextLayout(AttributedString(line.text, attributes), options).draw(context, {inner.minX(), inner.minY() + line.top});
      }
    } else {
      const auto& picture = std::get<ImagePreview>(*preview_);
      auto size = picture.image.size();
      if (size.width > 0 && size.height > 0) {
        // The smaller ratio fits both sides: a 400 by 200 picture in a room of 200 by 300 gets
        // min(0.5, 1.5) and is drawn 200 by 100, centred. A picture smaller than the room is
        // enlarged.
        double fit = std::min(inner.width() / size.width, inner.height() / size.height);
        double w = size.width * fit;
        double h = size.height * fit;
        context.drawImage(picture.image, {inner.midX() - w / 2, inner.midY() - h / 2, w, h});
      }
    }
    context.restore();
  }
  if (!details_) return;
  Rect fields = fieldsFrame();
  if (fields.width() <= 0) return;
  double lh = lineHeight();
  // Size brings its own list of lines while the others have one each; the six lines of
  // detailsHeight leave three for it.
  std::vector<Field> rows = {{"Source", {details_->sourceName}},
                             {"Copied", {details_->copied}},
                             {"Type", {details_->type}},
                             {"Size", details_->size}};
  platform::TextAttributes label{Font::system(bodySize), PanelColors::textSecondary(look)};
  platform::TextAttributes value{Font::system(bodySize), PanelColors::textPrimary(look)};
  std::optional<platform::Image> icon;
  if (details_->sourcePath && icons) {
    DrawingEnvironment environment = DrawingEnvironment::of(*this);
    icon = icons->icon({ResultsView::iconSubject(AppEntry(details_->sourceName, *details_->sourcePath)), 16},
                       environment.appearance, environment.scale);
  }
  double y = fields.minY();
  bool first = true;
  for (const Field& field : rows) {
    TextLayout(AttributedString(field.label, label)).draw(context, {fields.minX(), y});
    double x = labelWidth(field.label) + 12;
    double width = fields.width() - x;
    for (std::size_t j = 0; j < field.lines.size(); ++j) {
      Rect line{fields.minX() + x, y + static_cast<double>(j) * lh, width, lh};
      if (first && j == 0 && icon) {
        // The icon sits 5 points left of the right-aligned name, or at the start of the room
        // when the name fills it.
        double t = std::ceil(TextLayout::measure(AttributedString(field.lines[j], value)).width);
        // In fields 300 wide with x at 60, a name 100 wide puts the icon at 300 - 100 - 21 = 179
        // and the text from 200 to 300. A name 400 wide is held to 219, which puts the icon at 60,
        // the start of the room.
        double iconX = fields.width() - std::min(width - 16 - 5, t) - 5 - 16;
        double iconY = y + std::round((lh - 16) / 2);
        context.drawImage(*icon, {fields.minX() + iconX, iconY, 16, 16});
        // The right edge stays put and only the left one moves past the icon, so a long name is
        // cut at its tail instead of running under the icon.
        line = {fields.minX() + iconX + 16 + 5, line.minY(), fields.maxX() - (fields.minX() + iconX + 16 + 5), lh};
      }
      TextLayoutOptions options;
      options.width = std::max(0.0, line.width());
      options.alignment = platform::TextAlignment::right;
      options.truncation = platform::TextTruncation::tail;
      TextLayout(AttributedString(field.lines[j], value), options).draw(context, {line.minX(), line.minY()});
    }
    y += static_cast<double>(field.lines.size()) * lh + 6;
    first = false;
  }
}

}  // namespace kivo
