#include "Kivo/panel/PanelContentView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/TextView.h"

namespace kivo {

PanelContentView::PanelContentView(std::shared_ptr<platform::TextField> field) : field_(std::move(field)) {
  setIdentifier("panelContent");
  addSubview(emojiGrid_);
  addSubview(clipColumn_);
  addSubview(results_);
  addSubview(resultPane_);
  addSubview(field_);
  addSubview(caret_);
  results_->setShape(shape_);
  resultPane_->setShape(shape_);
  emojiGrid_->setShape(shape_);
  clipColumn_->setShape(shape_);
  caret_->setFrame({0, 0, 4, 44});
  showFormParts();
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
  resultPane_->setFrame(frames.resultCard);
  auto metrics = field_->font().metrics();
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

void PanelContentView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  context.setFillColor(PanelColors::searchPane(*appearance));
  context.fill(platform::Path::roundedRect(paneFrames().searchPane, 12));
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
  setNeedsDisplay();
}

double PanelContentView::fittingHeight() const {
  if (shape_.form != PanelShape::Form::launcher) return shape_.size().height;
  int n = static_cast<int>(results_->rows().size());
  double pane = shape_.paneHeight();
  if (n > 0) return std::min(n, ResultsView::visibleRowLimit) * shape_.rowHeight() + 32 + pane + 14 + 11;
  return 14 + pane + 14;
}

double PanelContentView::caretX() const {
  const std::string& text = field_->stringValue();
  std::size_t location = text.size();
  if (auto* editor = field_->currentEditor()) location = std::min(editor->selectedRange().location, text.size());
  double width = platform::TextLayout::measure(
                     platform::AttributedString(text.substr(0, location), {field_->font(), platform::Color::black()}))
                     .width;
  return field_->frame().minX() + platform::TextField::horizontalPadding + width + 1;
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
