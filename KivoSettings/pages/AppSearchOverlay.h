#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/pages/AppRowView.h"
#include "KivoSettings/pages/AppScan.h"
#include "core/search/AppEntry.h"
#include "core/search/AppPreferences.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The app search page: every installed app with the switch that lets Kivo offer it and the
// alias Kivo also finds it by, plus the apps no longer installed that still carry an alias, so
// they can be removed. The page shows the preferences Kivo last answered and hands each change
// on as the whole new value.
class AppSearchOverlay final : public FeaturePage {
 public:
  static constexpr const char* baseIdentifier = "kivo.appSearchOverlay";
  static constexpr const char* emptyText = "No apps match your search.";
  static constexpr const char* missingText =
      "This app is no longer on this computer, so its alias does nothing. Select it and press Delete to remove it.";
  static constexpr double listHeight = 313.5;

  struct ListedApp {
    std::string path;
    std::string name;
    bool isMissing = false;
    friend bool operator==(const ListedApp&, const ListedApp&) = default;
  };

  // Starts the scan of the installed apps at once.
  AppSearchOverlay(platform::ViewRef header, double sectionWidth);
  ~AppSearchOverlay() override;

  // Installed by the settings window; called after every change a person makes, never by apply.
  std::function<void(const AppPreferences&)> onChange;
  // The icon of an app, by its path with links resolved; the workspace's by default.
  std::function<std::optional<platform::Image>(const std::string&)> lookUpIcon;

  // Kivo's app search status: its preferences when the feature is on, else the unanswered page.
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  // No preferences: Kivo did not answer or app search is off.
  void applyPreferences(const std::optional<AppPreferences>& preferences, bool resetsPosition);

  // The controls' actions.
  void searchChanged() { reload(); }
  void toggled(SquareSwitch& sender);
  void badgeTapped(platform::Button& sender);
  void restoreTapped();
  // Return or a double click on a row: the alias sheet. Delete: removing a missing app.
  void openAliasSheet(int row);
  void deleteRow(int row);

  bool isAnswered() const { return isAnswered_; }
  const AppPreferences& preferences() const { return preferences_; }
  const std::vector<ListedApp>& order() const { return order_; }
  const std::optional<std::string>& selected() const { return selected_; }
  const std::vector<AppEntry>& apps() const { return apps_; }
  std::optional<ListedApp> listedApp(const std::string& path) const;
  // The row view on show for a path; none when its row is out of view (none is made).
  AppRowView* visibleRowView(const std::string& path);
  platform::SearchField& searchField() { return *searchField_; }
  ListTableView& tableView() { return *tableView_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  ListBoxView& listBox() { return *listBox_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  platform::TextField& nameHeader() { return *nameHeader_; }
  platform::TextField& aliasHeader() { return *aliasHeader_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  const std::shared_ptr<platform::Popover>& badgePopover() const { return badgePopover_; }

 private:
  class Table;
  friend class Table;

  void buildList();
  void reload();
  std::vector<ListedApp> missingApps(const std::string& query) const;
  void configure(AppRowView& row, const ListedApp& app);
  std::optional<platform::Image> icon(const std::string& path);
  void syncSelection();
  void commit();
  void remove(const std::string& path);
  void aliasSheetEnded(const std::string& path, const AppPreference& saved, const std::string& text, int code);
  std::shared_ptr<AppRowView> rowView(int row);

  std::shared_ptr<platform::SearchField> searchField_;
  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<ListTableView> tableView_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::TextField> emptyLabel_, nameHeader_, aliasHeader_;
  std::shared_ptr<platform::Button> restoreButton_;
  std::shared_ptr<Table> table_;
  bool isAnswered_ = false;
  std::optional<std::string> selected_;
  bool isLayingOut_ = false;
  std::shared_ptr<platform::Popover> badgePopover_;
  std::vector<AppEntry> apps_;
  std::unique_ptr<AppScan> pendingScan_;
  std::map<std::string, std::string, std::less<>> appNames_;
  std::map<std::string, std::optional<platform::Image>, std::less<>> icons_;
  AppPreferences preferences_;
  std::vector<ListedApp> order_;
  std::map<std::string, int, std::less<>> rowIndex_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
