/*
 * Shows the installed and missing apps as one searchable table and turns each edit into a new set
 * of preferences. Data comes in through apply: the scanned apps and the answered preferences are
 * merged by reload into order_, the list of rows that the table's data source reads, and configure
 * paints a row from it. Edits go the other way: a switch, the alias sheet, a deletion or a restore
 * changes preferences_ first, then commit hands the whole value to onChange. Rows are remembered
 * by path rather than by number, because every reload may move them. Callbacks that can run late
 * hold a weak pointer to alive_ and check it before touching the page.
 */
#include "KivoSettings/pages/AppSearchOverlay.h"

#include <algorithm>

#include "core/search/ListFilter.h"
#include "platform/foundation/TextServices.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;

// The two strings below are built from this one when the program starts, so it has to stay above
// them.
const std::string base = AppSearchOverlay::baseIdentifier;
const std::string rowIdentifier = base + ".row";
// configure writes this prefix plus the app's path into each switch's identifier, and toggled cuts
// the path out again. Both must use the same prefix, or a switch no longer finds its app.
const std::string switchPrefix = base + ".switch.";

// Spaces and tabs off both ends; case and inner spaces stay.
std::string trimmedBlanks(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  // Text of nothing but blanks counts as empty: in the alias sheet that clears an installed app's
  // alias and removes a missing app.
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  // For " ab " first is 1 and last is 2, so 2 - 1 + 1 = 2 characters are kept from position 1:
  // "ab".
  return text.substr(first, last - first + 1);
}

// The name a missing app is listed by: its file name without the bundle's ".app", or without a
// desktop entry's ".desktop" (the bundles of this desktop), else the whole file name.
std::string missingName(const std::string& path) {
  std::string file = AppEntry::lastPathComponent(path);
  if (auto name = AppEntry::appBundleName(file)) return *name;
  constexpr std::string_view entry = ".desktop";
  // "foo.desktop" has 11 characters and the ending 8, which leaves "foo". A file called just
  // ".desktop" keeps its whole name, since cutting it would leave a row without a name.
  if (file.size() > entry.size() && file.ends_with(entry)) return file.substr(0, file.size() - entry.size());
  return file;
}

// The icon every missing app shows, made once: the desktop's icon for a program.
const std::optional<platform::Image>& genericAppIcon() {
  // Looked up at the first call, not at program start. An empty answer is kept as well and not
  // asked for again.
  static const std::optional<platform::Image> icon =
      platform::SystemPlatform::get<platform::Workspace>().iconForContentType("application/x-executable");
  return icon;
}

}  // namespace

// The page's table rows, answered from the page. The table holds its owners weakly; the page
// owns this one.
class AppSearchOverlay::Table final : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  explicit Table(AppSearchOverlay& page) : page_(page) {}
  int numberOfRows(platform::TableView&) override { return static_cast<int>(page_.order_.size()); }
  platform::ViewRef viewForRow(platform::TableView&, const platform::TableColumn*, int row) override {
    return page_.rowView(row);
  }
  std::shared_ptr<platform::TableRowView> rowViewForRow(platform::TableView& table, int) override {
    return ListSelectionRowView::dequeue(table);
  }
  // Until Kivo has answered, the rows are there to be read but cannot be selected.
  bool shouldSelectRow(platform::TableView&, int) override { return page_.isAnswered_; }
  void selectionDidChange(platform::TableView& table) override {
    // While reload rebuilds the rows, the table's selection changes are not the person's. Taking
    // them over would forget a selected app that the search merely hides.
    if (page_.isLayingOut_) return;
    int row = table.selectedRow();
    // The path is kept instead of the row number, so the selection follows its app when the order
    // changes. A row of -1 or one past the end means no selection.
    page_.selected_ = row >= 0 && row < static_cast<int>(page_.order_.size())
                          ? std::optional<std::string>(page_.order_[static_cast<std::size_t>(row)].path)
                          : std::nullopt;
  }

 private:
  AppSearchOverlay& page_;
};

