/*
 * Runs the snippet settings page: a searchable table of snippets, an editor sheet, and the
 * settings for typed triggers. snippets_ is the full list, shown_ holds the indices of the
 * snippets that match the search, and selected_ is an index into snippets_, so table rows must be
 * translated through shown_. State from a reply enters through apply; edits change snippets_ or
 * prefix_ directly. Either way recompute runs before reload, which refills the rows, and an edit
 * then ends with changed, which sends the result out. Sheets answer later, so their handlers check
 * that the page and the snippet are still the same before acting.
 */
#include "KivoSettings/pages/SnippetOverlay.h"

#include <algorithm>

#include "KivoSettings/controls/IndexAfterUpdate.h"
#include "KivoSettings/pages/NoteRow.h"
#include "core/clipboard/SnippetExpansion.h"
#include "core/search/ListFilter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
// Serves both as the placeholder of the editor's name field and as the name stored when a new
// snippet is left unnamed.
constexpr const char* newName = "New snippet";

// Strips spaces and tabs from both ends and leaves those inside: "  my sig " gives "my sig". Text
// made only of blanks gives an empty string, which is handled first because there is no last
// character to cut at.
std::string trimmedBlanks(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Counts line breaks as blank too, unlike trimmedBlanks. An empty string is blank, since the
// search finds nothing in it either.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

}  // namespace

// The table's rows come from the page; the table holds its owners weakly and the page owns this.
class SnippetOverlay::Table final : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  explicit Table(SnippetOverlay& page) : page_(page) {}
  int numberOfRows(platform::TableView&) override { return static_cast<int>(page_.shown_.size()); }
  platform::ViewRef viewForRow(platform::TableView& table, const platform::TableColumn*, int row) override {
    // Rows are checked against shown_ on each call, so a row number that no longer fits gives no
    // view instead of reading past the end.
    if (row < 0 || static_cast<std::size_t>(row) >= page_.shown_.size()) return nullptr;
    // Cells are reused for different rows. The badge handler is therefore attached once, when the
    // cell is made, and does not remember a row; badgeTapped works out the row at the moment of
    // the tap.
    auto cell = std::dynamic_pointer_cast<ListTextRowView>(table.makeView(rowIdentifier));
    if (!cell) {
      cell = std::make_shared<ListTextRowView>(rowIdentifier, nullptr, rowHeight);
      std::weak_ptr<bool> alive = page_.alive_;
      SnippetOverlay* page = &page_;
      cell->badge().onAction = [page, alive](platform::Control& sender) {
        if (!alive.expired()) page->badgeTapped(sender);
      };
    }
    // Runs for new and reused cells alike, so nothing from the snippet a cell showed before is
    // left in it.
    page_.configure(*cell, page_.shown_[static_cast<std::size_t>(row)]);
    return cell;
  }
  std::shared_ptr<platform::TableRowView> rowViewForRow(platform::TableView& table, int) override {
    return ListSelectionRowView::dequeue(table);
  }
  // While the page is not live its rows still show the last known list, but they cannot be
  // selected.
  bool shouldSelectRow(platform::TableView&, int) override { return page_.isLive_; }
  void selectionDidChange(platform::TableView& table) override {
    // Selection changes made by reload and syncSelection are not the user's. Without this check, a
    // row filtered out by the search would clear selected_, and the selection could not come back
    // when the search is emptied.
    if (page_.isLayingOut_) return;
    int row = table.selectedRow();
    if (row >= 0 && static_cast<std::size_t>(row) < page_.shown_.size()) {
      // Stores the snippet's index and not the row, so the selection holds when filtering moves
      // the snippet to another row.
      page_.selected_ = page_.shown_[static_cast<std::size_t>(row)];
    } else {
      page_.selected_.reset();
    }
  }

 private:
  SnippetOverlay& page_;
};

