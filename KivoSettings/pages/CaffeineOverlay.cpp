/*
 * Shows an editable list of presets and a tray switch, and turns user edits into callbacks.
 * Incoming state enters through apply, which stores presets_, isLive_ and selected_ and then calls
 * reload to bring the table in line with them. Adding, editing and deleting go through a sheet or
 * a confirmation, and the answer is checked against the current list before presets_ is changed,
 * the table reloaded and the whole list handed to onChange. The callbacks that can outlive the
 * page hold a weak reference to alive_ and do nothing once it has expired.
 */
#include "KivoSettings/pages/CaffeineOverlay.h"

#include <algorithm>
#include <any>

#include "platform/ui/Alert.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;

// Serves as the reuse key in makeView and for newly made rows, and also names the single column,
// so a row made here can be found again for reuse.
constexpr const char* rowIdentifier = "kivo.caffeineOverlay.row";

// An empty string counts as blank too, because find_first_not_of finds nothing in it and returns
// npos.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos; }

}  // namespace

// The table's data source and delegate: the table holds its owners weakly, and the page is not
// yet shared while it builds, so this small object answers for it.
class CaffeineOverlay::Rows final : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // Just stores the reference: the page is still being constructed when this runs, so nothing may
  // be read from it here.
  explicit Rows(CaffeineOverlay& page) : page_(page) {}

  // Reads presets_ directly, so the list must already hold its new contents when reload asks the
  // table to sync its row count.
  int numberOfRows(platform::TableView&) override { return static_cast<int>(page_.presets_.size()); }

  // Takes a reusable row from the table or makes one, then fills it in through configureRow. The
  // badge action is installed once, when the row is made, and carries no row number, because the
  // same view may later show another preset.
  platform::ViewRef viewForRow(platform::TableView& table, const platform::TableColumn*, int row) override {
    if (row < 0 || row >= static_cast<int>(page_.presets_.size())) return nullptr;
    auto view = std::dynamic_pointer_cast<ListTextRowView>(table.makeView(rowIdentifier));
    if (!view) {
      std::weak_ptr<bool> alive = page_.alive_;
      auto made = std::make_shared<ListTextRowView>(rowIdentifier, nullptr, rowHeight);
      // The closure is stored in the row's own badge, so a strong reference here would make the
      // row keep itself alive.
      std::weak_ptr<ListTextRowView> weakRow = made;
      CaffeineOverlay* page = &page_;
      made->badge().onAction = [page, alive, weakRow](platform::Control&) {
        auto held = weakRow.lock();
        if (!alive.expired() && held) page->badgeTapped(held->badge());
      };
      view = made;
    }
    page_.configureRow(*view, row);
    return view;
  }

  std::shared_ptr<platform::TableRowView> rowViewForRow(platform::TableView& table, int) override {
    return ListSelectionRowView::dequeue(table);
  }

  // While the page is not live its presets stay visible but cannot be selected.
  bool shouldSelectRow(platform::TableView&, int) override { return page_.isLive_; }

  // Selection changes reported during reload come from the table being rebuilt, not from the user,
  // and taking them over would overwrite the selected_ that restoreSelection is about to apply.
  void selectionDidChange(platform::TableView&) override {
    if (!page_.isLayingOut_) page_.updateSelection();
  }

 private:
  CaffeineOverlay& page_;
};

// No value means no time limit. Whole hours are written as hours, so 7200 gives "2 hours", while
// 5400 leaves a remainder of 1800 and gives "90 minutes". Partial minutes are cut off: 150 gives
// "2 minutes".
std::string CaffeineOverlay::keepAwakeDurationText(std::optional<std::int64_t> seconds) {
  if (!seconds) return "Until I stop";
  // The test for a positive value keeps 0, which also divides evenly by 3600, from reading "0
  // hours"; it falls through to "1 minute".
  if (*seconds % 3600 == 0 && *seconds > 0) {
    return *seconds == 3600 ? "1 hour" : std::to_string(*seconds / 3600) + " hours";
  }
  if (*seconds < 120) return "1 minute";
  return std::to_string(*seconds / 60) + " minutes";
}