AppSearchOverlay::AppSearchOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage(base, base + ".done", std::move(header), sectionWidth),
      searchField_(std::make_shared<platform::SearchField>()),
      listBox_(std::make_shared<ListBoxView>()),
      tableView_(std::make_shared<ListTableView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      emptyLabel_(platform::TextField::label(emptyText)),
      nameHeader_(makeColumnHeader("Name")),
      aliasHeader_(makeColumnHeader("Alias")),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")),
      table_(std::make_shared<Table>(*this)) {
  // Set before anything can ask for an icon. An icon already fetched stays in icons_, so a
  // function put here later serves just the paths not looked up yet.
  lookUpIcon = [](const std::string& path) {
    return platform::SystemPlatform::get<platform::Workspace>().iconForFile(path);
  };
  identify(*searchField_, base + ".search");
  identify(*listBox_, base + ".list");
  identify(*emptyLabel_, base + ".empty");
  identify(*nameHeader_, base + ".nameHeader");
  identify(*aliasHeader_, base + ".aliasHeader");
  identify(*restoreButton_, base + ".restore");
  identify(*tableView_, rowIdentifier);
  // The scan runs on its own queue while the page is being built. Nothing waits for it here; the
  // first applyPreferences does, or the scan's destructor if the page goes away before that.
  pendingScan_ = std::make_unique<AppScan>();
  buildList();
}

AppSearchOverlay::~AppSearchOverlay() {
  *alive_ = false;
  // There is a popover only once a badge has been tapped, hence the test.
  if (badgePopover_) badgePopover_->close();
}

void AppSearchOverlay::buildList() {
  // The controls are shared and could outlive the page, so each callback takes this weak pointer
  // along with the bare page pointer. Once alive_ is destroyed with the page, the callbacks do
  // nothing.
  std::weak_ptr<bool> alive = alive_;
  searchField_->setPlaceholderString("Search apps");
  searchField_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) searchChanged();
  };

  auto& table = *tableView_;
  table.setRowHeight(AppRowView::rowHeight);
  table.setIntercellSpacing({0, 0});
  table.setBackgroundColor(platform::DynamicColor::clear());
  table.setFocusRingType(platform::View::FocusRingType::none);
  table.setSelectionHighlightStyle(platform::TableRowView::SelectionHighlightStyle::regular);
  table.onDoubleAction = [this, alive](platform::TableView&) {
    if (!alive.expired()) tableView_->rowDoubleClicked();
  };
  auto column = std::make_shared<platform::TableColumn>(rowIdentifier);
  column->setResizesWithTable(true);
  table.addTableColumn(column);
  table.setDataSource(table_);
  table.setDelegate(table_);
  table.onOpen = [this, alive](int row) {
    if (!alive.expired()) openAliasSheet(row);
  };
  table.onDelete = [this, alive](int row) {
    if (!alive.expired()) deleteRow(row);
  };

  setUpEmptyLabel(*emptyLabel_);

  setUpListScroller(*scrollView_, tableView_);

  for (auto& view : {std::static_pointer_cast<platform::View>(searchField_), std::static_pointer_cast<platform::View>(nameHeader_),
                     std::static_pointer_cast<platform::View>(aliasHeader_), std::static_pointer_cast<platform::View>(scrollView_),
                     std::static_pointer_cast<platform::View>(emptyLabel_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listBox_->addSubview(view);
  }
  // Every part is placed against the box (the layout solves a view only against its
  // superview): the headers stand 9 points below the search field, the list right under them,
  // and the Alias header ends where the rows' aliases end.
  double searchHeight = searchField_->fittingSize().height;
  // With a search field 22 points high, for instance, the headers start at 9 + 22 + 9 = 40.
  // Headers 15 points high put the list at 55, and the box becomes 55 + 313.5 + 9 = 377.5 high.
  double headerTop = 9 + searchHeight + 9;
  double listTop = headerTop + nameHeader_->fittingSize().height;
  listBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The scroll view reaches the box's trailing edge without an inset, so the alias inset of 23 +
  // 30 + 8 = 61, counted from a row's edge, also fits the header. The empty text is centred on the
  // middle of the list area, not of the box.
  LayoutConstraint::activate(
      {platform::widthAnchor(*listBox_).equalToConstant(sectionWidth()),
       platform::heightAnchor(*listBox_).equalToConstant(listTop + listHeight + 9),
       platform::topAnchor(*searchField_).equalTo(platform::topAnchor(*listBox_), 9),
       platform::leadingAnchor(*searchField_).equalTo(platform::leadingAnchor(*listBox_), 14),
       platform::trailingAnchor(*searchField_).equalTo(platform::trailingAnchor(*listBox_), -14),
       platform::topAnchor(*nameHeader_).equalTo(platform::topAnchor(*listBox_), headerTop),
       platform::leadingAnchor(*nameHeader_).equalTo(platform::leadingAnchor(*listBox_), 14 + 9),
       platform::topAnchor(*aliasHeader_).equalTo(platform::topAnchor(*listBox_), headerTop),
       platform::trailingAnchor(*aliasHeader_).equalTo(platform::trailingAnchor(*listBox_), -AppRowView::aliasTrailingInset),
       platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), listTop),
       platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
       platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
       platform::heightAnchor(*scrollView_).equalToConstant(listHeight),
       platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
       platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), listTop + listHeight / 2)});

  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  // Stays off until applyPreferences brings preferences that are not empty.
  restoreButton_->setEnabled(false);
  content().addView(listBox_);
  setFooter(restoreButton_);
}

