/*
 * Shows the folders Kivo indexes as a table, with two switches and a prefix field below it. Kivo's
 * reply enters through apply(), which sets the live state, the switch and prefix values and the
 * rules, then has reloadRows() derive the table rows from them. Adding, removing and restoring go
 * the other way: they change rules_, reload the rows and then hand the complete list to onChange.
 * Rows are derived data, so code that changes rules_ must call reloadRows() before it uses rows_
 * again. Selection is remembered by folder and not by index, which lets it survive a reload.
 * Callbacks that may run late hold a weak reference to alive_ and test it before they touch the
 * page.
 */
#include "KivoSettings/pages/FileSearchOverlay.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "KivoSettings/controls/PopUpChoices.h"
#include "KivoSettings/pages/FolderRowView.h"
#include "core/files/FileSearchSettings.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/OpenPanel.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
// Serves as column name, table identifier and reuse key. makeCell() asks the table for a cell
// under this name and gives the same name to the cells it creates, so the two uses must stay equal
// for reuse to work.
constexpr const char* rowIdentifier = "kivo.fileSearchOverlay.row";
// Written out and not computed: 5.5 × 45 = 247.5. A change of rowHeight needs a new value here, or
// the half row that hints at more content below is lost.
constexpr double listHeight = 247.5;  // five and a half rows
constexpr double listInset = 9;

// Cuts ASCII blanks from both ends and keeps inner ones. Text made of blanks alone gives an empty
// string, which callers use as "nothing entered".
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\v\f";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The home folder must match as a whole path component, hence the added slash: with home
// "/Users/ann", "/Users/ann/Docs" becomes "~/Docs" while "/Users/annex" stays as it is. An empty
// home or "/" shortens nothing, since it would put "~" before unrelated paths.
std::string abbreviated(const std::string& path, const std::string& home) {
  if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
  return path;
}

// The unlimited marker is tested first, so its numeric value never reaches the comparisons below.
// Zero, and a negative number that is not the marker, read as "No subfolders".
std::string levelText(std::int64_t levels) {
  if (levels == FileIndexRule::unlimited) return "All levels";
  if (levels == 1) return "1 level";
  if (levels >= 2) return std::to_string(levels) + " levels";
  return "No subfolders";
}

}  // namespace

// The table's data source and delegate: the table holds its owners weakly, and this one lives
// exactly as long as the page.
class FileSearchOverlay::Table final : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // Keeps a plain reference to the page, so it must not be called once the page is gone. Row data
  // is read from the page at each call and not copied, which is why reloadRows() fills rows_
  // before it tells the table about the new count.
  explicit Table(FileSearchOverlay& page) : page_(page) {}
  int numberOfRows(platform::TableView&) override { return static_cast<int>(page_.rows_.size()); }
  platform::ViewRef viewForRow(platform::TableView& table, const platform::TableColumn*, int row) override {
    return page_.makeCell(table, row);
  }
  std::shared_ptr<platform::TableRowView> rowViewForRow(platform::TableView& table, int) override {
    return ListSelectionRowView::dequeue(table);
  }
  // Without live rules the rows are only a greyed display of the defaults, so none can be
  // selected.
  bool shouldSelectRow(platform::TableView&, int) override { return page_.isLive_; }
  void selectionDidChange(platform::TableView&) override { page_.selectionChanged(); }

 private:
  FileSearchOverlay& page_;
};