std::string CaffeineOverlay::targetTitle(CaffeineTarget target) {
  switch (target) {
    case CaffeineTarget::display: return "Display";
    case CaffeineTarget::system: return "System";
    case CaffeineTarget::disk: return "Disk";
  }
  // Reached by a value that the switch does not name.
  return "";
}

std::string CaffeineOverlay::targetToolTip(CaffeineTarget target) {
  switch (target) {
    case CaffeineTarget::display: return "Keeps the display awake, like caffeinate -d";
    case CaffeineTarget::system: return "Keeps the system awake, like caffeinate -i";
    case CaffeineTarget::disk: return "Keeps the disk awake, like caffeinate -m";
  }
  return "";
}

std::string CaffeineOverlay::presetSummary(const std::set<CaffeineTarget>& targets,
                                           std::optional<std::int64_t> seconds) {
  if (targets.empty()) return "";
  std::string names;
  // Walking the fixed list instead of the set gives the titles the same order as the check boxes
  // in the entry sheet.
  for (CaffeineTarget target : CaffeineTargets::all) {
    if (!targets.contains(target)) continue;
    if (!names.empty()) names += ", ";
    names += targetTitle(target);
  }
  return names + " \u00B7 " + keepAwakeDurationText(seconds);
}

// The list is built before the menu-bar group so that it is added to the content first. The
// closing apply needs all the controls in place and puts the page in its waiting state: no
// presets, the empty label showing, and the switch and Add button disabled.
CaffeineOverlay::CaffeineOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.caffeineOverlay", "kivo.caffeineOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      tableView_(std::make_shared<ListTableView>()),
      emptyLabel_(platform::TextField::label(emptyText)),
      nameHeader_(makeColumnHeader("Name")),
      summaryHeader_(makeColumnHeader("Keeps awake")),
      addButton_(std::make_shared<platform::Button>("Add\u2026")),
      menuBarSwitch_(std::make_shared<SquareSwitch>()),
      rows_(std::make_shared<Rows>(*this)) {
  identify(*listBox_, "kivo.caffeineOverlay.list");
  identify(*addButton_, "kivo.caffeineOverlay.add");
  identify(*emptyLabel_, "kivo.caffeineOverlay.empty");
  identify(*menuBarSwitch_, "kivo.caffeineOverlay.menuBar");
  identify(*nameHeader_, "kivo.caffeineOverlay.nameHeader");
  identify(*summaryHeader_, "kivo.caffeineOverlay.summaryHeader");
  buildList();
  buildMenuBarGroup();
  setFooter(addButton_);
  apply(std::nullopt, std::nullopt, false);
}

// alive_ is declared last in the class, so it is destroyed before the other members, and the weak
// references held by callbacks expire while the table and buttons still exist. The popover is
// closed here because it would otherwise point at a badge of a page that is gone.
CaffeineOverlay::~CaffeineOverlay() {
  *alive_ = false;
  if (badgePopover_) badgePopover_->close();
}