void AppSearchOverlay::apply(const std::optional<SettingsReply>& reply, bool opening) {
  // A reply that does not say the feature is on is treated like no reply, even if it carries
  // preferences.
  bool on = reply && reply->isEnabled == true;
  applyPreferences(on ? reply->appPreferences : std::nullopt, opening);
}

void AppSearchOverlay::applyPreferences(const std::optional<AppPreferences>& preferences, bool resetsPosition) {
  // A list once found is kept for the life of the page. While it is empty, each call looks again.
  if (apps_.empty()) {
    // The first list comes from the scan begun with the page; only when it found nothing is
    // the catalog asked again, here and now.
    if (pendingScan_) {
      // Blocks until the background scan has stored its list, so the first opening can take as
      // long as the rest of the scan.
      apps_ = pendingScan_->take();
    } else if (auto& catalog = AppScan::catalog()) {
      apps_ = catalog(platform::SystemPlatform::get<platform::Workspace>());
    }
    pendingScan_.reset();
    // The names by path also decide which apps are missing: a path in the preferences without an
    // entry here is not installed.
    appNames_.clear();
    for (const auto& app : apps_) appNames_[app.path] = app.name;
  }
  // Without an answer the apps are listed with default preferences. This and isAnswered_ must be
  // set before reload, which reads both for each row it configures and for the selection.
  preferences_ = preferences.value_or(AppPreferences{});
  isAnswered_ = preferences.has_value();
  if (resetsPosition) selected_.reset();
  reload();
  restoreButton_->setEnabled(!preferences_.isEmpty());
  // Scrolls after the reload, when the table already has its new number of rows.
  if (resetsPosition) {
    scrollView_->contentView().scrollToPoint({0, 0});
    scrollView_->reflectScrolledClipView();
  }
}

// Expects the query as ListFilter::normalize returns it, which is how reload passes it.
std::vector<AppSearchOverlay::ListedApp> AppSearchOverlay::missingApps(const std::string& query) const {
  std::vector<ListedApp> missing;
  for (const auto& path : preferences_.paths()) {
    if (appNames_.contains(path)) continue;
    AppPreference preference = preferences_.preference(path);
    // A missing app is listed for its alias alone; one that was merely switched off gets no row.
    if (preference.alias.empty()) continue;
    ListedApp app{path, missingName(path), true};
    if (ListFilter::matches(query, app.name, preference.alias)) missing.push_back(std::move(app));
  }
  std::ranges::sort(missing, [](const ListedApp& a, const ListedApp& b) {
    auto order = platform::TextServices::localizedStandardCompare(a.name, b.name);
    // Equal names are ordered by path, so two missing apps of the same name do not swap places
    // between reloads.
    return order != 0 ? order < 0 : a.path < b.path;
  });
  return missing;
}

// Answers for a path whether or not the search shows it, unlike order_. An empty result means the
// app is not installed and has no alias, so it can have no row.
std::optional<AppSearchOverlay::ListedApp> AppSearchOverlay::listedApp(const std::string& path) const {
  if (auto found = appNames_.find(path); found != appNames_.end()) return ListedApp{path, found->second, false};
  if (!preferences_.preference(path).alias.empty()) return ListedApp{path, missingName(path), true};
  return std::nullopt;
}

