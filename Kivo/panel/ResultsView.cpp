#include "Kivo/panel/ResultsView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"

namespace kivo {

using platform::AttributedString;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::TextAttributes;

namespace {

constexpr double bodySize = 13;
constexpr double subheadlineSize = 11;

struct FooterItem {
  const char* label;
  const char* keys;
};

std::vector<FooterItem> itemsOf(ResultsView::Footer footer) {
  using F = ResultsView::Footer;
  switch (footer) {
    case F::actions: return {{"Actions", "⌘K"}};
    case F::clipboard: return {{"Copy", "⌘⏎"}, {"Delete", "⌘⌫"}, {"Actions", "⌘K"}};
    case F::back: return {{"Back", "⎋"}};
    case F::folder: return {{"Back", "←"}, {"Actions", "⌘K"}};
    case F::browse: return {{"Browse", "→"}, {"Actions", "⌘K"}};
    case F::folderBrowse: return {{"Back", "←"}, {"Browse", "→"}, {"Actions", "⌘K"}};
    case F::textRow: return {};
    case F::folderTextRow: return {{"Back", "←"}};
  }
  return {};
}

// The title with its matched characters emphasized; `matched` holds character positions.
AttributedString titleString(const SearchResult& result, const platform::Appearance& appearance) {
  TextAttributes plain{Font::system(bodySize), PanelColors::textPrimary(appearance)};
  TextAttributes emphasized{Font::system(bodySize, FontWeight::semibold), PanelColors::accent(appearance)};
  AttributedString out;
  const std::string& name = result.entry.name;
  std::size_t byte = 0;
  int position = 0;
  while (byte < name.size()) {
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(name[byte]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    length = std::min(length, name.size() - byte);
    bool hit = std::find(result.matched.begin(), result.matched.end(), position) != result.matched.end();
    out.append(name.substr(byte, length), hit ? emphasized : plain);
    byte += length;
    ++position;
  }
  return out;
}

}  // namespace

ResultsView::ResultsView() { setIdentifier("results"); }

void ResultsView::setShape(const PanelShape& shape) {
  if (shape == shape_) return;
  shape_ = shape;
  setNeedsDisplay();
}

void ResultsView::setRows(std::vector<SearchResult> rows) {
  if (rows == rows_) return;
  rows_ = std::move(rows);
  selection_ = rows_.empty() ? -1 : 0;
  firstVisibleRow_ = 0;
  setNeedsDisplay();
  if (onSelectionChange) onSelectionChange();
}

std::optional<SearchResult> ResultsView::selectedResult() const {
  if (selection_ < 0 || selection_ >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(selection_)];
}

bool ResultsView::scrollToRow(int row) {
  int first = firstVisibleRow_;
  if (row < first) first = row;
  if (row >= first + visibleRowLimit) first = row - visibleRowLimit + 1;
  first = std::clamp(first, 0, std::max(0, static_cast<int>(rows_.size()) - visibleRowLimit));
  bool moved = first != firstVisibleRow_;
  firstVisibleRow_ = first;
  return moved;
}

void ResultsView::select(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  scrollToRow(index);
  if (index == selection_) return;
  selection_ = index;
  setNeedsDisplay();
  if (onSelectionChange) onSelectionChange();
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

void ResultsView::setFooter(Footer footer) { footer_ = footer; }

std::string ResultsView::footerText(Footer footer) {
  std::string text;
  for (const auto& item : itemsOf(footer)) {
    if (!text.empty()) text += "   ";
    text += item.label;
    text += " ";
    text += item.keys;
  }
  return text;
}

std::optional<std::string> ResultsView::hintText(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  const auto* action = rows_[static_cast<std::size_t>(row)].entry.opens.as<Opening::Action>();
  if (action && action->action.is<RowAction::Notice>()) return std::nullopt;
  if (row == selection_) return "⏎";
  int d = row - firstVisibleRow_;
  if (d >= 0 && d < visibleRowLimit) return "⌘" + std::to_string(d + 1);
  return std::nullopt;
}

double ResultsView::iconSide() const {
  double h = shape_.rowHeight();
  return 2 * std::round((h * 23 / 40 - 1) / 2) + 1;
}

void ResultsView::draw(platform::GraphicsContext& context, const Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  double width = bounds().width();
  double s = iconSide();
  double limit = width - 89 - s;
  int lo = firstVisibleRow_;
  int hi = visibleEnd();
  for (int i = lo; i < hi; ++i) {
    const SearchResult& result = rows_[static_cast<std::size_t>(i)];
    Rect row = rowRect(i);
    if (i == selection_) {
      context.setFillColor(PanelColors::selection(look));
      context.fill(platform::Path::roundedRect(row.insetBy(14, 0), 8));
    }
    Rect icon{23, std::round(row.midY() - s / 2), s, s};
    std::optional<platform::Image> image = iconFor ? iconFor(result.entry, s) : std::nullopt;
    if (image) {
      context.drawImage(*image, icon);
    } else {
      context.setFillColor(PanelColors::separator(look));
      context.fill(platform::Path::roundedRect(icon, s / 4));
    }
    platform::TextLayoutOptions options;
    options.width = limit;
    options.truncation = platform::TextTruncation::tail;
    platform::TextLayout title(titleString(result, look), options);
    double tx = textX();
    if (!result.subtitle) {
      title.draw(context, {tx, row.midY() - title.size().height / 2});
    } else {
      platform::TextLayoutOptions subOptions = options;
      subOptions.truncation = result.subtitle->kind == Subtitle::Kind::path ? platform::TextTruncation::middle
                                                                               : platform::TextTruncation::tail;
      platform::TextLayout subtitle(
          AttributedString(result.subtitle->text, {Font::system(subheadlineSize), PanelColors::textSecondary(look)}),
          subOptions);
      double top = std::round((row.height() - (title.size().height + subtitle.size().height)) / 2 + row.minY());
      title.draw(context, {tx, top});
      subtitle.draw(context, {tx, top + title.size().height});
    }
    if (auto hint = hintText(i)) {
      platform::TextLayoutOptions hintOptions;
      hintOptions.width = 23;
      hintOptions.alignment = platform::TextAlignment::right;
      platform::TextLayout layout(
          AttributedString(*hint, {Font::system(12, FontWeight::medium), PanelColors::textSecondary(look)}),
          hintOptions);
      layout.draw(context, {row.maxX() - 23 - 23, row.midY() - layout.size().height / 2});
    }
  }
  if (hi <= lo) return;
  // The footer follows the last visible row, right-aligned on the hints' edge.
  double bottom = rowRect(hi - 1).maxY();
  context.setFillColor(PanelColors::separator(look));
  context.fillRect({14, bottom + 4, width - 28, 1});
  std::string text = footerText(footer_);
  if (text.empty()) return;
  platform::TextLayout footer(
      AttributedString(text, {Font::system(11), PanelColors::textSecondary(look)}));
  footer.draw(context, {width - 23 - footer.size().width, std::floor(bottom + 4 + 1 + 5.5)});
}

void ResultsView::mouseDown(const platform::Event& event) {
  auto row = rowAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!row) return;
  if (event.type == platform::Event::Type::rightMouseDown ||
      (event.modifierFlags & platform::ModifierFlag::control) != 0) {
    if (onSecondaryClick) onSecondaryClick(*row);
    return;
  }
  if (onActivate) onActivate(*row);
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
