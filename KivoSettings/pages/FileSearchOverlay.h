#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "core/files/FileIndexRule.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace kivo {

class FolderRowView;

// The file search page: which folders Kivo indexes (a table of them, each with its options
// sheet), whether files show in the default search, and the files-only prefix. The page keeps
// nothing of its own: it shows Kivo's last answer and hands every edit, whole, to the window.
class FileSearchOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  static constexpr const char* emptyText = "No folders. Kivo finds no files.";
  static constexpr const char* standingNote = "One character that is not a letter or a number.";
  static constexpr const char* notSavedNote = "Not saved: use one character that is not a letter or a number.";
  static constexpr const char* takenNote = "Emoji uses this character. Choose another.";
  static constexpr double rowHeight = 45;

  // One table row: the folder it is known by, the path it shows, and the rules it stands for
  // (both synced-documents rules share one row).
  struct RowModel {
    std::string folder;
    std::string path;
    std::vector<FileIndexRule> covers;
    friend bool operator==(const RowModel&, const RowModel&) = default;
  };

  // One open options sheet.
  struct OptionsSheet {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::PopUpButton> subfolders;
    std::shared_ptr<platform::PopUpButton> kinds;
    std::shared_ptr<platform::TextField> skip;
    std::shared_ptr<platform::GridView> grid;
    std::shared_ptr<platform::Button> advanced;
    RowModel model;
  };

  // The sheet's buttons answer with their tags.
  enum SheetAnswer { cancelAnswer = 0, saveAnswer = 1, removeAnswer = 2 };

  // How the page asks a person for folders: shows a chooser on the window and answers the
  // chosen paths, or none when the person cancelled.
  using FolderChooser = std::function<void(platform::Window&, std::function<void(std::optional<std::vector<std::string>>)>)>;

  FileSearchOverlay(platform::ViewRef header, double sectionWidth);
  ~FileSearchOverlay() override;

  // Installed by the settings window; each gets the whole new value.
  std::function<void(const FileSearchRules&)> onChange;
  std::function<void(bool)> onInListChange;
  std::function<void(bool)> onPrefixEnabledChange;
  // Answers the prefix Kivo holds after the change, none without an answer.
  std::function<std::optional<std::string>(const std::string&)> onPrefixChange;
  // The open panel by default; tests put their own.
  FolderChooser chooseFolders;

  void apply(const std::optional<SettingsReply>& reply, bool opening) override;

  // Rows from rules: one per rule, except that both synced-documents rules share one.
  static std::vector<RowModel> makeRows(const std::vector<FileIndexRule>& rules, const std::string& home);
  static std::string displayName(const std::string& folder, const std::string& home);
  static const FileIndexRule& representativeRule(const RowModel& row);
  // What differs from the folder's default rule, or none when nothing does.
  static std::optional<std::string> detailsLine(const FileIndexRule& rule, const std::string& home);
  static std::set<std::string> parseSkipNames(const std::string& text);
  // The person's full name, or "Home" without one.
  static std::string homeName();

  void addFolders(const std::vector<std::string>& paths);
  void removeRow(const RowModel& model);
  void confirmRemove(int row);
  void restoreDefaults();
  void commitPrefix();

  // The options sheet.
  void openOptions(const std::string& folder);
  std::optional<OptionsSheet> makeOptionsSheet(const std::string& folder);
  void sheetEnded(int returnCode, const OptionsSheet& sheet);
  void saveOptions(const OptionsSheet& sheet);
  static void setAdvancedShown(bool shown, platform::GridView& grid);

  const std::vector<FileIndexRule>& rules() const { return rules_; }
  const std::vector<RowModel>& rows() const { return rows_; }
  const std::optional<std::string>& selected() const { return selected_; }
  bool isLive() const { return isLive_; }
  std::size_t cachedIcons() const { return icons_.size(); }
  ListTableView& table() { return *table_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  platform::Button& addButton() { return *addButton_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  SquareSwitch& inListSwitch() { return *inListSwitch_; }
  SquareSwitch& prefixSwitch() { return *prefixSwitch_; }
  platform::TextField& prefixField() { return *prefixField_; }
  platform::TextField& prefixNote() { return *prefixNote_; }

  // For the table's owner object.
  platform::ViewRef makeCell(platform::TableView& table, int row);
  void selectionChanged();

 private:
  class Table;

  void setupTable();
  void setupSwitchGroup();
  void setupButtons();
  void reloadRows();
  void applySelection();
  void configureCell(FolderRowView& view, const RowModel& model);
  std::optional<platform::Image> folderIcon(const std::string& path);
  void refreshPrefixControls();
  void showPrefixNote(std::optional<std::string> message);
  void addTapped();
  void restoreTapped();
  void controlTextDidEndEditing(platform::TextField& field) override;
  std::shared_ptr<platform::Button> makeSheetButton(const std::string& title, int tag);

  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<ListTableView> table_;
  std::shared_ptr<Table> tableOwner_;
  std::shared_ptr<platform::TextField> emptyLabel_;
  std::shared_ptr<platform::Button> addButton_, restoreButton_;
  std::vector<FileIndexRule> rules_;
  std::vector<RowModel> rows_;
  std::optional<std::string> selected_;
  bool isLayingOut_ = false;
  std::shared_ptr<SquareSwitch> inListSwitch_, prefixSwitch_;
  std::shared_ptr<platform::TextField> prefixField_, prefixNote_;
  bool showsFilesInList_ = true;
  bool isPrefixEnabled_ = false;
  std::string prefix_ = "'";
  bool isLive_ = false;
  std::map<std::string, std::optional<platform::Image>> icons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
