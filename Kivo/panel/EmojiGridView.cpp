/*
 * Shows emoji in sections of rows under headings, with a scroll indicator and a footer that names
 * the selected one. New contents or another column count rebuild the grid, which resets selection
 * and scroll; drawing, hit testing and scrolling then work from the running line offsets in
 * lineTops_. Visible lines are rendered into cached images, so scrolling or moving the selection
 * only places them again. Mouse events are turned into cell indexes by cellAt and leave through
 * the callbacks.
 */
#include "Kivo/panel/EmojiGridView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/ListScrolling.h"
#include "Kivo/panel/PanelColors.h"
#include "Kivo/panel/ResultsView.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"

namespace kivo {

using platform::AttributedString;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::TextLayout;

namespace {

constexpr double emojiPointSize = EmojiImages::pointSize;
const char* const ellipsis = "\u2026";

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundAway(double v) { return std::round(v); }

platform::Font labelFont() { return Font::system(11, FontWeight::medium); }

const platform::Appearance& lookOf(bool dark) {
  // Held for the life of the process, so the returned reference stays valid.
  static const auto light = platform::Appearance::named(platform::Appearance::aqua);
  static const auto darkLook = platform::Appearance::named(platform::Appearance::darkAqua);
  return dark ? *darkLook : *light;
}

double measureWidth(const std::string& text) {
  return TextLayout::measure(AttributedString(text, {labelFont(), platform::Color::black()})).width;
}

// Byte offsets where each user-perceived character of the text starts, and the text's length.
std::vector<std::size_t> characterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  // The list ends with the text's length, so n characters give n + 1 entries and character k spans
  // entries k to k + 1. An empty text gives the single entry 0.
  if (text.empty()) return {0};
  TextLayout layout(AttributedString(text, {labelFont(), platform::Color::black()}));
  std::size_t at = 0;
  while (at < text.size()) {
    starts.push_back(at);
    std::size_t next = layout.nextCursorPosition(at);
    // A cursor that does not advance would loop forever; the rest of the text then counts as one
    // character.
    if (next <= at) next = text.size();
    at = next;
  }
  starts.push_back(text.size());
  return starts;
}

bool isBlank(std::string_view character) {
  return character == " " || character == "\t" || character == "\u00a0" || character == "\u3000";
}

// Where text drawn from a box corner puts its baseline, so that capitals centre in a band of
// 16 points at the given scale.
double capCentredBaseline(double capHeight, double scale) {
  // A cap height of 8 gives (8 + 16) / 2 = 12: the capitals fill 4 to 12 of the 16 points. The
  // result is rounded up to a whole device pixel.
  return std::ceil((capHeight + 16) * 0.5 * scale) / scale;
}

}  // namespace

EmojiGridView::EmojiGridView() {
  setIdentifier("emojiGrid");
  setWantsLayer(true);
  setHidden(true);
}

void EmojiGridView::setFrameSize(platform::Size size) {
  View::setFrameSize(size);
  setNeedsDisplay();
}

void EmojiGridView::setShape(const PanelShape& shape) {
  if (shape == shape_) return;
  shape_ = shape;
  // Rows are split by column count alone, so a shape with the same count keeps the selection and
  // scroll and only has its line heights measured again.
  if (shape_.emojiColumns() == grid_.columns) recomputeLineTops();
  else rebuildGrid();
  setNeedsDisplay();
}

void EmojiGridView::setContents(std::vector<EmojiSection> sections, std::shared_ptr<const EmojiCatalog> catalog) {
  sections_ = std::move(sections);
  catalog_ = std::move(catalog);
  rebuildGrid();
}

void EmojiGridView::rebuildGrid() {
  grid_ = sections_.empty() ? EmojiGrid::empty() : EmojiGrid(sections_, shape_.emojiColumns());
  // Cell indexes and offsets of the old grid mean nothing in the new one. The selection is 0 even
  // when the grid is empty, so code that reads it must first check it against the number of cells.
  selection_ = 0;
  offset_ = 0;
  wheel_.reset();
  // The revision is part of each line image's key, so an image made for the earlier grid can't
  // match.
  ++revision_;
  lineImages_.clear();
  recomputeLineTops();
  setNeedsDisplay();
}