// Rebuilds the rows in three groups: apps switched on, apps switched off, missing apps. With A on,
// B off, C on and a missing D the order is A, C, B, D, and rowIndex_ gives B row 2. The first two
// groups keep the order of apps_; missingApps sorts the third.
void AppSearchOverlay::reload() {
  isLayingOut_ = true;
  std::string query = ListFilter::normalize(searchField_->stringValue());
  order_.clear();
  std::vector<ListedApp> disabled;
  for (const auto& app : apps_) {
    AppPreference preference = preferences_.preference(app.path);
    // The alias is matched for a switched-off app too, although its row does not show it, so a
    // search can find an app by a text that is not on screen.
    if (!ListFilter::matches(query, app.name, preference.alias)) continue;
    (preference.isEnabled ? order_ : disabled).push_back({app.path, app.name, false});
  }
  order_.insert(order_.end(), disabled.begin(), disabled.end());
  auto missing = missingApps(query);
  order_.insert(order_.end(), missing.begin(), missing.end());
  rowIndex_.clear();
  for (std::size_t i = 0; i < order_.size(); ++i) rowIndex_[order_[i].path] = static_cast<int>(i);

  // A selection hidden by the search stays; one of an app that is neither installed nor
  // missing any more goes.
  if (selected_ && !appNames_.contains(*selected_) && !listedApp(*selected_)) selected_.reset();

  // Comes after order_ is complete, because the table asks the page for its rows. Rows already on
  // show are then configured in place; the others get their contents in rowView.
  tableView_->syncRowCount(static_cast<int>(order_.size()));
  tableView_->enumerateAvailableRowViews([&](platform::TableRowView&, int row) {
    if (row < 0 || row >= static_cast<int>(order_.size())) return;
    if (auto* cell = dynamic_cast<AppRowView*>(tableView_->viewAtColumn(0, row, false))) {
      configure(*cell, order_[static_cast<std::size_t>(row)]);
    }
  });
  syncSelection();
  emptyLabel_->setHidden(!order_.empty());
  scrollView_->setHidden(order_.empty());
  isLayingOut_ = false;
}

// Brings the table in line with selected_, not the reverse. If the selected app has no row, the
// table is deselected while isLayingOut_ keeps selected_ untouched. Called outside reload, it
// therefore needs a selected_ that has a row, as remove makes sure.
void AppSearchOverlay::syncSelection() {
  auto row = selected_ ? rowIndex_.find(*selected_) : rowIndex_.end();
  if (isAnswered_ && row != rowIndex_.end()) {
    tableView_->selectRowIndexes({row->second}, false);
  } else {
    tableView_->deselectAll();
  }
}

std::shared_ptr<AppRowView> AppSearchOverlay::rowView(int row) {
  if (row < 0 || row >= static_cast<int>(order_.size())) return nullptr;
  auto view = std::dynamic_pointer_cast<AppRowView>(tableView_->makeView(rowIdentifier));
  if (!view) {
    // A row view is reused for other apps, so its callbacks capture neither row nor path. toggled
    // and badgeTapped work out the app from the sender at the time of the tap.
    std::weak_ptr<bool> alive = alive_;
    view = std::make_shared<AppRowView>(
        rowIdentifier,
        [this, alive](SquareSwitch& sender) {
          if (!alive.expired()) toggled(sender);
        },
        [this, alive](platform::Button& sender) {
          if (!alive.expired()) badgeTapped(sender);
        });
  }
  configure(*view, order_[static_cast<std::size_t>(row)]);
  return view;
}

AppRowView* AppSearchOverlay::visibleRowView(const std::string& path) {
  auto row = rowIndex_.find(path);
  if (row == rowIndex_.end()) return nullptr;
  return dynamic_cast<AppRowView*>(tableView_->viewAtColumn(0, row->second, false));
}

std::optional<platform::Image> AppSearchOverlay::icon(const std::string& path) {
  auto cached = icons_.find(path);
  if (cached != icons_.end()) return cached->second;
  // Links are resolved for the lookup, but the cache is keyed by the path as listed. An empty
  // result is cached too, so an app without an icon is asked for once.
  std::optional<platform::Image> image = lookUpIcon ? lookUpIcon(AppEntry::resolvedPath(path)) : std::nullopt;
  icons_.emplace(path, image);
  return image;
}

