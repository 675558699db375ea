#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "core/clipboard/SnippetShadow.h"
#include "core/clipboard/Snippets.h"
#include "platform/ui/Button.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The snippets page: a searchable list of every snippet with its name and trigger, an editor
// sheet to add, change or delete one, whether triggers expand while typing, and the prefix typed
// before every trigger. A row whose snippet can never be inserted, or whose trigger never
// expands, carries a warning badge. The page keeps no settings of its own: it edits a copy of
// Kivo's list and hands every change to the window.
class SnippetOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  static constexpr const char* emptyText = "No snippets. Add one to insert it from the panel.";
  static constexpr const char* noMatchText = "No snippets match your search.";
  static constexpr const char* rowIdentifier = "kivo.snippetOverlay.row";
  static constexpr double rowHeight = 32;
  static constexpr double listHeight = 304;

  struct Warning {
    std::string text;
    platform::DynamicColor color;
  };

  SnippetOverlay(platform::ViewRef header, double sectionWidth);
  ~SnippetOverlay() override;

  // Installed by the settings window.
  std::function<void(bool)> onExpansionChange;
  std::function<void(const SnippetSettings&, const std::string& prefix)> onChange;

  // A status reply: the list only while snippets are on, the flag and the prefix as given.
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  // No list: the feature is not available now (everything but the search disabled, the old
  // list kept and shown disabled). No flag or prefix keeps the page's own.
  void apply(std::optional<std::vector<Snippet>> list, std::optional<bool> expandsTriggers,
             std::optional<std::string> prefix, bool resetting);

  std::optional<Warning> warning(std::size_t index) const;
  // The editor sheet for the snippet at `index`, or for a new one.
  void openEditor(std::size_t index, bool isNew);
  void deleteSnippet(std::size_t index);
  void addTapped();
  void searchChanged() { reload(); }
  void expansionToggled();
  void badgeTapped(platform::Control& sender);

  const std::vector<Snippet>& snippets() const { return snippets_; }
  const std::vector<std::size_t>& shown() const { return shown_; }
  std::optional<std::size_t> selected() const { return selected_; }
  const std::string& prefix() const { return prefix_; }
  bool expandsTriggers() const { return expandsTriggers_; }
  bool isLive() const { return isLive_; }
  const std::map<std::int64_t, SnippetShadow>& shadows() const { return shadows_; }
  ListTableView& tableView() { return *tableView_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  platform::SearchField& searchField() { return *searchField_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  platform::Button& addButton() { return *addButton_; }
  SquareSwitch& expansionSwitch() { return *expansionSwitch_; }
  platform::TextField& prefixField() { return *prefixField_; }
  platform::Popover* badgePopover() const { return badgePopover_.get(); }
  // The row view that shows snippet `index` now, if the table has one.
  ListTextRowView* rowOf(std::size_t index);

 private:
  class Table;
  friend class Table;

  void buildListBox();
  void buildSettings();
  void reload();
  void syncSelection();
  void configure(ListTextRowView& row, std::size_t index);
  std::string shownTrigger(const Snippet& snippet) const;
  void recompute() { shadows_ = SnippetShadow::analyze(snippets_, prefix_); }
  void changed();
  void editorEnded(std::size_t index, bool isNew, const Snippet& opened, int response, const std::string& name,
                   const std::string& trigger, const std::string& text);
  void askToDelete(int row);
  void openRow(int row);
  void controlTextDidEndEditing(platform::TextField& field) override;

  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<ListTableView> tableView_;
  std::vector<std::size_t> shown_;
  std::shared_ptr<platform::TextField> emptyLabel_;
  std::shared_ptr<platform::SearchField> searchField_;
  std::shared_ptr<platform::TextField> nameHeader_, triggerHeader_;
  std::shared_ptr<platform::Button> addButton_;
  std::optional<std::size_t> selected_;
  bool isLayingOut_ = false;
  std::shared_ptr<platform::Popover> badgePopover_;
  std::shared_ptr<SquareSwitch> expansionSwitch_;
  std::shared_ptr<platform::TextField> prefixField_;
  std::vector<Snippet> snippets_;
  std::map<std::int64_t, SnippetShadow> shadows_;
  std::string prefix_{Snippets::defaultPrefix};
  bool expandsTriggers_ = false;
  bool isLive_ = false;
  std::shared_ptr<Table> table_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