FileSearchOverlay::FileSearchOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.fileSearchOverlay", "kivo.fileSearchOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      table_(std::make_shared<ListTableView>()),
      emptyLabel_(platform::TextField::label(emptyText)),
      addButton_(std::make_shared<platform::Button>("Add Folder\u2026")),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")),
      rules_(FileIndexRule::defaults()),
      inListSwitch_(std::make_shared<SquareSwitch>()),
      prefixSwitch_(std::make_shared<SquareSwitch>()),
      prefixField_(std::make_shared<platform::TextField>("'")),
      prefixNote_(platform::TextField::label(standingNote)) {
  // Must exist before setupTable(), which hands it to the table. This member is the strong
  // reference that keeps the data source and delegate alive.
  tableOwner_ = std::make_shared<Table>(*this);
  // Built after the base, so that every control exists before the first reload; Done then
  // moves into the footer.
  setupTable();
  setupSwitchGroup();
  setupButtons();
  // The default chooser answers an empty optional for any response but OK, so a cancelled panel
  // stays distinct from a list of paths. A caller may replace the function after construction;
  // addTapped() reads it at the moment of the click.
  chooseFolders = [](platform::Window& window, std::function<void(std::optional<std::vector<std::string>>)> done) {
    auto panel = std::make_shared<platform::OpenPanel>();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setAllowsMultipleSelection(true);
    panel->setPrompt("Add");
    panel->setMessage("Choose folders for Kivo to index");
    (void)panel->beginSheetModal(window, [panel = panel.get(), done = std::move(done)](int response) {
      if (response != platform::OpenPanel::okResponse) return done(std::nullopt);
      // File-system paths as they are, never percent-encoded.
      std::vector<std::string> paths;
      for (const auto& url : panel->urls()) paths.push_back(url.string());
      done(paths);
    });
  };
  // Fills the table with the default rules, not yet live, so the page has content before the first
  // apply().
  reloadRows();
}

FileSearchOverlay::~FileSearchOverlay() {
  *alive_ = false;
  // The field is shared and could outlive the page through another owner, so it must not keep a
  // pointer to this delegate.
  prefixField_->setDelegate(nullptr);
}

// --- Building ---

void FileSearchOverlay::setupTable() {
  identify(*listBox_, "kivo.fileSearchOverlay.list");
  listBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  table_->setRowHeight(rowHeight);
  table_->setIntercellSpacing({0, 0});
  table_->setBackgroundColor(platform::DynamicColor::clear());
  table_->setFocusRingType(platform::View::FocusRingType::none);
  table_->setSelectionHighlightStyle(platform::TableRowView::SelectionHighlightStyle::regular);
  auto column = std::make_shared<platform::TableColumn>(rowIdentifier);
  column->setResizesWithTable(true);
  table_->addTableColumn(column);
  identify(*table_, rowIdentifier);
  table_->setDataSource(tableOwner_);
  table_->setDelegate(tableOwner_);
  std::weak_ptr<bool> alive = alive_;
  // The handler is installed on table_ alone, which is a ListTableView, so the static cast holds.
  table_->onDoubleAction = [alive](platform::TableView& table) {
    if (!alive.expired()) static_cast<ListTableView&>(table).rowDoubleClicked();
  };
  // The index is checked against the current rows and then turned into a folder, because an index
  // stops being a reliable name for a row as soon as the rules change.
  table_->onOpen = [this, alive](int row) {
    if (alive.expired() || row < 0 || row >= static_cast<int>(rows_.size())) return;
    openOptions(rows_[static_cast<std::size_t>(row)].folder);
  };
  table_->onDelete = [this, alive](int row) {
    if (!alive.expired()) confirmRemove(row);
  };

  identify(*emptyLabel_, "kivo.fileSearchOverlay.empty");
  setUpEmptyLabel(*emptyLabel_);

  setUpListScroller(*scrollView_, table_);

  // The casts give both elements one type, which the braced list needs for its loop variable.
  for (auto& view : {std::static_pointer_cast<platform::View>(scrollView_), std::static_pointer_cast<platform::View>(emptyLabel_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listBox_->addSubview(view);
  }
  // The box's height is the list plus an inset above and below: 247.5 + 2 × 9 = 265.5. The empty
  // label's centre lies 9 + 123.75 = 132.75 below the box's top, the middle of the scroll view.
  LayoutConstraint::activate(
      {platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
       platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
       platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), listInset),
       platform::bottomAnchor(*scrollView_).equalTo(platform::bottomAnchor(*listBox_), -listInset),
       platform::heightAnchor(*scrollView_).equalToConstant(listHeight),
       platform::heightAnchor(*listBox_).equalToConstant(listHeight + 2 * listInset),
       platform::widthAnchor(*listBox_).equalToConstant(sectionWidth()),
       platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
       // Centred on the scroll view, which stands listInset below the box's top.
       platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), listInset + listHeight / 2)});
  content().addView(listBox_);
}

