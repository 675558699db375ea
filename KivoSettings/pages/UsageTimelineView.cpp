/*
 * Draws the daily counts as a line over a tinted area and answers for the tool tips of the counted
 * days. setSummary derives the scale from the largest count, and pointFor turns a day and a count
 * into a point with it. Drawing, hit testing and tool tip areas share plotRect and step, so they
 * agree on where a day lies. Tool tip areas are stored as rectangles and must be rebuilt when the
 * summary or the size changes, while drawing works out its points afresh each time.
 */
#include "KivoSettings/pages/UsageTimelineView.h"

#include <algorithm>
#include <cmath>

#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/pages/UsageFormatting.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {
namespace {

// The horizontal scale has one step fewer than the days it shows.
constexpr int lastDay = UsageSummary::dayCount - 1;

// The font is made once, but the colour is resolved on each call so that a redraw after a change
// of appearance picks up the new one.
platform::TextAttributes labelAttributes() {
  static const platform::Font font = platform::Font::monospacedDigitSystem(10, platform::FontWeight::regular);
  return {font, platform::DynamicColor::secondaryLabel().resolved()};
}

}  // namespace

UsageTimelineView::UsageTimelineView(platform::Rect frame) : View(frame) {}

platform::Rect UsageTimelineView::plotRect() const {
  platform::Rect b = bounds();
  // Both bands come off the height: 160 points leave a plot of 128, from y 16 to 144 when the
  // bounds start at 0. A view lower than 32 points gets a plot of height 0, not a negative one.
  return {b.minX(), b.minY() + labelBand, b.width(), std::max(0.0, b.height() - 2 * labelBand)};
}

double UsageTimelineView::step() const { return plotRect().width() / lastDay; }

// The view is flipped, so larger counts have smaller y. With a plot from 16 to 144 and a ceiling
// of 4, a count of 1 lies at 144 - 1 * 128 / 4 = 112. The ceiling never falls below 1, so the
// division is defined.
platform::Point UsageTimelineView::pointFor(int index, std::int64_t count) const {
  platform::Rect plot = plotRect();
  return {plot.minX() + step() * index,
          plot.maxY() - static_cast<double>(count) * plot.height() / static_cast<double>(ceiling_)};
}

int UsageTimelineView::dayIndexAt(double x) const {
  double s = step();
  // Written as a negation so that a NaN step is caught along with zero and negative ones; the
  // division below needs a positive step.
  if (!(s > 0)) return 0;
  double nearest = std::round((x - plotRect().minX()) / s);  // halves away from zero
  // Clamping happens before the cast, because converting a NaN or an out of range double to int is
  // undefined. With a step of 10, x = 34 gives day 3 and x = 35 gives day 4.
  if (!(nearest > 0)) return 0;
  if (nearest > lastDay) return lastDay;
  return static_cast<int>(nearest);
}

std::string UsageTimelineView::toolTipText(platform::Point point) const {
  if (!summary_) return {};
  auto index = static_cast<std::size_t>(dayIndexAt(point.x));
  // dayIndexAt clamps to the full scale, not to the days present, so a shorter list needs its own
  // check.
  if (index >= summary_->days.size()) return {};
  const auto& day = summary_->days[index];
  if (!day.opened) return {};
  return usageDateFormatter("EEE d MMM").string(day.start) + ": " + usageCountStyle().format(*day.opened) + " " +
         (*day.opened == 1 ? "open" : "opens");
}

void UsageTimelineView::setSummary(std::optional<UsageSummary> summary) {
  if (summary == summary_) return;
  summary_ = std::move(summary);
  // Starting at 1 keeps pointFor from dividing by zero when there is no summary or every count is
  // 0.
  std::int64_t largest = 1;
  if (summary_) {
    for (const auto& day : summary_->days) {
      if (day.opened) largest = std::max(largest, *day.opened);
    }
  }
  ceiling_ = largest;
  ceilingText_ = usageCountStyle().format(ceiling_);
  setNeedsDisplay();
  rebuildToolTips();
}

void UsageTimelineView::setFrameSize(platform::Size size) {
  platform::Size old = frame().size;
  View::setFrameSize(size);
  // The areas depend on the step and the height, so an unchanged size keeps them as they are.
  if (old != size) rebuildToolTips();
}

void UsageTimelineView::rebuildToolTips() {
  ++toolTipBuilds_;
  removeAllToolTips();
  if (!summary_) return;
  platform::Rect b = bounds();
  double s = step();
  for (std::size_t i = 0; i < summary_->days.size(); ++i) {
    if (!summary_->days[i].opened) continue;
    // Each area reaches half a step to both sides of its day, matching the rounding in dayIndexAt:
    // with a step of 10, day 3 covers 25 to 35. The first and last day stick out of the bounds by
    // half a step, which the intersection cuts off.
    platform::Rect rect{plotRect().minX() + s * (static_cast<double>(i) - 0.5), b.minY(), s, b.height()};
    auto cut = rect.intersection(b);
    if (!cut) continue;
    addToolTipRect(*cut, [this](platform::Point point) { return toolTipText(point); });
  }
}

void UsageTimelineView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  platform::Rect plot = plotRect();
  // The hairlines, each on a whole point so that it stays one crisp point thick.
  context.setFillColor(platform::DynamicColor::separator().resolved());
  context.fillRect({plot.minX(), std::round(plot.maxY() - 0.5), plot.width(), 1});
  context.fillRect({plot.minX(), std::round(plot.minY() - 0.5), plot.width(), 1});
  if (!summary_) return;

  auto attributes = labelAttributes();
  platform::TextLayout scale(platform::AttributedString(ceilingText_, attributes));
  scale.draw(context, {plot.minX(), plot.minY() - scale.size().height - 2});
  if (!summary_->days.empty()) {
    auto& dates = usageDateFormatter("d MMM");
    platform::TextLayout first(platform::AttributedString(dates.string(summary_->days.front().start), attributes));
    platform::TextLayout last(platform::AttributedString(dates.string(summary_->days.back().start), attributes));
    first.draw(context, {plot.minX(), plot.maxY() + 3});
    last.draw(context, {plot.maxX() - last.size().width, plot.maxY() + 3});
  }

  std::vector<platform::Point> points;
  for (std::size_t i = 0; i < summary_->days.size(); ++i) {
    // The index i, not the position in points, sets x, so a day without a count leaves its place
    // empty and the line runs straight across it to the next counted day.
    if (const auto& opened = summary_->days[i].opened) points.push_back(pointFor(static_cast<int>(i), *opened));
  }
  if (points.empty()) return;
  platform::Path line;
  line.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
  // The area is a copy extended down to the baseline, so that the stroke follows only the counts
  // and not the sides and the bottom.
  platform::Path area = line;
  area.lineTo({points.back().x, plot.maxY()});
  area.lineTo({points.front().x, plot.maxY()});
  area.close();

  platform::Color accent = SettingsColors::settingsAccent().resolved();
  context.setFillColor(accent.withAlpha(accent.alpha * areaOpacity));
  context.fill(area);
  context.setStrokeColor(accent);
  context.setLineWidth(lineWidth);
  context.setLineJoin(platform::LineJoin::round);
  context.setLineCap(platform::LineCap::round);
  context.stroke(line);
  // One counted day gives a path without a segment, so a dot marks it.
  if (points.size() == 1) {
    context.setFillColor(accent);
    double r = dotDiameter / 2;
    context.fill(platform::Path::ellipse({points.front().x - r, points.front().y - r, dotDiameter, dotDiameter}));
  }
}

}  // namespace kivo