void AppSearchOverlay::configure(AppRowView& row, const ListedApp& app) {
  AppPreference preference = preferences_.preference(app.path);
  // The identifiers change with the app on every reuse of the row. The switch's is more than a
  // label: toggled reads the path from it.
  identify(row.icon(), base + ".icon." + app.path);
  identify(row.name(), base + ".name." + app.path);
  identify(row.alias(), base + ".alias." + app.path);
  identify(row.toggle(), switchPrefix + app.path);
  identify(row.badge(), base + ".badge." + app.path);

  row.icon().setImage(app.isMissing ? genericAppIcon() : icon(app.path));
  row.name().setStringValue(app.name);
  row.name().setTextColor(app.isMissing ? platform::DynamicColor::secondaryLabel() : platform::DynamicColor::label());
  row.name().setEnabled(isAnswered_);
  // A switched-off app shows no alias, though its preference keeps it. A missing app shows its
  // alias in any case, as that is the reason it is listed.
  row.alias().setStringValue(preference.isEnabled || app.isMissing ? preference.alias : std::string());
  row.alias().setEnabled(isAnswered_);

  // A row view is reused for other apps: its switch jumps to the app's state, it never slides.
  auto& toggle = row.toggle();
  // A new switch is set even when its state already agrees, because its knob has not been placed
  // yet. One that already shows the right state is left alone.
  if (!toggle.hasAppliedState() || toggle.isOn() != preference.isEnabled) {
    toggle.apply(preference.isEnabled);
    toggle.moveKnob(preference.isEnabled ? 1 : 0, false);
  }
  if (toggle.isEnabled() != isAnswered_) {
    toggle.setEnabled(isAnswered_);
    toggle.setNeedsDisplay(true);
  }
  toggle.setHidden(app.isMissing);

  auto& badge = row.badge();
  badge.setEnabled(isAnswered_);
  badge.setHidden(!app.isMissing);
  if (app.isMissing) {
    badge.setHasDestructiveAction(true);
    badge.setAccessibilityLabel(missingText);
  }
  // New texts move the alias and the name's end: the row's line lays itself out again.
  for (const auto& line : row.subviews()) line->setNeedsLayout();
}

void AppSearchOverlay::toggled(SquareSwitch& sender) {
  const std::string& id = sender.identifier();
  if (!id.starts_with(switchPrefix)) return;
  std::string path = id.substr(switchPrefix.size());
  AppPreference current = preferences_.preference(path);
  // The alias is written back with the new state, so switching an app off and on again brings its
  // alias back.
  preferences_.set({sender.isOn(), current.alias}, path);
  // The row keeps its place until the next reload; only its alias follows the switch.
  if (auto* row = visibleRowView(path)) row->alias().setStringValue(sender.isOn() ? current.alias : std::string());
  commit();
}

// Expects preferences_ to hold the change already. Callers that rebuild the list do so first, so
// onChange runs when the rows agree with the preferences.
void AppSearchOverlay::commit() {
  restoreButton_->setEnabled(!preferences_.isEmpty());
  if (onChange) onChange(preferences_);
}

void AppSearchOverlay::badgeTapped(platform::Button& sender) {
  // The row is asked from the table at each tap, since the view may have served another app
  // before. An answer outside the list is dropped.
  int row = tableView_->rowForView(&sender);
  if (row < 0 || row >= static_cast<int>(order_.size()) || !order_[static_cast<std::size_t>(row)].isMissing) return;
  showTextPopover(missingText, sender, badgePopover_);
}

