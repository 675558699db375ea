#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "KivoSettings/pages/StatTile.h"
#include "KivoSettings/pages/UsageTimelineView.h"
#include "core/settings/UsageSummary.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// The top of the Statistics tab: four tiles (today, the last 7 and 30 days, and every opening
// since counting began), the chart of the 30 days under them, and a footnote saying since
// when Kivo counts. Its width is given; its height follows from what it holds.
class UsageOverviewView final : public platform::View {
 public:
  static constexpr double tileSpacing = 16;
  static constexpr double timelineGap = 14;
  static constexpr double timelineHeight = 160;
  static constexpr double footnoteGap = 6;

  explicit UsageOverviewView(platform::Rect frame = {});

  std::array<std::shared_ptr<StatTile>, 4>& tiles() { return tiles_; }
  UsageTimelineView& timeline() { return *timeline_; }
  platform::TextField& footnote() { return *footnote_; }
  // Called each time the view is placed in a window.
  std::function<void()> onAppear;

  const std::optional<UsageSummary>& summary() const { return summary_; }
  // Every assignment refreshes the tiles, the chart and the footnote.
  void setSummary(std::optional<UsageSummary> summary);

  platform::Size intrinsicContentSize() const override;
  void layout() override;
  void viewDidMoveToWindow() override;

 private:
  void update();

  std::array<std::shared_ptr<StatTile>, 4> tiles_;
  std::shared_ptr<UsageTimelineView> timeline_;
  std::shared_ptr<platform::TextField> footnote_;
  std::optional<UsageSummary> summary_;
};

}  // namespace kivo