void FileSearchOverlay::setupSwitchGroup() {
  auto group = content().addGroup();
  identify(*group, "kivo.fileSearchOverlay.panelBox");
  group->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*group).equalToConstant(sectionWidth())});
  identify(*inListSwitch_, "kivo.fileSearchOverlay.inList");
  identify(*prefixSwitch_, "kivo.fileSearchOverlay.prefixSwitch");
  std::weak_ptr<bool> alive = alive_;
  // The switch handlers report the new state and leave the page's own copy alone;
  // showsFilesInList_ and isPrefixEnabled_ are updated from the reply in apply(). The callbacks
  // are tested at each use because they are installed after construction and may be empty.
  inListSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired() && onInListChange) onInListChange(inListSwitch_->isOn());
  };
  prefixSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired() && onPrefixEnabledChange) onPrefixEnabledChange(prefixSwitch_->isOn());
  };
  identify(*prefixField_, "kivo.fileSearchOverlay.prefix");
  prefixField_->setFont(platform::Font::system(13));
  prefixField_->setAlignment(platform::TextAlignment::center);
  // Makes the end of editing arrive in controlTextDidEndEditing(), which is where the prefix is
  // committed; there is no separate save button for it.
  prefixField_->setDelegate(this);
  prefixField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*prefixField_).equalToConstant(60)});
  identify(*prefixNote_, "kivo.fileSearchOverlay.prefixNote");
  double rowWidth = sectionWidth() - 28;
  auto row = [&](const std::string& title, std::shared_ptr<platform::TextField> note, platform::ViewRef control) {
    auto made = makeSettingRow(title, std::move(note), std::move(control), rowWidth);
    made->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({platform::widthAnchor(*made).equalToConstant(rowWidth)});
    group->addWideRow(made);
  };
  row("Show files in default search", platform::TextField::label("Matching files appear after apps."), inListSwitch_);
  row("Files-only prefix", platform::TextField::label("Start a search with the prefix to see only files."), prefixSwitch_);
  row("Prefix", prefixNote_, prefixField_);
}

void FileSearchOverlay::setupButtons() {
  identify(*addButton_, "kivo.fileSearchOverlay.add");
  identify(*restoreButton_, "kivo.fileSearchOverlay.restore");
  std::weak_ptr<bool> alive = alive_;
  addButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) addTapped();
  };
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  // A safe start until reloadRows() works out the real state from the rules.
  restoreButton_->setEnabled(false);
  setFooter(addButton_, restoreButton_);
}

// --- Rows ---