// Wires the table to rows_ and its callbacks, then lays out headers, scroll view and empty label
// inside one box. Callbacks check alive before they touch the page.
void CaffeineOverlay::buildList() {
  std::weak_ptr<bool> alive = alive_;
  auto& table = *tableView_;
  table.setIntercellSpacing({0, 0});
  table.setRowHeight(rowHeight);
  table.setBackgroundColor(platform::DynamicColor::clear());
  table.setFocusRingType(platform::View::FocusRingType::none);
  auto column = std::make_shared<platform::TableColumn>(rowIdentifier);
  column->setResizesWithTable(true);
  table.addTableColumn(column);
  table.setDataSource(rows_);
  table.setDelegate(rows_);
  // The row passes as an optional with a value, which openEditor takes as editing; addTapped
  // passes none for a new entry.
  table.onOpen = [this, alive](int row) {
    if (!alive.expired()) openEditor(row);
  };
  table.onDelete = [this, alive](int row) {
    if (!alive.expired()) confirmRemoval(row);
  };
  table.onDoubleAction = [this, alive](platform::TableView&) {
    if (!alive.expired()) tableView_->rowDoubleClicked();
  };
  setUpListScroller(*scrollView_, tableView_);
  setUpEmptyLabel(*emptyLabel_);
  addButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) addTapped();
  };

  // The casts give the four different view types one common type, which the initializer list
  // needs. The views must be inside the box before the constraints below tie them to it.
  for (auto& view : {std::static_pointer_cast<platform::View>(scrollView_), std::static_pointer_cast<platform::View>(emptyLabel_),
                     std::static_pointer_cast<platform::View>(nameHeader_),
                     std::static_pointer_cast<platform::View>(summaryHeader_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listBox_->addSubview(view);
  }
  listBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Everything is pinned to the box itself, as the layout solves a view against its superview
  // only: the headers stand 9 points in, the table below them, the box as tall as both.
  double headerHeight = nameHeader_->fittingSize().height;
  // "Keeps awake" ends where the rows' details end: the row's trailing inset, its badge's place
  // and the spacing before it, from the clip view's edge (the clip view fills the scroll view).
  double detailsEnd = 23 + std::max(16.0, makeBadgeButton(nullptr)->fittingSize().width) + 6;
  // The scroll view gets no height of its own; the box height and the insets produce listHeight.
  // With a header 16 points high the box is 9 + 16 + 304 + 9 = 338, the scroll view runs from 25
  // to 329, and the empty label is centred at 25 + 152 = 177. A change to one inset has to be made
  // in the box height as well.
  LayoutConstraint::activate({
      platform::widthAnchor(*listBox_).equalToConstant(sectionWidth()),
      platform::heightAnchor(*listBox_).equalToConstant(9 + headerHeight + listHeight + 9),
      platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
      platform::bottomAnchor(*scrollView_).equalTo(platform::bottomAnchor(*listBox_), -9),
      platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), 9 + headerHeight),
      platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
      platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), 9 + headerHeight + listHeight / 2),
      platform::topAnchor(*nameHeader_).equalTo(platform::topAnchor(*listBox_), 9),
      platform::leadingAnchor(*nameHeader_).equalTo(platform::leadingAnchor(*listBox_), 14 + 9),
      platform::topAnchor(*summaryHeader_).equalTo(platform::topAnchor(*listBox_), 9),
      platform::trailingAnchor(*summaryHeader_).equalTo(platform::trailingAnchor(*listBox_), -detailsEnd),
  });
  content().addView(listBox_);
}

// The switch reports its new value through onMenuBarChange and leaves showsMenuBarItem_ alone;
// that flag is set in apply, from the incoming answer.
void CaffeineOverlay::buildMenuBarGroup() {
  std::weak_ptr<bool> alive = alive_;
  menuBarSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired() && onMenuBarChange) onMenuBarChange(menuBarSwitch_->isOn());
  };
  auto group = content().addGroup();
  group->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto row = makeSettingRow("Show in the tray",
                            platform::TextField::label("A cup appears while this computer is being kept awake. Click it to stop."),
                            menuBarSwitch_, sectionWidth() - 28);
  LayoutConstraint::activate({platform::widthAnchor(*group).equalToConstant(sectionWidth()),
                              platform::widthAnchor(*row).equalToConstant(sectionWidth() - 28)});
  group->addWideRow(row);
}

// Reduces a reply to the values the page shows. A missing reply, a feature that is not enabled or
// a missing caffeine section gives no presets, which makes the page not live. The menu-bar flag is
// passed on separately, so it can still update when the presets do not.
void CaffeineOverlay::apply(const std::optional<SettingsReply>& reply, bool opening) {
  std::optional<std::vector<CaffeinePreset>> presets;
  if (reply && reply->isEnabled == true && reply->caffeine) presets = reply->caffeine->presets;
  apply(std::move(presets), reply ? reply->caffeineMenuBar : std::nullopt, opening);
}

