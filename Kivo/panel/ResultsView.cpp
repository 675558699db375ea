#include "Kivo/panel/ResultsView.h"

#include "platform/graphics/SymbolImage.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/TitleLayouts.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/foundation/KeyNames.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "shared/PanelColors.h"
#include "shared/PanelFonts.h"
#include "shared/RenderKey.h"

namespace kivo {

using platform::AttributedString;
using platform::Rect;
using platform::TextAttributes;

namespace {

struct FooterItem {
  const char* label;
  std::string keys;
};

std::vector<FooterItem> itemsOf(ResultsView::Footer footer, bool controlKeysNavigate) {
  using F = ResultsView::Footer;
  using platform::KeyNames::controlChord;
  // The panel's Command keys answer to Control, and show it; while Control with H-J-K-L moves the
  // selection, Control-K is up and the action panel answers only to Super-K, which the footer
  // then names.
  std::string actions = controlKeysNavigate ? platform::KeyNames::prefix({.command = true}) + "K" : controlChord("K");
  switch (footer) {
    case F::actions: return {{"Actions", actions}};
    case F::clipboard: return {{"Copy", controlChord("Enter")}, {"Delete", controlChord("Backspace")}, {"Actions", actions}};
    case F::back: return {{"Back", "Esc"}};
    case F::folder: return {{"Back", "←"}, {"Actions", actions}};
    case F::browse: return {{"Browse", "→"}, {"Actions", actions}};
    case F::folderBrowse: return {{"Back", "←"}, {"Browse", "→"}, {"Actions", actions}};
    case F::textRow: return {};
    case F::folderTextRow: return {{"Back", "←"}};
  }
  return {};
}

// The key symbols are drawn a size up so that they read as large as the letters beside them.
int keyPoints(std::string_view character) {
  for (std::string_view big : {"⏎", "⌫", "⎋", "←", "→"}) {
    if (character == big) return 13;
  }
  return 12;
}

std::size_t characterLength(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

}  // namespace

ResultsView::ResultsView() {
  setIdentifier("results");
  setWantsLayer(true);
  // Rows, highlight, knob and footer are laid out from the top by the rows alone; new rows say
  // themselves what they change.
  setHeightChangeRedraw(HeightChangeRedraw{});
}

void ResultsView::setShape(const PanelShape& shape) {
  if (shape == shape_) return;
  shape_ = shape;
  setNeedsDisplay();
}

void ResultsView::setRows(std::vector<SearchResult> rows) {
  // What each place of the window showed, so that only the places that change are drawn again.
  struct Shown {
    const SearchResult* result;
    std::optional<std::string> hint;
    bool selected;
  };
  std::vector<Shown> before;
  for (int i = firstVisibleRow_; i < visibleEnd(); ++i) {
    before.push_back({&rows_[static_cast<std::size_t>(i)], hintText(i), i == selection_});
  }
  std::optional<Rect> oldKnob = scrollIndicatorFrame();
  // Moving the list keeps its rows where they are, so `before` still points at them.
  std::vector<SearchResult> old = std::move(rows_);
  rows_.clear();
  int oldCount = static_cast<int>(old.size());

  bool changed = true;
  std::vector<std::optional<Row>> oldBuilt = std::move(builtRows_);
  if (rows == old) {
    // Rows are the same entries by identity; the rows laid out for them are kept, unless a
    // notice only changed its words (a refusal after another).
    bool sameTitles = std::equal(rows.begin(), rows.end(), old.begin(),
                                 [](const SearchResult& a, const SearchResult& b) { return a.entry.name == b.entry.name; });
    changed = !sameTitles;
    rows_ = std::move(rows);
    builtRows_ = changed ? std::vector<std::optional<Row>>(rows_.size()) : std::move(oldBuilt);
  } else {
    rows_ = std::move(rows);
    builtRows_.assign(rows_.size(), std::nullopt);
    // A row that reads as it did (the same title, highlighted the same, the same second line)
    // keeps its laid-out text wherever it moves to: fitting a title measures it.
    std::vector<std::size_t> laidOut;
    for (std::size_t i = 0; i < oldBuilt.size() && i < old.size(); ++i) {
      if (oldBuilt[i]) laidOut.push_back(i);
    }
    for (std::size_t n = 0; n < rows_.size() && !laidOut.empty(); ++n) {
      const SearchResult& row = rows_[n];
      auto reads = std::ranges::find_if(laidOut, [&](std::size_t o) {
        const SearchResult& was = old[o];
        // The highlighted places first: after a keystroke they differ for nearly every row.
        return was.matched == row.matched && was.entry.name == row.entry.name && was.subtitle == row.subtitle;
      });
      if (reads == laidOut.end()) continue;
      builtRows_[n] = std::move(oldBuilt[*reads]);
      laidOut.erase(reads);
    }
  }
  // A new list, even the same one again, is read from its top.
  int selection = rows_.empty() ? -1 : 0;
  bool moved = selection != selection_;
  selection_ = selection;
  firstVisibleRow_ = 0;
  wheel_.reset();

  // Only the places whose row, hint or highlight differ are drawn again, and the footer and the
  // knob where the list's length moved them.
  if (auto* w = window(); w && !needsDisplay()) {
    double h = shape_.rowHeight(), width = bounds().width();
    int shownNow = visibleEnd() - firstVisibleRow_;
    int places = std::max(shownNow, static_cast<int>(before.size()));
    auto damage = [&](Rect r) { w->setNeedsDisplayInRect(convertRectToView(r, nullptr)); };
    // A row draws nothing in the 14 points at either side (the highlight's inset): keeping its
    // damage off them keeps the frame clear of the panel's rounded border and corners, which
    // would otherwise be drawn again for every row that changes.
    double rowInset = std::min(rowDrawingInset, width / 2);
    for (int d = 0; d < places; ++d) {
      bool same = d < shownNow && d < static_cast<int>(before.size());
      if (same) {
        int i = firstVisibleRow_ + d;
        const Shown& was = before[static_cast<std::size_t>(d)];
        same = was.selected == (i == selection_) && *was.result == rows_[static_cast<std::size_t>(i)] &&
               was.result->entry.name == rows_[static_cast<std::size_t>(i)].entry.name && was.hint == hintText(i);
      }
      if (!same) damage({rowInset, h * d, width - 2 * rowInset, h});
    }
    if (shownNow != static_cast<int>(before.size())) {
      double top = h * std::min(shownNow, static_cast<int>(before.size()));
      damage({0, top, width, std::max(0.0, bounds().height() - top)});
    }
    auto knob = scrollIndicatorFrame();
    if (knob != oldKnob || oldCount != static_cast<int>(rows_.size())) {
      if (oldKnob) damage(oldKnob->insetBy(-2, -2));
      if (knob) damage(knob->insetBy(-2, -2));
    }
  } else {
    setNeedsDisplay();
  }
  if ((changed || moved) && onSelectionChange) onSelectionChange();
}

std::optional<SearchResult> ResultsView::selectedResult() const {
  if (selection_ < 0 || selection_ >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(selection_)];
}

bool ResultsView::setFirstVisibleRow(int row) {
  int first = std::clamp(row, 0, std::max(0, static_cast<int>(rows_.size()) - visibleRowLimit));
  if (first == firstVisibleRow_) return false;
  firstVisibleRow_ = first;
  setNeedsDisplay();
  return true;
}

bool ResultsView::scrollToRow(int row) {
  int first = firstVisibleRow_;
  if (row < first) first = row;
  if (row >= first + visibleRowLimit) first = row - visibleRowLimit + 1;
  return setFirstVisibleRow(first);
}

void ResultsView::select(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  scrollToRow(index);
  if (index == selection_) return;
  selection_ = index;
  setNeedsDisplay();
  if (onSelectionChange) onSelectionChange();
}

void ResultsView::scrollWheel(const platform::Event& event) {
  if (static_cast<int>(rows_.size()) <= visibleRowLimit) {
    View::scrollWheel(event);
    return;
  }
  // A trackpad's points are counted in rows; a notched wheel moves one row per notch.
  int n = wheel_.take(event, shape_.rowHeight(), 1);
  if (n == 0) return;
  if (!setFirstVisibleRow(firstVisibleRow_ - n)) {
    wheel_.reset();
    return;
  }
  // The selection stays in the window: a row that scrolled out gives way to the nearest one.
  int lo = firstVisibleRow_, hi = visibleEnd();
  if (selection_ >= 0) select(std::min(hi - 1, std::max(lo, selection_)));
}

int ResultsView::visibleEnd() const {
  return std::min(static_cast<int>(rows_.size()), firstVisibleRow_ + visibleRowLimit);
}

Rect ResultsView::rowRect(int index) const {
  double h = shape_.rowHeight();
  return {0, h * (index - firstVisibleRow_), bounds().width(), h};
}

std::optional<int> ResultsView::rowAt(platform::Point p) const {
  for (int i = firstVisibleRow_; i < visibleEnd(); ++i) {
    if (rowRect(i).contains(p)) return i;
  }
  return std::nullopt;
}

void ResultsView::setFooter(Footer footer) {
  if (footer == footer_) return;
  footer_ = footer;
  setNeedsDisplay();
}

void ResultsView::setControlKeysNavigate(bool on) {
  if (on == controlKeysNavigate_) return;
  controlKeysNavigate_ = on;
  footerLayout_.reset();
  setNeedsDisplay();
}

std::string ResultsView::footerText(Footer footer, bool controlKeysNavigate) {
  std::string text;
  for (const auto& item : itemsOf(footer, controlKeysNavigate)) {
    if (!text.empty()) text += "   ";
    text += item.label;
    text += " ";
    text += item.keys;
  }
  return text;
}

AttributedString ResultsView::footerAttributedText(Footer footer, const platform::Color& color,
                                                   bool controlKeysNavigate) {
  AttributedString out;
  TextAttributes small{PanelFonts::smallHint(11), color};
  bool first = true;
  for (const auto& item : itemsOf(footer, controlKeysNavigate)) {
    if (!first) out.append("   ", small);
    first = false;
    out.append(std::string(item.label) + " ", small);
    std::string_view keys = item.keys;
    for (std::size_t at = 0; at < keys.size();) {
      std::size_t length = characterLength(keys, at);
      std::string_view character = keys.substr(at, length);
      out.append(std::string(character), {PanelFonts::smallHint(keyPoints(character)), color});
      at += length;
    }
  }
  return out;
}

AttributedString ResultsView::hintAttributedText(const std::string& hint, const platform::Color& color) {
  AttributedString text;
  // Hints name their keys in words ("Enter", "Ctrl+1"), at the hint size.
  text.append(hint, {PanelFonts::smallHint(12), color});
  return text;
}

double ResultsView::hintWidth(const std::string& hint) {
  // The few hints there are ("Enter" and the chords) are measured once each: every row of every
  // frame asks.
  static std::map<std::string, double, std::less<>> widths;
  if (auto found = widths.find(hint); found != widths.end()) return found->second;
  double measured = std::ceil(platform::TextLayout::measure(hintAttributedText(hint, platform::Color::black())).width);
  return widths.emplace(hint, std::max(minimumHintWidth, measured)).first->second;
}

const platform::TextLayout& ResultsView::hintLayout(const std::string& hint, double width,
                                                   const platform::Color& color) const {
  auto found = hintLayouts_.find(hint);
  if (found != hintLayouts_.end() && found->second.color == color && found->second.layout->size().width == width) {
    return *found->second.layout;
  }
  platform::TextLayoutOptions options;
  options.width = width;
  options.alignment = platform::TextAlignment::right;
  auto layout = std::make_shared<const platform::TextLayout>(hintAttributedText(hint, color), options);
  hintLayouts_.insert_or_assign(hint, ShapedText{color, layout});
  return *layout;
}

const platform::TextLayout& ResultsView::footerLayout(const platform::Color& color) const {
  if (!footerLayout_ || footerLayout_->first != footer_ || !(footerLayout_->second.color == color)) {
    auto layout = std::make_shared<const platform::TextLayout>(footerAttributedText(footer_, color, controlKeysNavigate_));
    footerLayout_.emplace(footer_, ShapedText{color, std::move(layout)});
  }
  return *footerLayout_->second.layout;
}

double ResultsView::widestHintWidth() {
  // Every digit is as wide as the others in the hint font; the widest hint is a chord or "Enter".
  static const double widest = std::max(hintWidth(platform::KeyNames::controlChord("8")), hintWidth(std::string(enterHint)));
  return widest;
}

IconSubject ResultsView::iconSubject(const AppEntry& entry) {
  IconSubject subject{entry.path, IconSubject::Kind::file, {}, entry.modified, entry.iconType};
  if (entry.opens.is<Opening::AppleShortcut>()) {
    subject.kind = IconSubject::Kind::appleShortcut;
  } else if (const auto* bookmark = entry.opens.as<Opening::Bookmark>()) {
    subject.kind = IconSubject::Kind::bookmark;
    subject.text = bookmark->browser;
  } else if (const auto* emoji = entry.opens.as<Opening::Emoji>()) {
    subject.kind = IconSubject::Kind::emoji;
    subject.text = emoji->emoji;
  }
  return subject;
}

double ResultsView::iconSide(const PanelShape& shape) {
  double h = shape.rowHeight();
  return 2 * std::round((h * 23 / 40 - 1) / 2) + 1;
}

std::vector<IconRequest> ResultsView::iconRequests(const std::vector<SearchResult>& rows, const PanelShape& shape) {
  std::vector<IconRequest> requests;
  requests.reserve(rows.size());
  double side = iconSide(shape);
  for (const auto& row : rows) requests.push_back({iconSubject(row.entry), side});
  return requests;
}

std::optional<std::string> ResultsView::hintText(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  const auto* action = rows_[static_cast<std::size_t>(row)].entry.opens.as<Opening::Action>();
  if (action && action->action.is<RowAction::Notice>()) return std::nullopt;
  if (row == selection_) return std::string(enterHint);
  int d = row - firstVisibleRow_;
  if (d >= 0 && d < visibleRowLimit) return platform::KeyNames::controlChord(std::to_string(d + 1));
  return std::nullopt;
}

double ResultsView::iconSide() const { return iconSide(shape_); }

double ResultsView::textWidthLimit(int row) const {
  const auto* action = rows_[static_cast<std::size_t>(row)].entry.opens.as<Opening::Action>();
  if (action && action->action.is<RowAction::Notice>()) return textWidthLimit() + widestHintWidth() + 11;
  return textWidthLimit();
}

ResultsView::Row& ResultsView::builtRow(int index, double width, const platform::Appearance& appearance) {
  auto slot = static_cast<std::size_t>(index);
  if (builtRows_.size() != rows_.size()) builtRows_.assign(rows_.size(), std::nullopt);
  auto& built = builtRows_[slot];
  if (built && built->titleWidth == width && built->appearance == appearance.name()) return *built;
  const SearchResult& result = rows_[slot];
  ResultTitleLayout& titles = titleLayoutFor(appearance);
  Row row;
  row.title = titles.fitAttributedTitle(result.entry.name, result.matched, TitleAlignment::left, width);
  row.titleLayout = lastMeasuredTitle(row.title.text.string);
  row.titleWidth = width;
  row.appearance = appearance.name();
  if (auto text = subtitleText(result)) {
    // A path is told apart by its end, so it loses its start when too long.
    bool path = result.subtitle->kind == Subtitle::Kind::path;
    row.subtitle = titles.subtitleText(*text, path ? LineBreak::truncateHead : LineBreak::truncateTail);
    row.subtitleHeight = platform::TextLayout::measure(row.subtitle->string).height;
  }
  built = std::move(row);
  return *built;
}

std::optional<platform::Image> ResultsView::symbolImage(const std::string& name, double side,
                                                       const DrawingEnvironment& environment,
                                                       const platform::Appearance& look) {
  if (symbolImagesKey_ != environment || symbolImagesSide_ != side) {
    symbolImages_.clear();
    symbolImagesKey_ = environment;
    symbolImagesSide_ = side;
  }
  if (auto found = symbolImages_.find(name); found != symbolImages_.end()) return found->second;
  platform::SymbolConfiguration configuration;
  configuration.pointSize = 15 * side / 23;
  configuration.weight = platform::FontWeight::regular;
  configuration.color = PanelColors::textPrimary().resolved(look);
  configuration.scale = environment.scale;
  auto image = platform::SymbolImage::named(name, configuration);
  symbolImages_.emplace(name, image);
  return image;
}

std::optional<std::string> ResultsView::subtitleText(const SearchResult& result) const {
  if (!result.subtitle) return std::nullopt;
  if (result.subtitle->kind == Subtitle::Kind::path) return containerNames_.displayPath(result.subtitle->text);
  return result.subtitle->text;
}

void ResultsView::setContainerNames(ContainerNames names) {
  if (names == containerNames_) return;
  containerNames_ = std::move(names);
  builtRows_.assign(rows_.size(), std::nullopt);
}

std::optional<Rect> ResultsView::selectionFrame() const {
  if (selection_ < firstVisibleRow_ || selection_ >= visibleEnd()) return std::nullopt;
  return rowRect(selection_).insetBy(rowDrawingInset, 0);
}

std::optional<Rect> ResultsView::scrollIndicatorFrame() const {
  int lo = firstVisibleRow_, hi = visibleEnd();
  if (hi <= lo) return std::nullopt;
  Rect track = rowRect(lo).unionWith(rowRect(hi - 1));
  return ListScrolling::indicatorFrame(track, hi - lo, static_cast<double>(rows_.size()), lo);
}

std::optional<ResultsView::RowPlacement> ResultsView::placeRow(int index) {
  if (index < firstVisibleRow_ || index >= visibleEnd()) return std::nullopt;
  auto appearance = effectiveAppearance();
  const SearchResult& result = rows_[static_cast<std::size_t>(index)];
  Rect row = rowRect(index);
  double s = iconSide();
  RowPlacement placed;
  placed.icon = {23, std::round(row.midY() - s / 2), s, s};
  const auto* action = result.entry.opens.as<Opening::Action>();
  if (action && action->action.symbolName()) {
    placed.iconSource = RowPlacement::IconSource::symbol;
  } else if (customIcon) {
    auto own = customIcon(result.entry);
    if (own && own->size().width > 0 && own->size().height > 0) {
      placed.iconSource = RowPlacement::IconSource::custom;
      placed.customImage = std::move(own);
    }
  }
  const Row& built = builtRow(index, textWidthLimit(index), *appearance);
  placed.titleText = built.title.text.string.string();
  double tx = textX();
  if (!built.subtitle) {
    placed.title = {tx, row.midY() - built.title.height / 2, built.titleWidth, built.title.height};
  } else {
    double top = std::round((row.height() - (built.title.height + built.subtitleHeight)) / 2 + row.minY());
    placed.title = {tx, top, built.titleWidth, built.title.height};
    placed.subtitle = Rect{tx, top + built.title.height, built.titleWidth, built.subtitleHeight};
    placed.subtitleText = built.subtitle->string.string();
  }
  placed.hint = hintText(index);
  double hintSide = placed.hint ? hintWidth(*placed.hint) : minimumHintWidth;
  placed.hintBox = {row.maxX() - 23 - hintSide, row.midY() - 8, hintSide, 16};
  return placed;
}

std::optional<ResultsView::FooterPlacement> ResultsView::footerPlacement() const {
  int hi = visibleEnd();
  if (hi <= firstVisibleRow_) return std::nullopt;
  double width = bounds().width();
  double bottom = rowRect(hi - 1).maxY();
  double textWidth = 0;
  if (!itemsOf(footer_, controlKeysNavigate_).empty()) {
    // Measured as the footer is drawn, in the colour it is drawn in: the same shaping serves both.
    auto appearance = effectiveAppearance();
    textWidth = std::ceil(footerLayout(PanelColors::textSecondary().resolved(*appearance)).size().width);
  }
  return FooterPlacement{{14, bottom + 4, width - 28, 1},
                         {width - 23 - textWidth, std::floor(bottom + 4 + 1 + 5.5), textWidth, 16}};
}

void ResultsView::draw(platform::GraphicsContext& context, const Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  DrawingEnvironment environment = DrawingEnvironment::of(*this);
  platform::Color secondary = PanelColors::textSecondary().resolved(look);
  double s = iconSide();
  if (auto highlight = selectionFrame()) {
    context.setFillColor(PanelColors::selectionFill().resolved(look));
    context.fill(platform::Path::roundedRect(*highlight, selectionRadius));
  }
  int lo = firstVisibleRow_;
  int hi = visibleEnd();
  // A frame that draws only some rows again clips to them: the others are not laid out.
  for (int i = lo; i < hi; ++i) {
    if (!context.clipIntersects(rowRect(i))) continue;
    const SearchResult& result = rows_[static_cast<std::size_t>(i)];
    auto placed = placeRow(i);
    if (!placed) continue;
    const Rect& square = placed->icon;
    std::optional<platform::Image> own;
    using Source = RowPlacement::IconSource;
    if (placed->iconSource == Source::symbol) {
      // A symbol we have not drawn leaves the square empty.
      own = symbolImage(*result.entry.opens.as<Opening::Action>()->action.symbolName(), s, environment, look);
    } else if (placed->iconSource == Source::custom) {
      own = placed->customImage;
    }
    if (own && own->size().width > 0 && own->size().height > 0) {
      double factor = std::min(s / own->size().width, s / own->size().height);
      double w = std::round(own->size().width * factor), h = std::round(own->size().height * factor);
      context.drawImage(*own, {std::round(square.midX() - w / 2), std::round(square.midY() - h / 2), w, h});
    } else if (icons && placed->iconSource == Source::cache) {
      // An icon that cannot be had leaves its square empty; the row is drawn all the same.
      if (auto image = icons->icon({iconSubject(result.entry), s}, environment.appearance, environment.scale)) {
        context.drawImage(*image, square);
      }
    }
    Row& built = builtRow(i, textWidthLimit(i), look);
    platform::TextLayoutOptions options;
    options.width = built.titleWidth;
    options.truncation = platform::TextTruncation::tail;
    if (!built.titleLayout) built.titleLayout = std::make_shared<const platform::TextLayout>(built.title.text.string, options);
    built.titleLayout->draw(context, placed->title.origin);
    if (built.subtitle && placed->subtitle) {
      if (!built.subtitleLayout) {
        platform::TextLayoutOptions subOptions = options;
        subOptions.truncation = built.subtitle->paragraph.lineBreak == LineBreak::truncateHead
                                    ? platform::TextTruncation::head
                                    : platform::TextTruncation::tail;
        built.subtitleLayout = std::make_shared<const platform::TextLayout>(built.subtitle->string, subOptions);
      }
      built.subtitleLayout->draw(context, placed->subtitle->origin);
    }
    if (const auto& hint = placed->hint) {
      const platform::TextLayout& layout = hintLayout(*hint, placed->hintBox.width(), secondary);
      const Rect& box = placed->hintBox;
      layout.draw(context, {box.minX(), box.minY() + (16 - layout.size().height) / 2});
    }
  }
  if (auto knob = scrollIndicatorFrame()) {
    context.setFillColor(PanelColors::scrollIndicatorFill().resolved(look));
    context.fill(platform::Path::roundedRect(*knob, 1.5));
  }
  auto footer = footerPlacement();
  if (!footer) return;
  // The footer follows the last visible row, right-aligned on the hints' edge.
  context.setFillColor(PanelColors::resultPaneBorder().resolved(look));
  context.fillRect(footer->line);
  if (itemsOf(footer_, controlKeysNavigate_).empty()) return;
  const platform::TextLayout& layout = footerLayout(secondary);
  const Rect& box = footer->text;
  layout.draw(context, {box.minX(), box.minY() + (16 - layout.size().height) / 2});
}

void ResultsView::mouseDown(const platform::Event& event) {
  if ((event.modifierFlags & platform::ModifierFlag::control) != 0) {
    pressed_.reset();
    secondaryClick(event);
    return;
  }
  auto row = rowAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!row) {
    pressed_.reset();
    return;
  }
  // The selection follows the press; only a release over the same row runs it.
  pressed_ = Press{*row, rows_[static_cast<std::size_t>(*row)]};
  select(*row);
}

void ResultsView::mouseUp(const platform::Event& event) {
  auto pressed = std::move(pressed_);
  pressed_.reset();
  auto row = rowAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!row || !pressed || pressed->row != *row) return;
  // A list that changed under the pointer shows another result in that row: nothing runs.
  if (!(rows_[static_cast<std::size_t>(*row)] == pressed->result)) return;
  if (onActivate) onActivate(*row);
}

void ResultsView::rightMouseDown(const platform::Event& event) {
  pressed_.reset();
  secondaryClick(event);
}

void ResultsView::secondaryClick(const platform::Event& event) {
  auto row = rowAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!row) return;
  select(*row);
  if (onSecondaryClick) onSecondaryClick(rows_[static_cast<std::size_t>(*row)]);
}

std::vector<platform::AccessibilityElement*> ResultsView::accessibilityChildren() {
  rowElements_.clear();
  std::vector<platform::AccessibilityElement*> out;
  for (int i = firstVisibleRow_; i < visibleEnd(); ++i) {
    auto element = std::make_unique<platform::AccessibilityElement>();
    element->setAccessibilityRole("AXRow");
    element->setAccessibilityLabel(rows_[static_cast<std::size_t>(i)].entry.name);
    element->setAccessibilityParent(this);
    element->setAccessibilityFrameInParentSpace(rowRect(i));
    if (i == selection_) element->setAccessibilityIdentifier("selected");
    out.push_back(element.get());
    rowElements_.push_back(std::move(element));
  }
  return out;
}

}  // namespace kivo