std::vector<FileSearchOverlay::RowModel> FileSearchOverlay::makeRows(const std::vector<FileIndexRule>& rules,
                                                                     const std::string& home) {
  // The two iCloud rules are merged only when both are present; a single one gets an ordinary row.
  // Rules [home, apps, other, drive] give three rows: home, then one row covering apps and drive,
  // then other. The shared row takes the place of whichever synced rule comes first.
  const std::string drive = FileIndexRule::iCloudDrivePath(home);
  const std::string apps = FileIndexRule::iCloudAppFolders(home);
  auto isSynced = [&](const FileIndexRule& rule) { return rule.folder == drive || rule.folder == apps; };
  bool hasDrive = std::any_of(rules.begin(), rules.end(), [&](const auto& r) { return r.folder == drive; });
  bool hasApps = std::any_of(rules.begin(), rules.end(), [&](const auto& r) { return r.folder == apps; });
  bool joins = hasDrive && hasApps;
  std::vector<RowModel> rows;
  bool joined = false;
  for (const auto& rule : rules) {
    if (!joins || !isSynced(rule)) {
      rows.push_back({rule.folder, abbreviated(rule.folder, home), {rule}});
      continue;
    }
    // The first synced rule stands for both; the others give no row of their own.
    if (joined) continue;
    joined = true;
    // The shared row is always known by the drive folder but shows the app folders' path,
    // whichever rule came first. Its fixed folder keeps selection and icon lookups steady when the
    // rules change order.
    RowModel row{drive, abbreviated(apps, home), {}};
    for (const auto& covered : rules) {
      if (isSynced(covered)) row.covers.push_back(covered);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FileSearchOverlay::homeName() {
  // The account's full name is the first field of its comment in the password database.
  std::string name;
  // The lookup can fail and the comment field can be null; both leave the name empty and end in
  // "Home". The comment field holds comma-separated parts, so "Ann Lee,Room 4" gives "Ann Lee".
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_gecos) {
    name = entry->pw_gecos;
    name = name.substr(0, name.find(','));
  }
  name = trimmed(name);
  return name.empty() ? "Home" : name;
}

// The special folders are compared by full path before the last component is taken, so a folder
// elsewhere with the same last component keeps its plain name. The root, and text without a slash,
// come back whole because there is no component to cut out.
std::string FileSearchOverlay::displayName(const std::string& folder, const std::string& home) {
  if (folder == home) return homeName();
  if (folder == FileIndexRule::iCloudDrivePath(home)) return "iCloud Drive";
  if (folder == FileIndexRule::iCloudAppFolders(home)) return "iCloud App Documents";
  auto slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder == "/") return folder;
  return folder.substr(slash + 1);
}

// Prefers the rule whose folder names the row, which for the shared row is the drive's rule even
// if the app folders' rule comes first in covers. The row must cover at least one rule, as those
// from makeRows() do, since front() on an empty vector is undefined. The reference points into the
// row and lives no longer than it.
const FileIndexRule& FileSearchOverlay::representativeRule(const RowModel& row) {
  for (const auto& rule : row.covers) {
    if (rule.folder == row.folder) return rule;
  }
  return row.covers.front();
}

// Compares with the default for this very folder, not with one general default, so equal options
// can give a line for one folder and none for another. If two levels and three skipped names both
// differ from the default, the line reads "2 levels · Skips 3 names".
std::optional<std::string> FileSearchOverlay::detailsLine(const FileIndexRule& rule, const std::string& home) {
  FileIndexRule standard = FileIndexRule::forFolder(rule.folder, home);
  std::vector<std::string> parts;
  if (rule.subfolderLevels != standard.subfolderLevels) parts.push_back(levelText(rule.subfolderLevels));
  if (rule.types != standard.types) parts.push_back(PopUpChoices::kindTitle(rule.types));
  if (rule.skip != standard.skip) {
    // Reached only when the default does skip something, so an empty set is a real difference and
    // has to be told.
    if (rule.skip.empty()) {
      parts.push_back("Skips nothing");
    } else if (rule.skip.size() == 1) {
      parts.push_back("Skips " + *rule.skip.begin());
    } else {
      parts.push_back("Skips " + std::to_string(rule.skip.size()) + " names");
    }
  }
  if (parts.empty()) return std::nullopt;
  std::string line = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) line += " \u00b7 " + parts[i];
  return line;
}

std::set<std::string> FileSearchOverlay::parseSkipNames(const std::string& text) {
  std::set<std::string> names;
  std::size_t start = 0;
  // The bound includes text.size() so that a trailing comma ends cleanly: in "a," the second pass
  // starts at 2, finds an empty piece and no comma, and stops. Empty pieces are dropped and the
  // set removes repeats, so "b, a,,b" gives {a, b}.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string piece = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) names.insert(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

void FileSearchOverlay::reloadRows() {
  // Updating the table can change its selection. The flag makes selectionChanged() ignore that, or
  // the remembered folder would be lost before applySelection() can put it back.
  isLayingOut_ = true;
  rows_ = makeRows(rules_, ruleHome());
  // A selection whose row has gone is dropped here, so applySelection() does not search for a
  // folder that is no longer listed.
  if (selected_ && std::none_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r.folder == *selected_; })) {
    selected_.reset();
  }
  // Icons last as long as their row. The cache stays no larger than the list, and a folder removed
  // and later added again has its icon looked up afresh.
  std::erase_if(icons_, [&](const auto& entry) {
    return std::none_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r.folder == entry.first; });
  });
  table_->syncRowCount(static_cast<int>(rows_.size()));
  // Cells already on display are refreshed in place, since a rule's options or the live state may
  // have changed while the row count stayed the same.
  table_->enumerateAvailableRowViews([&](platform::TableRowView&, int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    if (auto* cell = dynamic_cast<FolderRowView*>(table_->viewAtColumn(0, row, false))) {
      configureCell(*cell, rows_[static_cast<std::size_t>(row)]);
    }
  });
  applySelection();
  emptyLabel_->setHidden(!rows_.empty());
  addButton_->setEnabled(isLive_);
  // Needs no test of isLive_: without live rules apply() puts the defaults into rules_, which
  // makes this comparison turn the button off.
  restoreButton_->setEnabled(rules_ != FileIndexRule::defaults());
  isLayingOut_ = false;
}

