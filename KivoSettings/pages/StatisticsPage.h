#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KivoSettings/pages/MostOpenedRow.h"
#include "KivoSettings/pages/UsageOverviewView.h"
#include "QorApp/QorSettingsContentView.h"
#include "QorApp/QorSettingsGroup.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/UsageTopItem.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GridView.h"

namespace kivo {

// The Statistics tab: Kivo's figures of its own use (the overview of tiles, chart and
// footnote) and, under "Most Opened", the items opened most often with their icons. It shows
// only what Kivo answers, keeps no statistics of its own and sends nothing. Icons are looked up
// on the main thread only once their files have been touched off it, only while the tab is in
// a window, and once per path while the path stays listed. Main thread only.
class StatisticsPage final {
 public:
  static constexpr std::size_t rowCount = 5;
  static constexpr const char* emptyText = "Nothing opened yet";
  static constexpr const char* warmUpQueueLabel = "dk.brenvald.kivo.statistics-warmup";

  struct TopRow {
    platform::GridRow* row;  // owned by the list's group
    std::shared_ptr<MostOpenedRow> view;
  };

  StatisticsPage();
  ~StatisticsPage();
  StatisticsPage(const StatisticsPage&) = delete;
  StatisticsPage& operator=(const StatisticsPage&) = delete;

  // Fills the tab once: the overview's group, the heading, then the list's group with its five
  // rows and the empty row, `width` wide. Ends in the empty state.
  void build(qor::QorSettingsContentView& page, platform::ViewRef heading, double width);
  // Shows Kivo's usage reply; none shows the empty state.
  void apply(const std::optional<SettingsReply>& reply);
  // Looks up the icons still missing for shown rows whose item path is in `paths`.
  void showIcons(const std::set<std::string>& paths);

  // Prepares files for a fast icon look-up; called on the warm-up queue with its own copy of
  // the paths. Replaceable before the page is used.
  std::function<void(std::vector<std::string>)> warmUp;
  // The icon of a file (its symbolic links resolved by the caller); none when the desktop has
  // nothing to show.
  std::function<std::optional<platform::Image>(const std::string&)> lookUpIcon;

  UsageOverviewView& overview() { return *overview_; }
  const std::vector<TopRow>& topRows() const { return topRows_; }
  platform::GridRow* emptyRow() const { return emptyRow_; }
  std::shared_ptr<qor::QorSettingsGroup> topGroup() const { return topGroup_.lock(); }
  const std::vector<UsageTopItem>& items() const { return items_; }
  const std::map<std::string, std::optional<platform::Image>>& icons() const { return icons_; }
  const std::set<std::string>& warmed() const { return warmed_; }

  // One queue for the whole program.
  static platform::SerialQueue& warmUpQueue();
  // Touches each file as a look-up will: its links resolved, its entry read; errors ignored.
  static void defaultWarmUp(const std::vector<std::string>& paths);

 private:
  void startWarmUp(std::vector<std::string> paths);

  std::shared_ptr<UsageOverviewView> overview_;
  std::vector<TopRow> topRows_;
  platform::GridRow* emptyRow_ = nullptr;
  std::weak_ptr<qor::QorSettingsGroup> topGroup_;
  std::vector<UsageTopItem> items_;
  std::map<std::string, std::optional<platform::Image>> icons_;
  std::set<std::string> warmed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