SnippetOverlay::SnippetOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.snippetOverlay", "kivo.snippetOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      tableView_(std::make_shared<ListTableView>()),
      emptyLabel_(platform::TextField::label(emptyText)),
      searchField_(std::make_shared<platform::SearchField>()),
      nameHeader_(makeColumnHeader("Name")),
      triggerHeader_(makeColumnHeader("Trigger")),
      addButton_(std::make_shared<platform::Button>("Add\u2026")),
      expansionSwitch_(std::make_shared<SquareSwitch>()),
      prefixField_(std::make_shared<platform::TextField>(std::string(Snippets::defaultPrefix))),
      table_(std::make_shared<Table>(*this)) {
  identify(*listBox_, "kivo.snippetOverlay.list");
  identify(*searchField_, "kivo.snippetOverlay.search");
  identify(*emptyLabel_, "kivo.snippetOverlay.empty");
  identify(*nameHeader_, "kivo.snippetOverlay.nameHeader");
  identify(*triggerHeader_, "kivo.snippetOverlay.triggerHeader");
  identify(*tableView_, rowIdentifier);
  identify(*addButton_, "kivo.snippetOverlay.add");
  identify(*expansionSwitch_, "kivo.snippetOverlay.expansion");
  identify(*prefixField_, "kivo.snippetOverlay.prefix");
  expansionSwitch_->setAccessibilityLabel("Expand triggers while typing");
  prefixField_->setAccessibilityLabel("Trigger prefix");
  buildListBox();
  buildSettings();
  std::weak_ptr<bool> alive = alive_;
  addButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) addTapped();
  };
  setFooter(addButton_);
  // Starts with the list and settings disabled, until a reply says that snippets are enabled.
  apply(std::nullopt, std::nullopt, std::nullopt, true);
}

SnippetOverlay::~SnippetOverlay() {
  *alive_ = false;
  // The field was given this page as its delegate, so the link is cut before the page goes away.
  // The field may outlive the page if something else still holds it.
  prefixField_->setDelegate(nullptr);
  if (badgePopover_) badgePopover_->close();
}

void SnippetOverlay::buildListBox() {
  searchField_->setPlaceholderString("Search snippets");
  // This token guards the handlers below, which capture a raw this: once the page is destroyed the
  // token has expired and they do nothing.
  std::weak_ptr<bool> alive = alive_;
  searchField_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) searchChanged();
  };

  auto column = std::make_shared<platform::TableColumn>(rowIdentifier);
  column->setResizesWithTable(true);
  tableView_->addTableColumn(column);
  tableView_->setRowHeight(rowHeight);
  tableView_->setIntercellSpacing({0, 0});
  tableView_->setBackgroundColor(platform::DynamicColor::clear());
  tableView_->setSelectionHighlightStyle(platform::TableRowView::SelectionHighlightStyle::regular);
  tableView_->setFocusRingType(platform::View::FocusRingType::none);
  // The table gets one object for both roles: it supplies the cells from shown_ and reports the
  // user's selection back into selected_.
  tableView_->setDataSource(table_);
  tableView_->setDelegate(table_);
  tableView_->onDoubleAction = [this, alive](platform::TableView&) {
    if (!alive.expired()) tableView_->rowDoubleClicked();
  };
  tableView_->onOpen = [this, alive](int row) {
    if (!alive.expired()) openRow(row);
  };
  tableView_->onDelete = [this, alive](int row) {
    if (!alive.expired()) askToDelete(row);
  };
  setUpListScroller(*scrollView_, tableView_);

  setUpEmptyLabel(*emptyLabel_);

  for (auto& view : {std::static_pointer_cast<platform::View>(searchField_), std::static_pointer_cast<platform::View>(nameHeader_),
                     std::static_pointer_cast<platform::View>(triggerHeader_), std::static_pointer_cast<platform::View>(scrollView_),
                     std::static_pointer_cast<platform::View>(emptyLabel_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listBox_->addSubview(view);
  }
  // Every place is given against the box itself: the layout solves a view only against its
  // superview, so the offsets of the search field and headers are added up here.
  double searchHeight = searchField_->fittingSize().height;
  double headerHeight = nameHeader_->fittingSize().height;
  // Offsets add up from the box's top. With a search field 22 points high and headers of 14, the
  // headers start at 9 + 22 + 9 = 40 and the table at 40 + 14 = 54; the box is then 54 +
  // listHeight + 9 high.
  double headersTop = 9 + searchHeight + 9;
  double tableTop = headersTop + headerHeight;
  double nameWidth = nameHeader_->fittingSize().width;
  LayoutConstraint::activate({
      platform::widthAnchor(*listBox_).equalToConstant(sectionWidth()),
      platform::heightAnchor(*listBox_).equalToConstant(tableTop + listHeight + 9),
      platform::topAnchor(*searchField_).equalTo(platform::topAnchor(*listBox_), 9),
      platform::leadingAnchor(*searchField_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::trailingAnchor(*searchField_).equalTo(platform::trailingAnchor(*listBox_), -14),
      platform::heightAnchor(*searchField_).equalToConstant(searchHeight),
      platform::topAnchor(*nameHeader_).equalTo(platform::topAnchor(*listBox_), headersTop),
      platform::leadingAnchor(*nameHeader_).equalTo(platform::leadingAnchor(*listBox_), 14 + 9),
      // On the Name header's baseline: both are the same label, so the same top.
      platform::topAnchor(*triggerHeader_).equalTo(platform::topAnchor(*listBox_), headersTop),
      platform::trailingAnchor(*triggerHeader_).equalTo(platform::trailingAnchor(*listBox_), -45),
      platform::leadingAnchor(*triggerHeader_).greaterThanOrEqualTo(platform::leadingAnchor(*listBox_), 14 + 9 + nameWidth + 12),
      platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), tableTop),
      platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
      platform::heightAnchor(*scrollView_).equalToConstant(listHeight),
      platform::centerXAnchor(*emptyLabel_).equalTo(platform::leadingAnchor(*listBox_), 14 + (sectionWidth() - 14) / 2),
      platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), tableTop + listHeight / 2),
  });
  content().addView(listBox_);
}