double EmojiGridView::lineHeight(int line) const {
  return std::holds_alternative<EmojiGrid::Heading>(grid_.lines[static_cast<std::size_t>(line)]) ? headingHeight
                                                                                                 : cellSide();
}

void EmojiGridView::recomputeLineTops() {
  // Holds one entry more than there are lines: line i runs from entry i to entry i + 1, and the
  // last entry is the height of the whole content. A heading of 24 and two rows of 40 give 0, 24,
  // 64, 104.
  lineTops_.assign(1, 0);
  for (int i = 0; i < static_cast<int>(grid_.lines.size()); ++i) lineTops_.push_back(lineTops_.back() + lineHeight(i));
  // The content may have become shorter, so the offset is pulled back into range.
  offset_ = std::min(offset_, largestOffset());
}

double EmojiGridView::gridOriginX() const {
  double c = cellSide();
  // Centres the columns between margins of 14, on a whole point: at width 400, nine columns of 40
  // leave 400 - 28 - 360 = 12, so the cells start at 6 + 14 = 20.
  return std::floor((shape_.width() - 28 - grid_.columns * c) * 0.5) + 14;
}

double EmojiGridView::largestOffset() const { return std::max(0.0, lineTops_.back() - visibleHeight()); }

std::pair<int, int> EmojiGridView::linesInView() const {
  int count = static_cast<int>(grid_.lines.size());
  // The first line whose bottom lies below the window's top.
  auto first = std::upper_bound(lineTops_.begin() + 1, lineTops_.end(), offset_);
  int lo = static_cast<int>(first - (lineTops_.begin() + 1));
  int hi = lo;
  while (hi < count && lineTops_[static_cast<std::size_t>(hi)] < offset_ + visibleHeight()) ++hi;
  // Half open: the second number is one past the last line that shows, even if only partly.
  return {lo, hi};
}

std::pair<int, int> EmojiGridView::fullyVisibleLines() const {
  int count = static_cast<int>(grid_.lines.size());
  int lo = 0;
  while (lo < count && lineTops_[static_cast<std::size_t>(lo)] < offset_) ++lo;
  int hi = lo;
  while (hi < count && lineTops_[static_cast<std::size_t>(hi) + 1] <= offset_ + visibleHeight()) ++hi;
  return {lo, hi};
}

std::optional<Rect> EmojiGridView::cellRect(int cell) const {
  if (cell < 0 || cell >= static_cast<int>(grid_.cells.size())) return std::nullopt;
  const auto& row = grid_.rows[static_cast<std::size_t>(grid_.rowOfCell(cell))];
  double c = cellSide();
  // The scroll offset is already taken off, so a cell scrolled out of view gives a rectangle
  // outside the window; draw relies on its clip for that.
  return Rect{gridOriginX() + (cell - row.cells.lower) * c, lineTops_[static_cast<std::size_t>(row.line)] - offset_, c, c};
}

std::optional<int> EmojiGridView::cellAt(platform::Point p) const {
  if (p.y < 0 || p.y >= visibleHeight()) return std::nullopt;
  auto [lo, hi] = linesInView();
  for (int i = lo; i < hi; ++i) {
    // Lines that end at or above the point are passed over, so the first one left holds it.
    if (lineTops_[static_cast<std::size_t>(i) + 1] <= offset_ + p.y) continue;
    const auto* range = std::get_if<EmojiGrid::Range>(&grid_.lines[static_cast<std::size_t>(i)]);
    // Points left of the cells are refused here, because the cast below cuts towards zero and
    // would count a small negative distance as the first column.
    if (!range || p.x < gridOriginX()) return std::nullopt;
    // With the origin at 20 and cells of 40, x = 130 gives 110 / 40, cut to 2: the row's third
    // cell. In a short row, the upper bound refuses places after its last cell.
    int cell = range->lower + static_cast<int>((p.x - gridOriginX()) / cellSide());
    if (cell >= range->upper) return std::nullopt;
    return cell;
  }
  return std::nullopt;
}

bool EmojiGridView::setOffset(double y) {
  // Offsets are rounded to whole points before clamping. The return value tells whether the grid
  // moved, which scrollWheel uses to notice either end.
  double v = std::clamp(roundAway(y), 0.0, largestOffset());
  if (v == offset_) return false;
  offset_ = v;
  return true;
}