// isLive_, the presets and the selection must be settled before reload, which reads all three.
// Without presets the old list stays on screen but is disabled, and without a menu-bar flag the
// last known one is shown again.
void CaffeineOverlay::apply(std::optional<std::vector<CaffeinePreset>> presets, std::optional<bool> menuBar,
                            bool scrollToTop) {
  isLive_ = presets.has_value();
  if (presets) {
    // Must come before the move below, because it compares the old list with the new one to follow
    // the selected preset to its new index.
    selected_ = indexAfterUpdate(selected_, presets_, *presets);
    presets_ = std::move(*presets);
  }
  // Clears the selection after it was carried over, so a page that is just opening starts at the
  // top with nothing selected.
  if (scrollToTop) selected_.reset();
  if (menuBar) showsMenuBarItem_ = *menuBar;
  // The knob slides only once the switch has shown a value; the switch's apply counts this one.
  menuBarSwitch_->apply(showsMenuBarItem_);
  menuBarSwitch_->setEnabled(isLive_);
  addButton_->setEnabled(isLive_);
  reload();
  if (scrollToTop) tableView_->scrollRowToVisible(0);
}

// Brings the table in line with presets_, isLive_ and selected_. The row count is synced first,
// then the rows the table already holds are filled in again, as their preset or enabled state may
// have changed while their number did not. isLayingOut_ spans all of it, so selection callbacks on
// the way leave selected_ untouched.
void CaffeineOverlay::reload() {
  isLayingOut_ = true;
  tableView_->syncRowCount(static_cast<int>(presets_.size()));
  tableView_->enumerateAvailableRowViews([this](platform::TableRowView&, int row) {
    // There may be no cell of the expected type for this row, in which case rowView returns null
    // and the row is skipped.
    if (auto* view = rowView(row)) configureRow(*view, row);
  });
  restoreSelection();
  emptyLabel_->setHidden(!presets_.empty());
  isLayingOut_ = false;
}

// When the page is not live the table's selection is cleared, yet selected_ keeps its value, so
// the same preset can be selected again once presets arrive.
void CaffeineOverlay::restoreSelection() {
  if (isLive_ && selected_ && *selected_ >= 0 && *selected_ < static_cast<int>(presets_.size())) {
    tableView_->selectRowIndexes({*selected_}, false);
  } else {
    tableView_->deselectAll();
  }
}

ListTextRowView* CaffeineOverlay::rowView(int row) {
  return dynamic_cast<ListTextRowView*>(tableView_->viewAtColumn(0, row, false));
}

// The row must be a valid index into presets_, as callers ensure. Row views are reused, so texts,
// identifiers, enabled state and badge visibility are all set on every call; anything skipped
// would keep the value of the preset shown before.
void CaffeineOverlay::configureRow(ListTextRowView& view, int row) {
  const CaffeinePreset& preset = presets_[static_cast<std::size_t>(row)];
  std::string index = std::to_string(row);
  identify(view.name(), "kivo.caffeineOverlay.name." + index);
  view.name().setStringValue(preset.name);
  identify(view.detail(), "kivo.caffeineOverlay.summary." + index);
  view.detail().setStringValue(presetSummary(preset.targets, preset.seconds));
  identify(view.badge(), "kivo.caffeineOverlay.badge." + index);
  for (platform::Control* control : std::initializer_list<platform::Control*>{&view.name(), &view.detail(), &view.badge()}) {
    control->setEnabled(isLive_);
  }
  bool warns = preset.targets.empty();
  view.badge().setHidden(!warns);
  if (warns) {
    view.badge().setContentTintColor(platform::DynamicColor::systemRed());
    view.badge().setAccessibilityLabel(badgeText);
  }
}

// A negative row from the table means that nothing is selected.
void CaffeineOverlay::updateSelection() {
  int row = tableView_->selectedRow();
  selected_ = row >= 0 ? std::optional<int>(row) : std::nullopt;
}

// The row is looked up at the moment of the tap, since the view may have moved or been reused. A
// badge no longer in the table, or one whose preset has gained a target by now, opens nothing. The
// popover is kept in badgePopover_ so that the destructor can close it.
void CaffeineOverlay::badgeTapped(platform::Button& badge) {
  int row = tableView_->rowForView(&badge);
  if (row < 0 || row >= static_cast<int>(presets_.size())) return;
  if (!presets_[static_cast<std::size_t>(row)].targets.empty()) return;
  showTextPopover(badgeText, badge, badgePopover_);
}