void SnippetOverlay::buildSettings() {
  std::weak_ptr<bool> alive = alive_;
  expansionSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) expansionToggled();
  };
  prefixField_->setFont(platform::Font::system(13));
  prefixField_->setAlignment(platform::TextAlignment::center);
  // Makes controlTextDidEndEditing run on this page, which is where a typed prefix is stored and
  // sent.
  prefixField_->setDelegate(this);

  auto group = content().addGroup();
  group->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*group).equalToConstant(sectionWidth())});
  // NoteRow takes its width as a number, so it is worked out here from the section's width, less
  // 28 points.
  double rowWidth = sectionWidth() - 28;
  // The notes are long: they wrap short of the control instead of running under it.
  auto addRow = [&](const std::string& title, const std::string& note, platform::ViewRef control,
                    std::optional<double> controlWidth = std::nullopt) {
    group->addWideRow(std::make_shared<NoteRow>(title, makeRowNote(note), std::move(control), rowWidth, controlWidth));
  };
  addRow("Expand triggers while typing",
         "Kivo watches every keystroke to replace a trigger as you type. With this off, snippets are still inserted "
         "from the panel. Expansion does not work in secure input, such as a password field.",
         expansionSwitch_);
  addRow("Trigger prefix", "Type this before a trigger, for example ;sig. Leave it empty to use triggers on their own.",
         prefixField_, 60);
}

void SnippetOverlay::apply(const std::optional<SettingsReply>& reply, bool opening) {
  if (!reply) {
    apply(std::nullopt, std::nullopt, std::nullopt, opening);
    return;
  }
  // An empty optional and an empty list mean different things. If snippets are off or their state
  // is unknown, the list stays unset and the page is disabled; if they are on but the reply
  // carries no list, the page is live with no snippets.
  std::optional<std::vector<Snippet>> list;
  if (reply->snippetsEnabled == true) list = reply->snippets ? reply->snippets->snippets : std::vector<Snippet>{};
  apply(std::move(list), reply->snippetExpansion, reply->snippetPrefix, opening);
}