bool EmojiGridView::revealCell(int cell) {
  if (cell < 0 || cell >= static_cast<int>(grid_.cells.size())) return false;
  int line = grid_.lineOfCell(cell);
  double top = lineTops_[static_cast<std::size_t>(line)];
  // A section's first row brings its heading along.
  if (line > 0 && std::holds_alternative<EmojiGrid::Heading>(grid_.lines[static_cast<std::size_t>(line) - 1])) {
    top = lineTops_[static_cast<std::size_t>(line) - 1];
  }
  // Scrolls no further than needed, and the top edge goes first. A row from 64 to 104 in a window
  // of 60 at offset 0 moves the offset to 104 - 60 = 44.
  if (offset_ > top) return setOffset(top);
  double bottom = lineTops_[static_cast<std::size_t>(line) + 1];
  if (bottom > offset_ + visibleHeight()) return setOffset(bottom - visibleHeight());
  return false;
}

void EmojiGridView::select(int cell, bool scroll) {
  // Choosing the cell already selected returns before the reveal, so it doesn't scroll that cell
  // back into view.
  if (cell == selection_ || cell < 0 || cell >= static_cast<int>(grid_.cells.size())) return;
  selection_ = cell;
  if (scroll) revealCell(cell);
  setNeedsDisplay();
}

std::optional<SearchResult> EmojiGridView::resultAtCell(int cell) const {
  if (!catalog_ || cell < 0 || cell >= static_cast<int>(grid_.cells.size())) return std::nullopt;
  return catalog_->resultAt(grid_.cells[static_cast<std::size_t>(cell)]);
}

std::optional<SearchResult> EmojiGridView::selectedResult() const { return resultAtCell(selection_); }

std::optional<Rect> EmojiGridView::scrollIndicatorFrame() const {
  double v = visibleHeight();
  return ListScrolling::indicatorFrame({0, 0, bounds().width(), v}, v, lineTops_.back(), offset_);
}

void EmojiGridView::dropRenderings() {
  // Only what can be made again is dropped; the grid, selection and scroll position stay.
  lineImages_.clear();
  namedFor_.reset();
  setNeedsDisplay();
}

std::string EmojiGridView::fitName(const std::string& name, double width) {
  double full = measureWidth(name);
  if (full <= width) return name;
  double dots = measureWidth(ellipsis);
  auto starts = characterStarts(name);
  int count = static_cast<int>(starts.size()) - 1;
  // A room narrower than the ellipsis still gets the ellipsis, so the result can be wider than the
  // room in this one case.
  if (width < dots || count < 2) return ellipsis;
  auto candidate = [&](int n) { return name.substr(0, starts[static_cast<std::size_t>(n)]) + ellipsis; };
  // lo is a length whose trimmed cut fits, and hi one whose cut is too wide. hi may start at the
  // full name because the name alone is already too wide.
  int lo = 0;
  int hi = count;
  double loWidth = dots;
  double hiWidth = full + dots;
  std::string best = ellipsis;
  int bestLength = 0;
  enum class Side { none, fitted, tooWide } side = Side::none;
  // An interpolating search: each guess is where the width line crosses the room, and a side
  // that wins twice in a row pulls the other end halfway in, so the search never crawls.
  while (hi - lo > 1) {
    int span = hi - lo;
    double spread = hiWidth - loWidth;
    // With room 60, widths 10 and 110 and a span of 20, the guess is 50 / 100 * 20 = 10 characters
    // past lo.
    int guess = spread > 0 ? static_cast<int>(std::floor((width - loWidth) / spread * span)) : 1;
    // The guess stays strictly between the ends, so each round narrows the search and it ends.
    guess = std::clamp(guess, 1, span - 1);
    int n = lo + guess;
    // Blanks before the cut are dropped, so the ellipsis directly follows a visible character. n
    // may fall to 0, which is the ellipsis alone.
    while (n >= 1 && isBlank(std::string_view(name).substr(starts[static_cast<std::size_t>(n) - 1],
                                                         starts[static_cast<std::size_t>(n)] -
                                                             starts[static_cast<std::size_t>(n) - 1]))) {
      --n;
    }
    // Trimming led back to the best cut, already known to fit, so lo moves on without measuring it
    // again.
    if (n == bestLength) {
      lo += guess;
      continue;
    }
    std::string text = candidate(n);
    double w = measureWidth(text);
    if (w <= width) {
      // Only the estimated width moves, not hi itself: with room 60, a hiWidth of 110 becomes 85,
      // which shifts the next guess to the right.
      if (side == Side::fitted) hiWidth = width + (hiWidth - width) * 0.5;
      best = std::move(text);
      bestLength = n;
      loWidth = w;
      lo += guess;
      side = Side::fitted;
    } else {
      if (side == Side::tooWide) loWidth = width - (width - loWidth) * 0.5;
      hiWidth = w;
      // hi takes the trimmed length, so the blanks after it are not tried again.
      hi = n;
      side = Side::tooWide;
    }
  }
  return best;
}