void FileSearchOverlay::applySelection() {
  // While the page is not live the table shows no selection, but selected_ is left as it is, so
  // the row is selected again when live rules return and still contain the folder.
  if (isLive_ && selected_) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].folder == *selected_) {
        table_->selectRowIndexes({static_cast<int>(i)}, false);
        return;
      }
    }
  }
  table_->deselectAll();
}

void FileSearchOverlay::selectionChanged() {
  if (isLayingOut_) return;
  int row = table_->selectedRow();
  if (row >= 0 && row < static_cast<int>(rows_.size())) {
    selected_ = rows_[static_cast<std::size_t>(row)].folder;
  } else {
    selected_.reset();
  }
}

platform::ViewRef FileSearchOverlay::makeCell(platform::TableView& table, int row) {
  // A null view answers an index that no longer fits the rows.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  auto cell = std::dynamic_pointer_cast<FolderRowView>(table.makeView(rowIdentifier));
  if (!cell) cell = std::make_shared<FolderRowView>(rowIdentifier, rowHeight);
  // Reused and new cells both pass through here, because a reused one still carries another row's
  // content and colours.
  configureCell(*cell, rows_[static_cast<std::size_t>(row)]);
  return cell;
}

void FileSearchOverlay::configureCell(FolderRowView& view, const RowModel& model) {
  view.icon().setImage(folderIcon(model.folder));
  view.configure(model, ruleHome());
  auto fields = view.textFields();
  // The first field is the title and gets the primary colour; the rest are secondary. Without live
  // rules all of them share the tertiary colour and are disabled.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i == 0) {
      fields[i]->setTextColor(isLive_ ? platform::DynamicColor::label() : platform::DynamicColor::tertiaryLabel());
    } else {
      fields[i]->setTextColor(isLive_ ? platform::DynamicColor::secondaryLabel() : platform::DynamicColor::tertiaryLabel());
    }
    fields[i]->setEnabled(isLive_);
  }
}

std::optional<platform::Image> FileSearchOverlay::folderIcon(const std::string& path) {
  // Asks the workspace once per folder and keeps the answer until reloadRows() drops it; cells are
  // configured on each reload, so the lookup would otherwise be repeated every time.
  if (auto cached = icons_.find(path); cached != icons_.end()) return cached->second;
  auto image = platform::SystemPlatform::get<platform::Workspace>().iconForFile(path);
  icons_.emplace(path, image);
  return image;
}

// --- Kivo's answer ---

void FileSearchOverlay::apply(const std::optional<SettingsReply>& reply, bool opening) {
  // Rules count as live only if there is a reply, it says Kivo's file search is enabled, and it
  // carries rules. An empty list inside such a reply is still live and shows the empty text,
  // whereas a missing one shows the greyed defaults.
  std::optional<std::vector<FileIndexRule>> live;
  if (reply && reply->isEnabled == true && reply->fileSearchRules) live = reply->fileSearchRules->rules;
  // Set before refreshPrefixControls() and reloadRows(), which both read it to enable controls and
  // choose colours.
  isLive_ = live.has_value();
  if (reply) {
    // A value missing from the reply leaves the last known one in place, so a partial answer does
    // not reset the switches or the prefix.
    if (reply->fileSearchInList) showsFilesInList_ = *reply->fileSearchInList;
    if (reply->fileSearchPrefixEnabled) isPrefixEnabled_ = *reply->fileSearchPrefixEnabled;
    if (reply->fileSearchPrefix) prefix_ = *reply->fileSearchPrefix;
  }
  // Comes before reloadRows(), which would otherwise select the row from the previous visit again.
  if (opening) selected_.reset();
  refreshPrefixControls();
  rules_ = live ? *live : FileIndexRule::defaults();
  reloadRows();
  if (opening) scrollView_->scrollToBeginningOfDocument();
}

// --- Adding, removing, restoring ---