void SnippetOverlay::apply(std::optional<std::vector<Snippet>> list, std::optional<bool> expandsTriggers,
                           std::optional<std::string> prefix, bool resetting) {
  // A missing list only turns the page off. The snippets already held stay in place and are shown
  // disabled, and a missing switch state or prefix likewise keeps the old value.
  isLive_ = list.has_value();
  if (list) {
    // Must come before the move below, because it needs both the old and the new list to find
    // where the selected snippet ended up.
    selected_ = indexAfterUpdate(selected_, snippets_, *list);
    snippets_ = std::move(*list);
  }
  // Comes after the index is carried over, so that opening the page afresh ends with no selection.
  if (resetting) selected_.reset();
  if (expandsTriggers) expandsTriggers_ = *expandsTriggers;
  if (prefix) prefix_ = *prefix;
  // The first state the switch shows jumps there; later ones slide.
  expansionSwitch_->apply(expandsTriggers_);
  expansionSwitch_->setEnabled(isLive_);
  prefixField_->setEnabled(isLive_);
  // While the field has an editor the user is typing in it, and a reply that arrives then must not
  // replace the text. The stored prefix_ is still updated.
  if (!prefixField_->currentEditor()) prefixField_->setStringValue(prefix_);
  addButton_->setEnabled(isLive_);
  // Goes before reload, whose call to configure reads the shadows_ table through warning.
  recompute();
  reload();
  if (resetting) scrollView_->scrollToBeginningOfDocument();
}

// A snippet without a trigger shows nothing, not a bare prefix. With the prefix ";" the trigger
// "sig" shows as ";sig". The search matches against this same text, so typing the prefix finds
// triggers too.
std::string SnippetOverlay::shownTrigger(const Snippet& snippet) const {
  return snippet.trigger.empty() ? std::string() : prefix_ + snippet.trigger;
}

// Gives at most one warning, and missing text comes first: a snippet that cannot be inserted is
// marked red even if its trigger is also shadowed. Otherwise a shadowed trigger is marked orange.
// An index outside the list gives none.
std::optional<SnippetOverlay::Warning> SnippetOverlay::warning(std::size_t index) const {
  if (index >= snippets_.size()) return std::nullopt;
  const Snippet& snippet = snippets_[index];
  if (snippet.text.empty()) {
    return Warning{"This snippet has no text yet, so it can\u2019t be inserted. Double-click it to add text.",
                   platform::DynamicColor::systemRed()};
  }
  // shadows_ is keyed by the snippet's index, and "by" is the index of the snippet that wins. No
  // entry, a negative value or one past the list means there is no snippet to name, so no warning.
  auto shadow = shadows_.find(static_cast<std::int64_t>(index));
  if (shadow == shadows_.end() || shadow->second.by < 0 ||
      static_cast<std::size_t>(shadow->second.by) >= snippets_.size()) {
    return std::nullopt;
  }
  const Snippet& other = snippets_[static_cast<std::size_t>(shadow->second.by)];
  // With the prefix ";", and another snippet named "Short" on the trigger "s", the text reads:
  // Typing ;s expands “Short” first. For two equal triggers it ends in "instead".
  std::string ending = shadow->second.kind == SnippetShadow::Kind::sameTrigger ? " instead." : " first.";
  return Warning{"This trigger never expands. Typing " + prefix_ + other.trigger + " expands \u201C" + other.name +
                     "\u201D" + ending,
                 platform::DynamicColor::systemOrange()};
}

// Sets every property that varies by snippet, in both directions: the badge is hidden again when
// there is no warning, since a reused cell may still show an old one.
void SnippetOverlay::configure(ListTextRowView& row, std::size_t index) {
  if (index >= snippets_.size()) return;
  const Snippet& snippet = snippets_[index];
  // The identifiers carry the snippet's index in the full list, not its row, so a search does not
  // renumber them.
  std::string suffix = std::to_string(index);
  row.name().setStringValue(snippet.name);
  identify(row.name(), "kivo.snippetOverlay.name." + suffix);
  row.name().setEnabled(isLive_);
  row.detail().setStringValue(shownTrigger(snippet));
  identify(row.detail(), "kivo.snippetOverlay.trigger." + suffix);
  row.detail().setEnabled(isLive_);
  auto& badge = row.badge();
  identify(badge, "kivo.snippetOverlay.badge." + suffix);
  badge.setEnabled(isLive_);
  if (auto found = warning(index)) {
    badge.setContentTintColor(found->color);
    badge.setAccessibilityLabel(found->text);
    badge.setHidden(false);
  } else {
    badge.setHidden(true);
  }
}