std::optional<std::string> EmojiGridView::footerName() const {
  if (!catalog_ || selection_ < 0 || selection_ >= static_cast<int>(grid_.cells.size())) return std::nullopt;
  double actions = std::ceil(measureWidth(ResultsView::footerText(ResultsView::Footer::actions, controlKeysNavigate_)));
  // 23 points are kept at each side and 11 between name and actions: at width 400 with actions of
  // 80, the name gets 263. drawFooter uses the same sum, and the two must stay alike.
  double room = bounds().width() - 46 - actions - 11;
  return fitName(catalog_->nameAt(grid_.cells[static_cast<std::size_t>(selection_)]), room);
}

void EmojiGridView::setControlKeysNavigate(bool on) {
  if (on == controlKeysNavigate_) return;
  controlKeysNavigate_ = on;
  // The selection's name is cut to the room the actions' chord leaves.
  namedFor_.reset();
  setNeedsDisplay();
}

EmojiImages* EmojiGridView::imageSource() {
  // Made once and shared by the process. The pointer can be null, and emoji are then drawn as
  // text.
  static const std::unique_ptr<EmojiImages> source = EmojiImages::make();
  return source.get();
}

namespace {

// The ink box of the reference emoji, relative to its baseline origin, y upwards: every cell
// centres this box, so that bitmaps and the emoji drawn as text sit alike. Without bitmaps the
// text's own box stands in for its ink.
platform::Rect referenceBox() {
  static const platform::Rect box = [] {
    const std::string reference = "\U0001F600";
    if (EmojiImages* source = EmojiGridView::imageSource()) {
      if (auto ink = source->inkBounds(reference)) return *ink;
    }
    TextLayout text(AttributedString(reference, {Font::system(emojiPointSize), platform::Color::black()}));
    auto size = text.size();
    // With y upwards, the box's lower edge is the baseline less the height: a baseline of 20 in a
    // box 25 high gives -5.
    return platform::Rect{0, text.firstBaseline() - size.height, size.width, size.height};
  }();
  return box;
}

}  // namespace

platform::Point EmojiGridView::cellOrigin(int place, double side, double lineHeight, double scale) {
  platform::Rect box = referenceBox();
  double x = (place + 0.5) * side - box.midX();
  double y = lineHeight / 2 + box.midY();
  // Snapped to device pixels, so that neighbours sit on the same grid.
  return {std::round(x * scale) / scale, std::round(y * scale) / scale};
}

std::vector<std::optional<EmojiImages::Prepared>> EmojiGridView::prepareLine(int line, const RenderKey& key) const {
  const auto* range = std::get_if<EmojiGrid::Range>(&grid_.lines[static_cast<std::size_t>(line)]);
  EmojiImages* source = imageSource();
  // Headings and missing sources give an empty list, which renderLine reads as no bitmap for the
  // line.
  if (!range || !catalog_ || !source) return {};
  // One item per cell in row order, because renderLine looks results up by the cell's place in the
  // row.
  std::vector<EmojiImages::Item> items;
  for (int k = range->lower; k < range->upper; ++k) {
    items.push_back({catalog_->emojiAt(grid_.cells[static_cast<std::size_t>(k)]),
                     cellOrigin(k - range->lower, cellSide(), key.height, key.scale)});
  }
  return source->prepare(items, platform::ColorSpace::sRGB, key.scale);
}

