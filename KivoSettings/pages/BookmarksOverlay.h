#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "core/sources/BookmarkSource.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The bookmark search page: the browsers Kivo reads, each with its switch and the number of
// bookmarks read (or, without access to its files, a way to grant it), and the two search
// settings: matching bookmarks among the ordinary results, and the keyword that searches
// bookmarks alone. It shows only what Kivo answered and reports each change.
class BookmarksOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  static constexpr const char* notRespondingText = "Kivo is not responding, so its browsers could not be checked.";
  static constexpr const char* noBrowserText = "No supported browser found.";
  static constexpr const char* keywordHint = "Type it and a space to search only bookmarks.";
  static constexpr const char* keywordRejected = "Not saved: use one word without spaces.";

  struct Row {
    std::shared_ptr<platform::StackView> stack;
    std::shared_ptr<SquareSwitch> toggle;
    std::vector<platform::ViewRef> trailing;
  };

  BookmarksOverlay(platform::ViewRef header, double sectionWidth);
  ~BookmarksOverlay() override;

  // Run by the Full Disk Access buttons; opens the desktop's place for that permission.
  std::function<void()> onOpenSystemSettings;
  // Installed by the settings window.
  std::function<void(const std::string& bundleIdentifier, bool isOn)> onToggle;
  std::function<void(bool)> onInListChange;
  std::function<void(const std::string&)> onKeywordChange;

  // Kivo's bookmarks status: its browsers, then its two search settings.
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  // None: Kivo did not answer.
  void applySources(const std::optional<std::vector<BookmarkSource>>& sources);
  // A missing value: Kivo did not answer it.
  void applySearch(std::optional<bool> showsInList, std::optional<std::string> keyword);

  // The controls' actions.
  void toggled(SquareSwitch& sender);
  void inListToggled();
  void openSystemSettings();
  // There is no pane for this permission on this desktop: Linux grants Kivo every file the
  // user may read, so the button has nothing to open.
  static void openFullDiskAccess();

  const std::optional<std::vector<BookmarkSource>>& sources() const { return sources_; }
  bool isSearchLive() const { return isSearchLive_; }
  bool showsInList() const { return showsInList_; }
  const std::string& keyword() const { return keyword_; }
  const std::map<std::string, Row>& rows() const { return rows_; }
  ListBoxView* box() const { return box_.get(); }
  // How many times the browser box was built, the first one included.
  int boxBuilds() const { return boxBuilds_; }
  ListBoxView& searchBox() { return *searchBox_; }
  SquareSwitch& inListSwitch() { return *inListSwitch_; }
  platform::TextField& keywordField() { return *keywordField_; }
  platform::TextField& keywordNote() { return *keywordNote_; }
  // The notice text on show in place of rows, none while browsers are listed.
  std::optional<std::string> notice() const;

 private:
  void buildSearchBox();
  void rebuildBox(const std::vector<platform::ViewRef>& rowViews);
  platform::ViewRef makeRow(const BookmarkSource& source);
  void updateRow(const BookmarkSource& source);
  std::vector<platform::ViewRef> trailingViews(const BookmarkSource& source);
  platform::ViewRef makeNotice(const std::string& text);
  void commitKeyword();
  void controlTextDidEndEditing(platform::TextField& field) override;

  std::optional<std::vector<BookmarkSource>> sources_;
  std::shared_ptr<platform::View> holder_;
  std::shared_ptr<ListBoxView> box_;
  std::map<std::string, Row> rows_;
  std::shared_ptr<ListBoxView> searchBox_;
  std::shared_ptr<SquareSwitch> inListSwitch_;
  std::shared_ptr<platform::TextField> keywordField_, keywordNote_;
  std::shared_ptr<platform::TextField> noticeLabel_;
  bool showsInList_ = true;
  std::string keyword_;
  bool isSearchLive_ = false;
  int boxBuilds_ = 0;
  std::vector<platform::ConstraintRef> boxConstraints_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