// Goes from a snippet's index to its row cell. The result is null when the search hides the
// snippet, or when the table returns no cell of this type for the row.
ListTextRowView* SnippetOverlay::rowOf(std::size_t index) {
  auto at = std::find(shown_.begin(), shown_.end(), index);
  if (at == shown_.end()) return nullptr;
  return dynamic_cast<ListTextRowView*>(tableView_->viewAtColumn(0, static_cast<int>(at - shown_.begin()), false));
}

// Rebuilds shown_ from the search text and brings the table in line with it. If snippets 1 and 3
// of five match, shown_ becomes {1, 3} and row 1 stands for snippet 3. The layout flag is raised
// throughout, so that selection changes made by the table are not taken for the user's.
void SnippetOverlay::reload() {
  isLayingOut_ = true;
  std::string query = ListFilter::normalize(searchField_->stringValue());
  shown_.clear();
  for (std::size_t i = 0; i < snippets_.size(); ++i) {
    if (ListFilter::matches(query, snippets_[i].name, shownTrigger(snippets_[i]))) shown_.push_back(i);
  }
  // The rows the table has are refilled where they stand; the table is never reloaded whole.
  tableView_->syncRowCount(static_cast<int>(shown_.size()));
  // Compares each cell's row with shown_ again, so a cell whose row is past the new end is left
  // alone.
  withRowCell<ListTextRowView>(*tableView_, [&](ListTextRowView& cell, int row) {
    if (static_cast<std::size_t>(row) < shown_.size()) configure(cell, shown_[static_cast<std::size_t>(row)]);
  });
  // The selected snippet may now be on another row or filtered out, so the highlight is set again
  // from selected_.
  syncSelection();
  // The label tells an empty list from a search without matches, and shows in either case because
  // shown_ is empty in both.
  emptyLabel_->setStringValue(snippets_.empty() ? emptyText : noMatchText);
  emptyLabel_->setHidden(!shown_.empty());
  isLayingOut_ = false;
}

void SnippetOverlay::syncSelection() {
  // reload calls this with the flag already raised, and deleteSnippet calls it without. Putting
  // the old value back, instead of plain false, keeps the rest of reload guarded.
  bool wasLayingOut = isLayingOut_;
  isLayingOut_ = true;
  auto at = selected_ ? std::find(shown_.begin(), shown_.end(), *selected_) : shown_.end();
  if (isLive_ && at != shown_.end()) {
    tableView_->selectRowIndexes({static_cast<int>(at - shown_.begin())}, false);
  } else {
    // Only the table's highlight is cleared. selected_ keeps its index, so a snippet hidden by the
    // search is highlighted again once it is shown.
    tableView_->deselectAll();
  }
  isLayingOut_ = wasLayingOut;
}

// Sends the whole list and the prefix together, whichever of the two was edited, so both must be
// up to date before the call.
void SnippetOverlay::changed() {
  if (onChange) onChange(SnippetSettings{snippets_}, prefix_);
}

void SnippetOverlay::openRow(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
  openEditor(shown_[static_cast<std::size_t>(row)], false);
}