std::optional<platform::Image> EmojiGridView::renderLine(int line, const RenderKey& key,
                                                         const std::vector<std::optional<EmojiImages::Prepared>>& prepared) {
  auto bitmap = platform::BitmapContext::make(platform::Size{key.width, key.height}, key.scale);
  if (!bitmap) return std::nullopt;
  auto& context = bitmap->context();
  const platform::Appearance& look = lookOf(key.dark);
  const auto& value = grid_.lines[static_cast<std::size_t>(line)];
  double h = key.height;
  if (const auto* heading = std::get_if<EmojiGrid::Heading>(&value)) {
    TextLayout title(AttributedString(heading->title, {labelFont(), PanelColors::textSecondary(look)}));
    double baseline = (h - 4 - 16) + capCentredBaseline(labelFont().metrics().capHeight, key.scale);
    // Headings start 23 points from the view's edge, like the footer's name, wherever the
    // cells are centred.
    title.draw(context, {23 - gridOriginX(), baseline - title.firstBaseline()});
    return bitmap->makeImage();
  }
  if (!catalog_) return std::nullopt;
  const auto& range = std::get<EmojiGrid::Range>(value);
  double c = cellSide();
  Font font = Font::system(emojiPointSize);
  for (int k = range.lower; k < range.upper; ++k) {
    std::size_t place = static_cast<std::size_t>(k - range.lower);
    // The choice is made for each cell, so one row can mix bitmaps with emoji drawn as text.
    if (place < prepared.size() && prepared[place]) {
      // The corner is a piece's lower-left one; the image hangs above it.
      for (const auto& piece : prepared[place]->images) {
        context.drawImage(piece.image, {piece.corner.x, piece.corner.y - piece.size.height, piece.size.width,
                                        piece.size.height});
      }
      continue;
    }
    const std::string& emoji = catalog_->emojiAt(grid_.cells[static_cast<std::size_t>(k)]);
    TextLayout glyph(AttributedString(emoji, {font, PanelColors::textSecondary(look)}));
    auto origin = cellOrigin(static_cast<int>(place), c, h, key.scale);
    glyph.draw(context, {origin.x, origin.y - glyph.firstBaseline()});
    ++cellsDrawnAsText_;
  }
  return bitmap->makeImage();
}

void EmojiGridView::draw(platform::GraphicsContext& context, const Rect&) {
  auto appearance = effectiveAppearance();
  bool dark = appearance->isDark();
  double scale = context.scale();
  double v = visibleHeight();
  double width = bounds().width();
  context.save();
  context.clipToRect({0, 0, width, v});
  // The highlight is painted before the line images and is not part of them, so moving the
  // selection renders no line again.
  if (auto cell = cellRect(selection_); cell && catalog_) {
    context.setFillColor(PanelColors::selection(*appearance));
    context.fill(platform::Path::roundedRect(*cell, 9));
  }
  auto [lo, hi] = linesInView();
  // Images of lines that scrolled out are let go, so the cache holds one window of lines.
  for (auto it = lineImages_.begin(); it != lineImages_.end();) {
    if (it->first < lo || it->first >= hi) it = lineImages_.erase(it);
    else ++it;
  }
  double x = gridOriginX();
  double lineWidth = grid_.columns * cellSide();
  for (int i = lo; i < hi; ++i) {
    double top = lineTops_[static_cast<std::size_t>(i)];
    double h = lineTops_[static_cast<std::size_t>(i) + 1] - top;
    // Holds what a line's pixels depend on. The scroll offset is left out, since it only changes
    // where the image is placed.
    RenderKey key{revision_, lineWidth, h, scale, dark};
    auto found = lineImages_.find(i);
    if (found == lineImages_.end() || !(found->second.key == key)) {
      auto image = renderLine(i, key, prepareLine(i, key));
      ++linesRendered_;
      // A line that could not be rendered is skipped and tried again at the next draw, while the
      // other lines still appear.
      if (!image) {
        lineImages_.erase(i);
        continue;
      }
      found = lineImages_.insert_or_assign(i, LineImage{key, std::move(*image)}).first;
    }
    context.drawImage(found->second.image, {x, top - offset_, lineWidth, h});
  }
  context.restore();
  if (auto knob = scrollIndicatorFrame()) {
    context.setFillColor(PanelColors::scrollIndicatorFill().resolved(lookOf(dark)));
    context.fill(platform::Path::roundedRect(*knob, 1.5));
  }
  drawFooter(context, dark);
}