void CaffeineOverlay::addTapped() { openEditor(std::nullopt); }

// Checks what showEntrySheet relies on: it dereferences window() and indexes presets_ without
// testing them again.
void CaffeineOverlay::openEditor(std::optional<int> row) {
  if (!isLive_ || !window()) return;
  if (row && (*row < 0 || *row >= static_cast<int>(presets_.size()))) return;
  showEntrySheet(row);
}

void CaffeineOverlay::showEntrySheet(std::optional<int> row) {
  std::optional<CaffeinePreset> original;
  // A copy, not a reference: the list may change while the sheet is open, and commitEntry compares
  // this copy with the row to notice that.
  if (row) original = presets_[static_cast<std::size_t>(*row)];

  auto nameField = makeSheetField(original ? original->name : "", "New entry");
  LayoutConstraint::activate({platform::widthAnchor(*nameField).equalToConstant(360)});

  auto boxes = std::make_shared<platform::StackView>();
  boxes->setOrientation(platform::StackView::Orientation::horizontal);
  boxes->setSpacing(12);
  std::vector<std::pair<CaffeineTarget, std::shared_ptr<platform::CheckBox>>> checks;
  for (CaffeineTarget target : CaffeineTargets::all) {
    auto check = std::make_shared<platform::CheckBox>(targetTitle(target));
    check->setToolTip(targetToolTip(target));
    identify(*check, "kivo.caffeineOverlay.target." + std::string(CaffeineTargets::rawValue(target)));
    check->setOn(original && original->targets.contains(target));
    boxes->addArrangedSubview(check);
    checks.emplace_back(target, check);
  }

  auto duration = std::make_shared<platform::PopUpButton>();
  identify(*duration, "kivo.caffeineOverlay.duration");
  // A copy, so that an unusual stored duration can be added for this sheet without changing the
  // shared list.
  std::vector<std::optional<std::int64_t>> choices = standardDurations;
  // A stored duration the sheet does not offer is offered too, last, so that it stays.
  if (original && original->seconds &&
      std::find(choices.begin(), choices.end(), original->seconds) == choices.end()) {
    choices.push_back(original->seconds);
  }
  // The length as a plain number and a flag: compared as an optional, GCC 12 warns falsely of it.
  bool timed = original && original->seconds;
  std::int64_t current = timed ? *original->seconds : 0;
  int chosen = 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    duration->addItemWithTitle(keepAwakeDurationText(choices[i]));
    auto* item = duration->itemAtIndex(static_cast<int>(i));
    // The item without a limit gets no object, and that absence is how the answer is read back as
    // no duration.
    if (choices[i]) item->setRepresentedObject(*choices[i]);
    bool same = choices[i] ? timed && *choices[i] == current : !timed;
    if (same && chosen == 0 && i > 0) chosen = static_cast<int>(i);
  }
  duration->selectItemAtIndex(chosen);

  auto grid = std::make_shared<platform::GridView>();
  auto label = [](const std::string& text) { return platform::TextField::label(text); };
  grid->addRow({label("Name:"), nameField});
  grid->addRow({label("Keep awake:"), boxes});
  grid->addRow({label("Duration:"), duration});
  grid->column(0).setXPlacement(platform::GridPlacement::trailing);
  grid->setRowAlignment(platform::GridRowAlignment::firstBaseline);
  grid->setColumnSpacing(8);
  grid->setRowSpacing(8);
  grid->setFrameSize(grid->fittingSize());

  auto alert = std::make_shared<platform::Alert>();
  // A form, not a warning: the neutral look of an alert.
  alert->setAlertStyle(platform::Alert::Style::informational);
  alert->setMessageText(original ? "Edit entry" : "New entry");
  alert->setAccessoryView(grid);
  alert->addButtonWithTitle("Done");
  // Delete is added second, so secondButtonReturn stands for it when an entry is edited. A new
  // entry has just the Done button.
  if (original) alert->addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  alert->setInitialFirstResponder(nameField.get());
  std::weak_ptr<bool> alive = alive_;
  (void)alert->beginSheetModal(*window(), [this, alive, alert, row, original, nameField, checks, duration](int response) {
    // Has to come first, as the steps below use the page through this.
    if (alive.expired()) return;
    EntryAnswer answer;
    for (const auto& [target, check] : checks) {
      if (check->isOn()) answer.targets.insert(target);
    }
    if (auto* item = duration->selectedItem()) {
      // The pointer form of any_cast gives null when the item holds no std::int64_t, so
      // answer.seconds then stays empty. The type must match the one stored above exactly.
      if (const auto* seconds = std::any_cast<std::int64_t>(&item->representedObject())) answer.seconds = *seconds;
    }
    answer.name = nameField->stringValue();
    answer.deletes = response == platform::Alert::secondButtonReturn;
    commitEntry(row, original, answer);
  });
}