void FileSearchOverlay::addTapped() {
  auto* host = window();
  if (!host || !chooseFolders) return;
  std::weak_ptr<bool> alive = alive_;
  // An empty optional means the person cancelled. The page may have gone while the panel was open,
  // so alive is tested before the call.
  chooseFolders(*host, [this, alive](std::optional<std::vector<std::string>> paths) {
    if (!alive.expired() && paths) addFolders(*paths);
  });
}

void FileSearchOverlay::addFolders(const std::vector<std::string>& paths) {
  const std::string home = ruleHome();
  std::set<std::string> existing;
  for (const auto& rule : rules_) existing.insert(rule.folder);
  std::vector<FileIndexRule> added;
  for (const auto& path : paths) {
    // Duplicates are judged by the folder that forFolder() puts in the rule, not by the raw path,
    // so the comparison uses the same form as the rules already listed.
    FileIndexRule candidate = FileIndexRule::forFolder(path, home);
    // A folder chosen twice at once is added once.
    if (existing.insert(candidate.folder).second) added.push_back(std::move(candidate));
  }
  // When every chosen folder is listed already, nothing is reloaded or reported.
  if (added.empty()) return;
  std::size_t watchable = 0;
  while (watchable < rules_.size() && rules_[watchable].isWatchable(home)) ++watchable;
  // New watchable rules go behind the leading run of watchable ones, the others to the very end,
  // each group in the order chosen. With W watchable and N not, [W1, W2, N1] plus N2 and W3
  // becomes [W1, W2, W3, N1, N2].
  std::vector<FileIndexRule> front, back;
  for (const auto& rule : added) (rule.isWatchable(home) ? front : back).push_back(rule);
  rules_.insert(rules_.begin() + static_cast<std::ptrdiff_t>(watchable), front.begin(), front.end());
  rules_.insert(rules_.end(), back.begin(), back.end());
  reloadRows();
  // Selects and reveals the topmost row that holds an added rule. It searches covers and not the
  // row's folder, because an added app folders' rule may have joined the drive's row, which bears
  // the drive's name.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    bool covers = std::any_of(rows_[i].covers.begin(), rows_[i].covers.end(), [&](const FileIndexRule& rule) {
      return std::any_of(added.begin(), added.end(), [&](const FileIndexRule& a) { return a.folder == rule.folder; });
    });
    if (!covers) continue;
    selected_ = rows_[i].folder;
    applySelection();
    table_->scrollRowToVisible(static_cast<int>(i));
    break;
  }
  if (onChange) onChange(FileSearchRules{rules_});
}

void FileSearchOverlay::confirmRemove(int row) {
  auto* host = window();
  if (!isLive_ || !host || row < 0 || row >= static_cast<int>(rows_.size())) return;
  // A copy, since the rows can be rebuilt while the alert is open and the index could by then mean
  // another folder.
  RowModel confirmed = rows_[static_cast<std::size_t>(row)];
  auto alert = std::make_shared<platform::Alert>();
  alert->setMessageText("Remove \u201C" + displayName(confirmed.folder, ruleHome()) + "\u201D?");
  alert->setInformativeText("Kivo stops finding files in it. The folder stays where it is.");
  // Added first, so firstButtonReturn in the answer below stands for Remove.
  alert->addButtonWithTitle("Remove")->setHasDestructiveAction(true);
  alert->addButtonWithTitle("Cancel");
  std::weak_ptr<bool> alive = alive_;
  (void)alert->beginSheetModal(*host, [this, alive, alert, confirmed](int response) {
    if (response != platform::Alert::firstButtonReturn || alive.expired()) return;
    // The rows may have changed while the question was open: only that very row goes.
    if (std::find(rows_.begin(), rows_.end(), confirmed) != rows_.end()) removeRow(confirmed);
  });
}