// Shows the editor for a new or an existing snippet. Nothing is stored here: editorEnded decides
// what to keep when the sheet closes. Without a live page or a window to carry the sheet, the call
// does nothing.
void SnippetOverlay::openEditor(std::size_t index, bool isNew) {
  platform::Window* host = window();
  if (!isLive_ || !host) return;
  if (!isNew && index >= snippets_.size()) return;
  // A copy, not a reference: the list may be replaced while the sheet is open, and editorEnded
  // compares this copy with what is then at the index.
  Snippet opened = isNew ? Snippet{} : snippets_[index];

  auto alert = std::make_shared<platform::Alert>();
  alert->setAlertStyle(platform::Alert::Style::informational);
  alert->setMessageText(isNew ? "New snippet" : "Edit snippet");
  alert->setInformativeText("Placeholders: " + std::string(SnippetText::date) + ", " + std::string(SnippetText::time) +
                            ", " + std::string(SnippetText::clipboard) + ", " + std::string(SnippetText::cursor) + ".");
  auto nameField = makeSheetField(opened.name, newName);
  auto triggerField = makeSheetField(opened.trigger, "None");
  identify(*nameField, "kivo.snippetOverlay.editor.name");
  identify(*triggerField, "kivo.snippetOverlay.editor.trigger");
  auto textView = std::make_shared<platform::TextView>(platform::Rect{0, 0, 360, 160});
  identify(*textView, "kivo.snippetOverlay.editor.text");
  textView->setFont(platform::Font::monospaced(12));
  textView->setEditable(true);
  textView->setAllowsUndo(true);
  textView->setVerticallyResizable(true);
  textView->setMinSize({360, 160});
  textView->setString(opened.text);
  setSheetEscape(*textView);
  auto textScroll = std::make_shared<platform::ScrollView>(platform::Rect{0, 0, 360, 160});
  textScroll->setHasVerticalScroller(true);
  textScroll->setDocumentView(textView);
  for (auto* view : std::initializer_list<platform::View*>{nameField.get(), triggerField.get(), textScroll.get()}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(360)});
  }
  LayoutConstraint::activate({platform::heightAnchor(*textScroll).equalToConstant(160)});

  auto label = [](const char* text) {
    auto made = platform::TextField::label(text);
    made->setFont(platform::Font::system(13));
    return made;
  };
  auto grid = std::make_shared<platform::GridView>();
  grid->setRowSpacing(8);
  grid->setColumnSpacing(8);
  grid->setRowAlignment(platform::GridRowAlignment::firstBaseline);
  grid->addRow({label("Name:"), nameField});
  grid->addRow({label("Trigger:"), triggerField});
  auto& textRow = grid->addRow({label("Text:"), textScroll});
  // The text box is many lines tall, so this row leaves the baseline alignment of the others and
  // its label is placed at the top instead.
  textRow.setRowAlignment(platform::GridRowAlignment::none);
  textRow.setYPlacement(platform::GridPlacement::top);
  grid->column(0).setXPlacement(platform::GridPlacement::trailing);
  // A long name must not widen its field: the fields keep their 360 points.
  grid->column(1).setWidth(360);
  // The grid is sized by hand to fit its content before the alert takes it as its accessory view.
  grid->setFrameSize(grid->fittingSize());
  alert->setAccessoryView(grid);
  // The order of the buttons matters: Delete is added second, and editorEnded recognises it by
  // secondButtonReturn. A new snippet has no Delete button.
  alert->addButtonWithTitle("Done");
  if (!isNew) alert->addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  // A new snippet starts at its name, while an existing one opens with the keyboard in the text.
  alert->setInitialFirstResponder(isNew ? static_cast<platform::View*>(nameField.get()) : textView.get());

  // The handler below holds the fields through shared pointers, so what was typed can still be
  // read when the sheet ends.
  std::weak_ptr<bool> alive = alive_;
  (void)alert->beginSheetModal(*host, [this, alive, alert, nameField, triggerField, textView, index, isNew,
                                       opened](int response) {
    if (alive.expired()) return;
    editorEnded(index, isNew, opened, response, nameField->stringValue(), triggerField->stringValue(), textView->string());
  });
}

void SnippetOverlay::editorEnded(std::size_t index, bool isNew, const Snippet& opened, int response,
                                 const std::string& typedName, const std::string& typedTrigger, const std::string& text) {
  // The trigger loses its outer blanks. The name is kept as typed unless it is entirely blank, in
  // which case it counts as empty. The text is never trimmed.
  std::string trigger = trimmedBlanks(typedTrigger);
  std::string name = isBlank(typedName) ? std::string() : typedName;
  if (!isNew) {
    // A reply that came while the sheet was open may have put another snippet at this place.
    if (index >= snippets_.size() || snippets_[index] != opened) return;
    // Delete is the only answer told apart here; with another one the edits are kept.
    if (response == platform::Alert::secondButtonReturn) {
      deleteSnippet(index);
      return;
    }
    // Clearing the name of an existing snippet keeps its old name, so an edit cannot leave it
    // nameless.
    if (name.empty()) name = opened.name;
    Snippet edited{name, trigger, text};
    // An untouched snippet sends nothing to onChange.
    if (edited == opened) return;
    snippets_[index] = std::move(edited);
    recompute();
    reload();
    changed();
    return;
  }
  // A new snippet with all three fields empty is dropped. A single field is enough to keep it, and
  // a missing name is then filled in below.
  if (name.empty() && trigger.empty() && text.empty()) return;
  if (name.empty()) name = newName;
  snippets_.push_back({name, trigger, text});
  // A leftover search could hide the new row. The field is cleared before reload, because reload
  // reads the search text from it.
  searchField_->setStringValue({});
  // push_back put the snippet at the end, so its index is the new size less one. Setting it before
  // reload lets that call highlight the row.
  selected_ = snippets_.size() - 1;
  recompute();
  reload();
  auto at = std::find(shown_.begin(), shown_.end(), *selected_);
  if (at != shown_.end()) tableView_->scrollRowToVisible(static_cast<int>(at - shown_.begin()));
  changed();
}