void AppSearchOverlay::openAliasSheet(int row) {
  auto* host = window();
  if (!isAnswered_ || !host || row < 0 || row >= static_cast<int>(order_.size())) return;
  // A copy, because a reload while the sheet is open replaces the entries of order_.
  std::string path = order_[static_cast<std::size_t>(row)].path;
  auto app = listedApp(path);
  if (!app) return;
  AppPreference saved = preferences_.preference(path);

  auto field = makeSheetField(saved.alias, "None");
  identify(*field, base + ".aliasField");
  LayoutConstraint::activate({platform::widthAnchor(*field).equalToConstant(360)});
  auto grid = std::make_shared<platform::GridView>();
  grid->setColumnSpacing(8);
  grid->setRowSpacing(8);
  grid->addRow({platform::TextField::label("Alias:"), field}).setRowAlignment(platform::GridRowAlignment::firstBaseline);
  grid->column(0).setXPlacement(platform::GridPlacement::trailing);
  grid->setFrame({{0, 0}, grid->fittingSize()});

  auto alert = std::make_shared<platform::Alert>();
  alert->setMessageText(app->name);
  alert->setAccessoryView(grid);
  alert->addButtonWithTitle("Done");
  // Added after Done, so a press on it arrives in aliasSheetEnded as the second button's code. An
  // installed app has no such button.
  if (app->isMissing) alert->addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  alert->setInitialFirstResponder(field.get());
  // The callback holds the alert and the field, so the typed text can still be read when the sheet
  // ends. It also carries the preference as it was at opening, for comparison.
  std::weak_ptr<bool> alive = alive_;
  (void)alert->beginSheetModal(*host, [this, alive, alert, field, path, saved](int code) {
    if (!alive.expired()) aliasSheetEnded(path, saved, field->stringValue(), code);
  });
}

void AppSearchOverlay::aliasSheetEnded(const std::string& path, const AppPreference& saved, const std::string& typed,
                                       int code) {
  // Something changed the app under the sheet (Kivo's answer, another edit): the sheet's
  // text no longer applies.
  if (preferences_.preference(path) != saved) return;
  auto app = listedApp(path);
  if (!app) return;
  std::string text = trimmedBlanks(typed);
  // An installed app takes whatever was typed, and empty text clears its alias. A missing app
  // takes it only on Done with some text; Delete or an emptied field goes on to remove. With
  // "mail" saved, typing " mail " trims to the same alias and changes nothing.
  if (!app->isMissing || (code != platform::Alert::secondButtonReturn && !text.empty())) {
    if (text == saved.alias) return;
    preferences_.set({saved.isEnabled, text}, path);
    reload();
    commit();
    return;
  }
  remove(path);
}

void AppSearchOverlay::deleteRow(int row) {
  auto* host = window();
  if (!isAnswered_ || !host || row < 0 || row >= static_cast<int>(order_.size())) return;
  const ListedApp& app = order_[static_cast<std::size_t>(row)];
  if (!app.isMissing) return;
  // Copied along with the preference, because app points into order_ and the answer may come after
  // a reload. The deletion goes ahead only if the preference is still the one the person was asked
  // about.
  std::string path = app.path;
  AppPreference asked = preferences_.preference(path);
  std::weak_ptr<bool> alive = alive_;
  confirmDelete(app.name, *host, [this, alive, path, asked] {
    if (!alive.expired() && preferences_.preference(path) == asked) remove(path);
  });
}

// The path must not be a reference into order_, which reload clears while the path is still in
// use; both callers pass copies.
void AppSearchOverlay::remove(const std::string& path) {
  auto found = rowIndex_.find(path);
  bool hadRow = found != rowIndex_.end();
  // Row and focus are read before the reload, which rebuilds rowIndex_ and may hide the list.
  int oldRow = hadRow ? found->second : 0;
  bool tableHadFocus = window() && window()->firstResponder() == tableView_.get();
  preferences_.set(AppPreference{}, path);
  selected_.reset();
  reload();
  // The selection stays where the person was: on the row now in that place, or the last one.
  if (hadRow && !order_.empty()) {
    // Of five rows, removing row 4 leaves four and selects min(4, 3) = 3, the last. Removing row 1
    // selects the app that moved up into row 1.
    selected_ = order_[static_cast<std::size_t>(std::min(oldRow, static_cast<int>(order_.size()) - 1))].path;
    syncSelection();
  }
  commit();
  // An empty list is hidden, so the keyboard focus moves to the search field instead of staying on
  // a table nobody sees.
  if (tableHadFocus && order_.empty() && window()) window()->makeFirstResponder(searchField_.get());
}

void AppSearchOverlay::restoreTapped() {
  auto* host = window();
  if (!host) return;
  confirmRestoreDefaults("Turn every app back on and remove all aliases?", "This can\u2019t be undone.", *host, alive_, [this] {
    // Checked again once the person confirms, since the preferences may have become empty while
    // the question was open; then there is no change to hand on.
    if (preferences_.isEmpty()) return;
    preferences_ = AppPreferences{};
    reload();
    commit();
  });
}

}  // namespace kivo