void FileSearchOverlay::removeRow(const RowModel& model) {
  // Position, focus and covered folders are all gathered before reloadRows(). The reload replaces
  // rows_, and a model that refers to one of its elements must not be read afterwards.
  auto at = std::find(rows_.begin(), rows_.end(), model);
  std::optional<std::size_t> index;
  if (at != rows_.end()) index = static_cast<std::size_t>(at - rows_.begin());
  bool focused = window() && window()->firstResponder() == table_.get();
  std::set<std::string> folders;
  for (const auto& rule : model.covers) folders.insert(rule.folder);
  // Removes every rule the row stands for, so taking away the shared iCloud row removes both of
  // its rules.
  std::erase_if(rules_, [&](const FileIndexRule& rule) { return folders.contains(rule.folder); });
  reloadRows();
  if (index && !rows_.empty()) {
    // Selects the row that moved into the gap, or the new last one: removing index 2 of three rows
    // gives min(2, 1) = 1. Repeated deletes from the keyboard can thus go on down the list.
    selected_ = rows_[std::min(*index, rows_.size() - 1)].folder;
    applySelection();
  }
  if (onChange) onChange(FileSearchRules{rules_});
  // With no row left, keyboard focus moves from the empty table to the button that can fill it,
  // but only if the table had the focus before.
  if (focused && rows_.empty() && window()) window()->makeFirstResponder(addButton_.get());
}

void FileSearchOverlay::restoreTapped() {
  auto* host = window();
  if (!host) return;
  confirmRestoreDefaults("Go back to the default folders and remove the ones you added?", "This can\u2019t be undone.",
                         *host, alive_, [this] { restoreDefaults(); });
}

void FileSearchOverlay::restoreDefaults() {
  auto standard = FileIndexRule::defaults();
  // Rules that already equal the defaults cause no reload and no report.
  if (rules_ == standard) return;
  rules_ = std::move(standard);
  reloadRows();
  if (onChange) onChange(FileSearchRules{rules_});
}

// --- Switches and prefix ---

void FileSearchOverlay::refreshPrefixControls() {
  inListSwitch_->apply(showsFilesInList_);
  prefixSwitch_->apply(isPrefixEnabled_);
  inListSwitch_->setEnabled(isLive_);
  prefixSwitch_->setEnabled(isLive_);
  // The field needs both live rules and the prefix switch on; the switches need only the former.
  prefixField_->setEnabled(isLive_ && isPrefixEnabled_);
  // A reply never overwrites what the person is typing.
  if (prefixField_->currentEditor()) return;
  prefixField_->setStringValue(prefix_);
  showPrefixNote(std::nullopt);
}

void FileSearchOverlay::showPrefixNote(std::optional<std::string> message) {
  std::optional<std::string> conflict;
  if (isPrefixEnabled_ && !prefix_.empty()) {
    // No conflict is mapped to folderLine, which falls into the default case and gives no text, so
    // folderLine itself is not announced either. The test uses prefix_, the value from Kivo's last
    // reply, and not what stands in the field.
    switch (FileSearchSettings::conflictingOption(prefix_).value_or(FolderBrowsingOption::folderLine)) {
      case FolderBrowsingOption::fileExtensions: conflict = "File extension filtering is off while this prefix is on."; break;
      case FolderBrowsingOption::typedPaths: conflict = "Typed paths are off while this prefix is on."; break;
      default: break;
    }
  }
  // A message about the current edit comes first, then a conflict, then the standing hint.
  prefixNote_->setStringValue(message ? *message : conflict ? *conflict : standingNote);
}

void FileSearchOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (&field == prefixField_.get()) commitPrefix();
}

void FileSearchOverlay::commitPrefix() {
  std::string text = trimmed(prefixField_->stringValue());
  // A refused text stays in the field, so the person can correct it, and nothing is sent.
  if (!FileSearchSettings::isAcceptablePrefix(text)) {
    showPrefixNote(notSavedNote);
    return;
  }
  prefixField_->setStringValue(text);
  // An unchanged prefix is not sent again, but the note is still reset, which clears an earlier
  // "Not saved" after the old character is typed back.
  if (text == prefix_ || !onPrefixChange) {
    showPrefixNote(std::nullopt);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto held = onPrefixChange(text);
  // The callback runs outside code that may close the page, so no member is touched until this
  // test has passed.
  if (alive.expired()) return;
  // No answer counts as no objection. An answer other than the text sent means Kivo kept another
  // prefix: if ";" was sent and "'" comes back, the note says the character is taken.
  if (!held || *held == text) {
    showPrefixNote(std::nullopt);
  } else {
    showPrefixNote(takenNote);
  }
}

}  // namespace kivo