// The row is turned into a snippet index at once, since rows can move while the question is open.
// The answer then deletes only if that index still holds an equal snippet; otherwise it is
// ignored.
void SnippetOverlay::askToDelete(int row) {
  platform::Window* host = window();
  if (!isLive_ || !host || row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
  std::size_t index = shown_[static_cast<std::size_t>(row)];
  Snippet asked = snippets_[index];
  std::weak_ptr<bool> alive = alive_;
  confirmDelete(asked.name, *host, [this, alive, index, asked] {
    if (alive.expired() || index >= snippets_.size() || snippets_[index] != asked) return;
    deleteSnippet(index);
  });
}

void SnippetOverlay::deleteSnippet(std::size_t index) {
  if (index >= snippets_.size()) return;
  // The row and the focus are noted before the erase, because reload rebuilds shown_ and the old
  // position could not be found afterwards.
  auto at = std::find(shown_.begin(), shown_.end(), index);
  bool wasShown = at != shown_.end();
  std::size_t position = wasShown ? static_cast<std::size_t>(at - shown_.begin()) : 0;
  bool tableHadFocus = window() && window()->firstResponder() == tableView_.get();
  snippets_.erase(snippets_.begin() + static_cast<std::ptrdiff_t>(index));
  // Indices past the erased snippet drop by one, so the old selection could point at the wrong
  // snippet during reload.
  selected_.reset();
  recompute();
  reload();
  if (wasShown && !shown_.empty()) {
    // Selects whatever moved into the deleted row, or the new last row. With shown_ {1, 3, 5},
    // deleting snippet 3 at position 1 leaves {1, 4} and selects 4; deleting snippet 5 at position
    // 2 leaves {1, 3}, and min(2, 1) selects 3.
    selected_ = shown_[std::min(position, shown_.size() - 1)];
    // reload has already run with no selection, so the highlight has to be set separately.
    syncSelection();
  }
  changed();
  // The keyboard stays in the list while it has rows; an emptied list hands it to Add….
  if (tableHadFocus && shown_.empty() && window()) window()->makeFirstResponder(addButton_.get());
}

void SnippetOverlay::addTapped() {
  // Ends any text editing in the window first, so that a half-typed prefix is handled by
  // controlTextDidEndEditing before the sheet opens.
  if (platform::Window* host = window()) host->endEditingFor(nullptr);
  openEditor(snippets_.size(), true);
}

// Reports only the switch, through its own callback; the snippet list and prefix go out through
// changed.
void SnippetOverlay::expansionToggled() {
  expandsTriggers_ = expansionSwitch_->isOn();
  if (onExpansionChange) onExpansionChange(expandsTriggers_);
}

void SnippetOverlay::badgeTapped(platform::Control& sender) {
  // Finds the row from the badge itself, because its cell may have been reused since it was made.
  // The warning is worked out again too, so the popover shows the present state and not an earlier
  // one.
  int row = tableView_->rowForView(&sender);
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
  if (auto found = warning(shown_[static_cast<std::size_t>(row)])) showTextPopover(found->text, sender, badgePopover_);
}

void SnippetOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (&field != prefixField_.get()) return;
  std::string typed = field.stringValue();
  // Leaving the field without an edit must not send anything.
  if (typed == prefix_) return;
  // The prefix is taken exactly as typed, blanks included, and may be empty. It must be stored
  // before the calls below, as the shown triggers, the search matches and the warning texts are
  // all built from prefix_.
  prefix_ = typed;
  recompute();
  reload();
  changed();
}

}  // namespace kivo
