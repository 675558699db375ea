#include "Kivo/panel/ResultsView.h"

#include "platform/graphics/SymbolImage.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/TitleLayouts.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"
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

// The key symbols are drawn a size up so that they read as large as the letters beside them.
int keyPoints(std::string_view character) {
  if (character == "⌘") return 11;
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

ResultsView::ResultsView() { setIdentifier("results"); }

void ResultsView::setShape(const PanelShape& shape) {
  if (shape == shape_) return;
  shape_ = shape;
  setNeedsDisplay();
}

void ResultsView::setRows(std::vector<SearchResult> rows) {
  if (rows == rows_) {
    // Rows are the same entries by identity; a notice that only changed its words (a refusal
    // after another) is still drawn anew, keeping the selection and the window.
    bool sameTitles = std::equal(rows.begin(), rows.end(), rows_.begin(),
                                 [](const SearchResult& a, const SearchResult& b) { return a.entry.name == b.entry.name; });
    if (sameTitles) return;
    rows_ = std::move(rows);
    builtRows_.assign(rows_.size(), std::nullopt);
    setNeedsDisplay();
    return;
  }
  rows_ = std::move(rows);
  builtRows_.assign(rows_.size(), std::nullopt);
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

AttributedString ResultsView::footerAttributedText(Footer footer, const platform::Color& color) {
  AttributedString out;
  TextAttributes small{PanelFonts::smallHint(11), color};
  bool first = true;
  for (const auto& item : itemsOf(footer)) {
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
  if (row == selection_) return "⏎";
  int d = row - firstVisibleRow_;
  if (d >= 0 && d < visibleRowLimit) return "⌘" + std::to_string(d + 1);
  return std::nullopt;
}

double ResultsView::iconSide() const { return iconSide(shape_); }

const ResultsView::Row& ResultsView::builtRow(int index, double width, const platform::Appearance& appearance) {
  auto slot = static_cast<std::size_t>(index);
  if (builtRows_.size() != rows_.size()) builtRows_.assign(rows_.size(), std::nullopt);
  auto& built = builtRows_[slot];
  if (built && built->titleWidth == width && built->appearance == appearance.name()) return *built;
  const SearchResult& result = rows_[slot];
  ResultTitleLayout& titles = titleLayoutFor(appearance);
  Row row;
  row.title = titles.fitAttributedTitle(result.entry.name, result.matched, TitleAlignment::left, width);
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

void ResultsView::draw(platform::GraphicsContext& context, const Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  DrawingEnvironment environment = DrawingEnvironment::of(*this);
  platform::Color secondary = PanelColors::textSecondary().resolved(look);
  double width = bounds().width();
  double s = iconSide();
  double limit = width - 89 - s;
  int lo = firstVisibleRow_;
  int hi = visibleEnd();
  for (int i = lo; i < hi; ++i) {
    const SearchResult& result = rows_[static_cast<std::size_t>(i)];
    Rect row = rowRect(i);
    if (i == selection_) {
      context.setFillColor(PanelColors::selectionFill().resolved(look));
      context.fill(platform::Path::roundedRect(row.insetBy(14, 0), 8));
    }
    Rect square{23, std::round(row.midY() - s / 2), s, s};
    std::optional<platform::Image> own;
    // An action row shows its action's symbol; a symbol we have not drawn leaves the square empty.
    const auto* action = result.entry.opens.as<Opening::Action>();
    std::optional<std::string> symbol = action ? action->action.symbolName() : std::nullopt;
    if (symbol) {
      own = symbolImage(*symbol, s, environment, look);
    } else if (customIcon) {
      own = customIcon(result.entry);
    }
    if (own && own->size().width > 0 && own->size().height > 0) {
      double factor = std::min(s / own->size().width, s / own->size().height);
      double w = std::round(own->size().width * factor), h = std::round(own->size().height * factor);
      context.drawImage(*own, {std::round(square.midX() - w / 2), std::round(square.midY() - h / 2), w, h});
    } else if (icons && !symbol) {
      // An icon that cannot be had leaves its square empty; the row is drawn all the same.
      if (auto image = icons->icon({iconSubject(result.entry), s}, environment.appearance, environment.scale)) {
        context.drawImage(*image, square);
      }
    }
    const Row& built = builtRow(i, limit, look);
    platform::TextLayoutOptions options;
    options.width = built.titleWidth;
    options.truncation = platform::TextTruncation::tail;
    platform::TextLayout title(built.title.text.string, options);
    double tx = textX();
    if (!built.subtitle) {
      title.draw(context, {tx, row.midY() - built.title.height / 2});
    } else {
      platform::TextLayoutOptions subOptions = options;
      subOptions.truncation = built.subtitle->paragraph.lineBreak == LineBreak::truncateHead
                                  ? platform::TextTruncation::head
                                  : platform::TextTruncation::tail;
      platform::TextLayout subtitle(built.subtitle->string, subOptions);
      double top = std::round((row.height() - (built.title.height + built.subtitleHeight)) / 2 + row.minY());
      title.draw(context, {tx, top});
      subtitle.draw(context, {tx, top + built.title.height});
    }
    if (auto hint = hintText(i)) {
      AttributedString text;
      if (hint->starts_with("⌘")) {
        text.append("⌘", {PanelFonts::smallHint(11), secondary});
        text.append(hint->substr(std::string_view("⌘").size()), {PanelFonts::smallHint(12), secondary});
      } else {
        text.append(*hint, {PanelFonts::smallHint(13), secondary});
      }
      platform::TextLayoutOptions hintOptions;
      hintOptions.width = 23;
      hintOptions.alignment = platform::TextAlignment::right;
      platform::TextLayout layout(text, hintOptions);
      layout.draw(context, {row.maxX() - 23 - 23, row.midY() - layout.size().height / 2});
    }
  }
  if (hi <= lo) return;
  // The footer follows the last visible row, right-aligned on the hints' edge.
  double bottom = rowRect(hi - 1).maxY();
  context.setFillColor(PanelColors::resultPaneBorder().resolved(look));
  context.fillRect({14, bottom + 4, width - 28, 1});
  AttributedString text = footerAttributedText(footer_, secondary);
  if (text.string().empty()) return;
  platform::TextLayout footer(text);
  double footerWidth = std::ceil(footer.size().width);
  double y = std::floor(bottom + 4 + 1 + 5.5);
  footer.draw(context, {width - 23 - footerWidth, y + (16 - footer.size().height) / 2});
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