// Applies a sheet's answer to the list. With a row it deletes or replaces that preset, provided
// the row still equals the original; without one it appends. An edit that changes nothing, or a
// new entry with neither name nor targets, ends without a reload or onChange.
void CaffeineOverlay::commitEntry(std::optional<int> row, const std::optional<CaffeinePreset>& original,
                                  const EntryAnswer& answer) {
  // A blank name counts as none; any other is kept exactly as typed.
  std::string name = isBlank(answer.name) ? std::string() : answer.name;
  if (row) {
    // The list changed under the sheet: its answer no longer belongs to anything.
    if (*row < 0 || *row >= static_cast<int>(presets_.size()) || !original ||
        presets_[static_cast<std::size_t>(*row)] != *original) {
      return;
    }
    if (answer.deletes) {
      removePreset(*row);
      return;
    }
    // Clearing the name of an existing entry keeps its old name, while targets and duration are
    // taken as answered, even if no target is left.
    CaffeinePreset edited{name.empty() ? original->name : name, answer.targets, answer.seconds};
    if (edited == *original) return;
    presets_[static_cast<std::size_t>(*row)] = std::move(edited);
    reload();
    if (onChange) onChange(CaffeineSettings{presets_});
    return;
  }
  if (name.empty() && answer.targets.empty()) return;
  presets_.push_back({name.empty() ? std::string("New entry") : name, answer.targets, answer.seconds});
  // Set before reload, which passes it on to the table and so selects the new last row.
  selected_ = static_cast<int>(presets_.size()) - 1;
  reload();
  tableView_->scrollRowToVisible(*selected_);
  if (onChange) onChange(CaffeineSettings{presets_});
}

// Asks before deleting and remembers both the index and a copy of the preset. If the list changes
// while the question is open and another preset now sits at that index, the confirmation removes
// nothing.
void CaffeineOverlay::confirmRemoval(int row) {
  if (!isLive_ || !window() || row < 0 || row >= static_cast<int>(presets_.size())) return;
  CaffeinePreset asked = presets_[static_cast<std::size_t>(row)];
  std::weak_ptr<bool> alive = alive_;
  confirmDelete(asked.name, *window(), [this, alive, row, asked] {
    if (alive.expired()) return;
    if (row >= static_cast<int>(presets_.size()) || presets_[static_cast<std::size_t>(row)] != asked) return;
    removePreset(row);
  });
}

// Removes the preset and moves the selection to the one that takes its place, or to the new last
// one: of three presets, removing row 0 selects row 0, and removing row 2 selects min(2, 1) = 1.
void CaffeineOverlay::removePreset(int row) {
  if (row < 0 || row >= static_cast<int>(presets_.size())) return;
  // Read before the reload, so that it tells where the focus was when the removal began.
  bool hadFocus = window() && window()->firstResponder() == tableView_.get();
  presets_.erase(presets_.begin() + row);
  if (presets_.empty()) {
    selected_.reset();
  } else {
    selected_ = std::min(row, static_cast<int>(presets_.size()) - 1);
  }
  reload();
  if (onChange) onChange(CaffeineSettings{presets_});
  // With no rows left, keyboard focus goes from the table to the Add button. The list and window
  // are read again here because onChange has run in between and may have changed them.
  if (hadFocus && presets_.empty() && window()) window()->makeFirstResponder(addButton_.get());
}

}  // namespace kivo