void EmojiGridView::drawFooter(platform::GraphicsContext& context, bool dark) {
  // Without a valid selection the footer stays empty, the separator and actions included.
  if (!catalog_ || selection_ < 0 || selection_ >= static_cast<int>(grid_.cells.size())) {
    namedFor_.reset();
    return;
  }
  const platform::Appearance& look = lookOf(dark);
  double v = visibleHeight();
  double width = bounds().width();
  double lineY = v + 4;
  // With a window 300 high the separator lies at 304 and the text band starts at 310, rounded down
  // from 310.5.
  double textY = std::floor(v + 4 + 1 + 5.5);
  context.setFillColor(PanelColors::resultPaneBorder().resolved(look));
  context.fillRect({14, lineY, width - 28, 1});
  platform::TextAttributes label{labelFont(), PanelColors::textSecondary(look)};
  TextLayout actions(AttributedString(ResultsView::footerText(ResultsView::Footer::actions, controlKeysNavigate_), label));
  double aw = std::ceil(actions.size().width);
  double baseline = capCentredBaseline(Font::system(12, FontWeight::medium).metrics().capHeight, context.scale());
  // Each text takes off its own first baseline, so the actions and the name rest on the same line.
  actions.draw(context, {width - 23 - aw, textY + baseline - actions.firstBaseline()});
  int position = grid_.cells[static_cast<std::size_t>(selection_)];
  // The cut name is kept per emoji and appearance, so moving back and forth measures nothing.
  if (!namedFor_ || *namedFor_ != std::pair{position, dark}) {
    namedText_ = fitName(catalog_->nameAt(position), width - 46 - aw - 11);
    namedFor_ = std::pair{position, dark};
  }
  TextLayout name(AttributedString(namedText_, label));
  name.draw(context, {23, textY + baseline - name.firstBaseline()});
}

void EmojiGridView::mouseDown(const platform::Event& event) {
  auto point = convertPointFromView(event.locationInWindow, nullptr);
  auto cell = cellAt(point);
  if ((event.modifierFlags & platform::ModifierFlag::control) != 0) {
    // A control-click counts as a secondary click; forgetting the press keeps its release from
    // activating the cell.
    pressed_.reset();
    if (!cell) return;
    select(*cell, true);
    if (onSecondaryClick) onSecondaryClick(*cell);
    return;
  }
  if (!cell) {
    pressed_.reset();
    return;
  }
  // The emoji's catalogue position is kept with the cell, so a grid rebuilt before the release
  // can't activate another emoji that now has the same index.
  pressed_ = std::pair{*cell, grid_.cells[static_cast<std::size_t>(*cell)]};
  // No scrolling here: a row moving under the pointer would make the release land on a different
  // cell.
  select(*cell, false);
}

void EmojiGridView::mouseUp(const platform::Event& event) {
  // Taken and cleared first, so one press activates at most once, wherever the release lands.
  auto pressed = pressed_;
  pressed_.reset();
  auto cell = cellAt(convertPointFromView(event.locationInWindow, nullptr));
  // The cell comes from the current grid, so it is a valid index for the comparison that follows.
  if (!cell || !pressed || pressed->first != *cell || grid_.cells[static_cast<std::size_t>(*cell)] != pressed->second) {
    return;
  }
  if (onActivate) onActivate(*cell);
}

void EmojiGridView::rightMouseDown(const platform::Event& event) {
  auto cell = cellAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!cell) return;
  select(*cell, true);
  if (onSecondaryClick) onSecondaryClick(*cell);
}

void EmojiGridView::scrollWheel(const platform::Event& event) {
  // Content that fits has nothing to scroll, so the event goes on to the base view.
  if (lineTops_.back() <= visibleHeight()) {
    View::scrollWheel(event);
    return;
  }
  // A notched wheel moves one cell per notch; the grid scrolls by points.
  int whole = wheel_.take(event, 1, cellSide());
  if (whole == 0) return;
  // A positive step moves towards the top. After a move the selection is matched to the lines that
  // are fully visible.
  if (setOffset(offset_ - whole)) {
    auto [lo, hi] = fullyVisibleLines();
    selection_ = grid_.keepCellVisible(selection_, lo, hi);
    setNeedsDisplay();
  } else {
    // The grid is at one of its ends, so the wheel starts afresh.
    wheel_.reset();
  }
}

}  // namespace kivo
