#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/UsageSummary.h"
#include "platform/ui/View.h"

namespace kivo {

// The Statistics tab's line chart of the last 30 days' openings: hairlines at the top and the
// bottom of the plot, the largest count above the top line, the first and last date under the
// bottom one, a line through the counted days over a lightly tinted area, and a tool tip per
// counted day. Days before counting began make no point. Drawn with paths only; main thread.
class UsageTimelineView final : public platform::View {
 public:
  // The bands above and below the plot that hold its labels.
  static constexpr double labelBand = 16;
  static constexpr double lineWidth = 1.5;
  static constexpr double dotDiameter = 5;
  static constexpr double areaOpacity = 0.12;

  explicit UsageTimelineView(platform::Rect frame = {});

  const std::optional<UsageSummary>& summary() const { return summary_; }
  // A summary equal to the shown one changes nothing; any other recomputes the scale, redraws
  // and rebuilds the tool tips.
  void setSummary(std::optional<UsageSummary> summary);
  // The count the top of the plot stands for: the largest counted day, at least 1.
  std::int64_t ceiling() const { return ceiling_; }
  const std::string& ceilingText() const { return ceilingText_; }

  // The plot inside the bounds: the full width, the label bands cut off above and below.
  platform::Rect plotRect() const;
  // The horizontal distance between two days: the oldest on the left edge, today on the right.
  double step() const;
  // Where day `index` (0 the oldest) with `count` openings lies.
  platform::Point pointFor(int index, std::int64_t count) const;
  // The day nearest to x, 0 … 29.
  int dayIndexAt(double x) const;
  // What the tool tip says at a point: "Mon 2 Mar: 1 open", or nothing over an uncounted day.
  std::string toolTipText(platform::Point point) const;
  // How often the tool tips were rebuilt, so that a test sees an equal summary change nothing.
  int toolTipBuilds() const { return toolTipBuilds_; }

  bool isFlipped() const override { return true; }
  void setFrameSize(platform::Size size) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

 private:
  void rebuildToolTips();

  std::optional<UsageSummary> summary_;
  std::int64_t ceiling_ = 1;
  std::string ceilingText_ = "1";
  int toolTipBuilds_ = 0;
};

}  // namespace kivo
