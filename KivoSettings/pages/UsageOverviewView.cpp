/*
 * Shows one optional usage summary as four count tiles, a chart and a footnote. setSummary stores
 * the summary and calls update, which writes the tile texts, passes the summary to the chart,
 * picks the footnote and then asks for a new layout. Without a summary the tiles show
 * StatTile::noValue and the footnote is empty. intrinsicContentSize and layout add up the same
 * heights and gaps, so a change to one needs the same change in the other.
 */
#include "KivoSettings/pages/UsageOverviewView.h"

#include <algorithm>

#include "KivoSettings/pages/UsageFormatting.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

UsageOverviewView::UsageOverviewView(platform::Rect frame)
    : View(frame),
      tiles_{std::make_shared<StatTile>("Today"), std::make_shared<StatTile>("Last 7 days"),
             std::make_shared<StatTile>("Last 30 days"), std::make_shared<StatTile>("Total")},
      timeline_(std::make_shared<UsageTimelineView>()),
      footnote_(platform::TextField::label("")) {
  footnote_->setFont(platform::Font::system(11));
  footnote_->setTextColor(platform::DynamicColor::secondaryLabel());
  footnote_->setTruncation(platform::TextTruncation::tail);
  for (const auto& tile : tiles_) addSubview(tile);
  addSubview(timeline_);
  addSubview(footnote_);
}

platform::Size UsageOverviewView::intrinsicContentSize() const {
  return {noIntrinsicMetric,
          StatTile::height + timelineGap + timelineHeight + footnoteGap + footnote_->fittingSize().height};
}

// Four tiles of equal width side by side, the chart across the whole width under them, the
// footnote on the leading edge at the bottom.
void UsageOverviewView::layout() {
  platform::Rect b = bounds();
  // Four tiles leave three gaps: a width of 448 gives (448 - 48) / 4 = 100 points each. Below 48
  // points the result would be negative, so it stops at 0.
  double tileWidth = std::max(0.0, (b.width() - 3 * tileSpacing) / 4);
  double top = b.maxY();  // y grows upwards
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    tiles_[i]->setFrame({b.minX() + static_cast<double>(i) * (tileWidth + tileSpacing), top - StatTile::height,
                         tileWidth, StatTile::height});
  }
  top -= StatTile::height + timelineGap;
  timeline_->setFrame({b.minX(), top - timelineHeight, b.width(), timelineHeight});
  top -= timelineHeight + footnoteGap;
  platform::Size note = footnote_->fittingSize();
  footnote_->setFrame({b.minX(), top - note.height, std::min(note.width, b.width()), note.height});
}

void UsageOverviewView::viewDidMoveToWindow() {
  View::viewDidMoveToWindow();
  // The window is null when the view has been taken out of one, and that must not count as
  // appearing.
  if (window() && onAppear) onAppear();
}

void UsageOverviewView::setSummary(std::optional<UsageSummary> summary) {
  summary_ = std::move(summary);
  update();
}

void UsageOverviewView::update() {
  const auto& style = usageCountStyle();
  if (summary_) {
    // The values stand in the order in which the constructor makes the tiles; reordering one list
    // alone would put counts under the wrong titles.
    std::int64_t values[] = {summary_->openedToday(), summary_->openedLast7Days(), summary_->openedLast30Days(),
                             summary_->total};
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->valueLabel().setStringValue(style.format(values[i]));
  } else {
    for (const auto& tile : tiles_) tile->valueLabel().setStringValue(StatTile::noValue);
  }
  timeline_->setSummary(summary_);
  if (!summary_) {
    footnote_->setStringValue("");
  } else if (!summary_->since) {
    footnote_->setStringValue("Nothing counted yet");
  } else {
    footnote_->setStringValue("Counting since " + usageDateFormatter("d MMM yyyy").string(*summary_->since));
  }
  // The footnote's frame follows the size of its text, so new text needs a new layout.
  setNeedsLayout();
}

}  // namespace kivo
