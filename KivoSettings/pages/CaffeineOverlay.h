#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "core/models/Caffeine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The keep-awake page: the presets the panel offers (name, what each keeps awake and for how
// long), edited through an entry sheet, and the switch of the menu-bar cup. It keeps no setting
// of its own: Kivo's answer comes in through apply and every change goes out as the whole list.
class CaffeineOverlay final : public FeaturePage {
 public:
  static constexpr const char* emptyText = "No entries. Add one to keep this computer awake from the panel.";
  static constexpr const char* badgeText =
      "This entry keeps nothing awake yet, so it doesn't show in the panel. Double-click it to choose what to keep "
      "awake.";
  static constexpr double rowHeight = 32;
  static constexpr double listHeight = 304;
  static inline const std::vector<std::optional<std::int64_t>> standardDurations = {std::nullopt, 900, 1800,
                                                                                     3600,         7200, 14400};

  // What an entry sheet answered.
  struct EntryAnswer {
    std::string name;
    std::set<CaffeineTarget> targets;
    std::optional<std::int64_t> seconds;
    bool deletes = false;
  };

  CaffeineOverlay(platform::ViewRef header, double sectionWidth);
  ~CaffeineOverlay() override;

  // Installed by the settings window.
  std::function<void(bool)> onMenuBarChange;
  std::function<void(const CaffeineSettings&)> onChange;

  // Kivo's answer: the presets (none leaves the shown ones, disabled) and the menu-bar flag.
  void apply(std::optional<std::vector<CaffeinePreset>> presets, std::optional<bool> menuBar, bool scrollToTop);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;

  void addTapped();
  // The entry sheet for a preset (none: a new one); only when live and in a window.
  void openEditor(std::optional<int> row);
  void confirmRemoval(int row);
  void badgeTapped(platform::Button& badge);
  // The sheet's answer for the row it was opened for (none: a new preset), as it was then.
  void commitEntry(std::optional<int> row, const std::optional<CaffeinePreset>& original, const EntryAnswer& answer);
  void removePreset(int row);

  static std::string keepAwakeDurationText(std::optional<std::int64_t> seconds);
  static std::string presetSummary(const std::set<CaffeineTarget>& targets, std::optional<std::int64_t> seconds);
  static std::string targetTitle(CaffeineTarget target);
  static std::string targetToolTip(CaffeineTarget target);
  // Where a selection goes when the list changes under it: the same index when an equal item is
  // still there, else the first equal item, else none.
  template <typename Item>
  static std::optional<int> indexAfterUpdate(std::optional<int> selected, const std::vector<Item>& before,
                                             const std::vector<Item>& after) {
    if (!selected || *selected < 0 || *selected >= static_cast<int>(before.size())) return std::nullopt;
    const Item& item = before[static_cast<std::size_t>(*selected)];
    if (*selected < static_cast<int>(after.size()) && after[static_cast<std::size_t>(*selected)] == item) return selected;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == item) return static_cast<int>(i);
    }
    return std::nullopt;
  }

  const std::vector<CaffeinePreset>& presets() const { return presets_; }
  std::optional<int> selected() const { return selected_; }
  bool isLive() const { return isLive_; }
  bool showsMenuBarItem() const { return showsMenuBarItem_; }
  ListTableView& tableView() { return *tableView_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  platform::Button& addButton() { return *addButton_; }
  SquareSwitch& menuBarSwitch() { return *menuBarSwitch_; }
  platform::Popover* badgePopover() const { return badgePopover_.get(); }
  // The row's cell while the table holds it.
  ListTextRowView* rowView(int row);

 private:
  class Rows;
  void buildList();
  void buildMenuBarGroup();
  void reload();
  void restoreSelection();
  void configureRow(ListTextRowView& view, int row);
  void updateSelection();
  void showEntrySheet(std::optional<int> row);

  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<ListTableView> tableView_;
  std::shared_ptr<platform::TextField> emptyLabel_;
  std::shared_ptr<platform::TextField> nameHeader_;
  std::shared_ptr<platform::TextField> summaryHeader_;
  std::shared_ptr<platform::Button> addButton_;
  std::shared_ptr<SquareSwitch> menuBarSwitch_;
  std::vector<CaffeinePreset> presets_;
  std::optional<int> selected_;
  bool isLayingOut_ = false;
  std::shared_ptr<platform::Popover> badgePopover_;
  bool showsMenuBarItem_ = true;
  bool isLive_ = false;
  std::shared_ptr<Rows> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
