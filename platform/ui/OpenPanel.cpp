/*
 * Runs a chooser for files and folders as a sheet on a parent window. beginSheetModal builds the
 * controls, shows a first folder through goTo and asks the parent to report the end of the sheet
 * to finish, which calls the completion. Choosing and cancelling set chosen_ first and end the
 * sheet after, because the completion may run from there. goTo changes directory_ and entries_
 * together, and the table's rows are indexes into entries_, so it reloads the table too. A
 * scripted answer skips the window and goes straight to finish.
 */
#include "platform/ui/OpenPanel.h"

#include <algorithm>
#include <deque>
#include <system_error>

#include "platform/foundation/Folders.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableCellView.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The panel has a fixed size; build() adds up its height from these values and its own offsets.
constexpr double panelWidth = 460;
constexpr double inset = 16;
constexpr double listHeight = 220;
constexpr double rowHeight = 22;

// One queue for all panels: each panel that begins takes the front answer, and an empty optional
// stands for cancelling. A script of one list of paths and then an empty optional makes the first
// panel succeed and the second cancel.
std::deque<std::optional<std::vector<fs::path>>>& scripted() {
  static std::deque<std::optional<std::vector<fs::path>>> answers;
  return answers;
}

void identify(View& view, std::string identifier) {
  // The first call gets a copy and the second takes the string itself, so the two cannot change
  // places.
  view.setIdentifier(identifier);
  view.setAccessibilityIdentifier(std::move(identifier));
}

// "~" and "~/…" are the home folder; a relative path is taken from the folder on show.
fs::path expanded(const std::string& typed, const fs::path& shown) {
  std::string text = typed;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.pop_back();
  std::size_t first = text.find_first_not_of(" \t");
  // Text of nothing but blanks ends as an empty path, which joined to the shown folder still names
  // that folder, with a trailing slash.
  text = first == std::string::npos ? std::string() : text.substr(first);
  // Only a tilde alone or before a slash means home; "~name" is taken as an ordinary relative
  // name.
  if (text == "~") return Folders::home();
  if (text.starts_with("~/")) return Folders::home() / text.substr(2);
  fs::path path(text);
  return path.is_absolute() ? path : shown / path;
}

// The list: arrows select, Return or Right enters a folder, Backspace or Left goes up.
class PanelList final : public TableView {
 public:
  explicit PanelList(OpenPanel& panel) : panel_(panel) {}
  void keyDown(const Event& event) override {
    // With Command, Control or Option held the key goes on to the table view; Control-Return
    // belongs to the prompt button, not to entering a folder.
    bool chord = (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control | ModifierFlag::option)) != 0;
    if (!chord) {
      switch (ControlKeys::of(event)) {
        case ControlKeys::Key::right:
        case ControlKeys::Key::returnKey:
        // enterSelection ignores files, so Return on a file does nothing; it neither chooses it
        // nor reaches the table view.
        case ControlKeys::Key::enter: panel_.enterSelection(); return;
        case ControlKeys::Key::left: panel_.goUp(); return;
        default: break;
      }
      if (event.keyCode == KeyCode::deleteKey) {
        panel_.goUp();
        return;
      }
    }
    TableView::keyDown(event);
  }

 private:
  OpenPanel& panel_;
};

}  // namespace

// The panel's window: Escape cancels, and the location field's Return goes to the typed folder.
class OpenPanelWindow final : public Window, public TextFieldDelegate {
 public:
  // The height is only a start: build() sets the real content size once the buttons can be
  // measured.
  explicit OpenPanelWindow(OpenPanel& panel) : Window({0, 0, panelWidth, 360}, WindowStyle::titled), panel_(panel) {}
  void cancelOperation() override { panel_.cancel(); }
  // True tells the field that the command has been dealt with; other commands stay with the field.
  bool doCommandBySelector(TextField&, TextView&, std::string_view command) override {
    if (command == "insertNewline:") {
      panel_.goToTypedLocation();
      return true;
    }
    if (command == "cancelOperation:") {
      panel_.cancel();
      return true;
    }
    return false;
  }
  std::string accessibilityLabel() const override { return panel_.message(); }

 private:
  OpenPanel& panel_;
};

// Shows entries_ in the table, row n being entries_[n]. It keeps no copy, so the table must be
// reloaded whenever entries_ changes, as goTo does.
class OpenPanel::Rows final : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(OpenPanel& panel) : panel_(panel) {}
  int numberOfRows(TableView&) override { return static_cast<int>(panel_.entries_.size()); }
  ViewRef viewForRow(TableView& table, const TableColumn*, int row) override {
    if (row < 0 || row >= static_cast<int>(panel_.entries_.size())) return nullptr;
    // A spare cell is used again if there is one. The label and its constraints are made only for
    // a new cell, while text and colour are set each time, since a used cell still shows its
    // former row.
    auto cell = std::dynamic_pointer_cast<TableCellView>(table.makeView("kivo.openPanel.entry"));
    if (!cell) {
      cell = std::make_shared<TableCellView>();
      cell->setIdentifier("kivo.openPanel.entry");
      auto label = TextField::label("");
      // Cutting the middle keeps both the start of a long name and its ending in sight.
      label->setTruncation(TextTruncation::middle);
      label->setTranslatesAutoresizingMaskIntoConstraints(false);
      cell->addSubview(label);
      LayoutConstraint::activate({leadingAnchor(*label).equalTo(leadingAnchor(*cell), 6),
                                  trailingAnchor(*label).equalTo(trailingAnchor(*cell), -6),
                                  centerYAnchor(*label).equalTo(centerYAnchor(*cell))});
      cell->setTextField(label);
    }
    const Entry& entry = panel_.entries_[static_cast<std::size_t>(row)];
    // Folders end in "/", so they read as folders without an icon; what cannot be chosen is dimmed.
    cell->textField()->setStringValue(entry.name + (entry.isFolder ? "/" : ""));
    cell->textField()->setTextColor(entry.choosable || entry.isFolder ? DynamicColor::label() : DynamicColor::tertiaryLabel());
    cell->setAccessibilityLabel(entry.name);
    return cell;
  }

 private:
  OpenPanel& panel_;
};

OpenPanel::OpenPanel() = default;

OpenPanel::~OpenPanel() {
  // The field's delegate is the panel's window. It is unhooked so that a field still held
  // elsewhere does not call a window that has gone; there is no field if build() never ran.
  if (location_) location_->setDelegate(nullptr);
}

void OpenPanel::script(std::vector<std::optional<std::vector<fs::path>>> answers) {
  // Replaces what is left of an earlier script rather than adding to it.
  scripted().assign(answers.begin(), answers.end());
}

void OpenPanel::clearScript() { scripted().clear(); }

Window* OpenPanel::window() const { return window_.get(); }
// These controls exist only once build() has run, so the references are valid only after a sheet
// was begun without a script.
TextField& OpenPanel::locationField() { return *location_; }
TableView& OpenPanel::list() { return *list_; }
Button& OpenPanel::promptButton() { return *promptButton_; }
Button& OpenPanel::cancelButton() { return *cancelButton_; }

std::vector<std::string> OpenPanel::entryNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

bool OpenPanel::beginSheetModal(Window& parent, std::function<void(int)> completion) {
  // A parent shows one sheet at a time; the completion is neither kept nor called in this case.
  if (parent.attachedSheet()) return false;
  completion_ = std::move(completion);
  // With a script the completion runs before this method returns, so the caller must have its own
  // state ready beforehand.
  if (!scripted().empty()) {
    auto answer = scripted().front();
    scripted().pop_front();
    chosen_ = answer.value_or(std::vector<fs::path>{});
    finish(answer ? okResponse : cancelResponse);
    return true;
  }
  build();
  std::error_code error;
  // A start folder that is missing or is a file gives way to the home folder. The error code keeps
  // a failed check from throwing.
  fs::path first = start_ && fs::is_directory(*start_, error) ? *start_ : Folders::home();
  goTo(first);
  // The callback holds a share of the panel, which keeps it alive while the sheet is open even if
  // the caller lets go. A panel not owned by a shared_ptr gives an empty share, and then the
  // caller must keep it.
  std::shared_ptr<OpenPanel> held = weak_from_this().lock();
  if (!parent.beginSheet(window_, [this, held](int response) { finish(response); })) return false;
  // The path starts out selected, so typing replaces it at once.
  window_->makeFirstResponder(location_.get());
  location_->selectText();
  return true;
}

void OpenPanel::build() {
  // The window comes first because the location field takes it as its delegate below.
  window_ = std::make_shared<OpenPanelWindow>(*this);
  window_->setTitle(message_);
  window_->setReleasedWhenClosed(false);
  rows_ = std::make_shared<Rows>(*this);
  auto content = std::make_shared<View>();
  messageLabel_ = TextField::label(message_);
  messageLabel_->setFont(Font::system(13, FontWeight::semibold));
  location_ = std::make_shared<TextField>();
  identify(*location_, "kivo.openPanel.location");
  location_->setPlaceholderString("Type a path, such as ~/Documents");
  location_->setTruncation(TextTruncation::head);
  location_->setDelegate(window_.get());
  note_ = TextField::label("");
  note_->setFont(Font::system(11));
  note_->setTextColor(DynamicColor::systemRed());
  list_ = std::make_shared<PanelList>(*this);
  identify(*list_, "kivo.openPanel.list");
  list_->setRowHeight(rowHeight);
  list_->setAllowsMultipleSelection(allowsMultiple_);
  list_->addTableColumn(std::make_shared<TableColumn>("kivo.openPanel.entry"));
  list_->tableColumns().front()->setResizesWithTable(true);
  list_->setDataSource(rows_);
  list_->setDelegate(rows_);
  // A double click does what Return does: it enters a folder and leaves a file alone.
  list_->onDoubleAction = [this](TableView&) { enterSelection(); };
  auto scroll = std::make_shared<ScrollView>();
  scroll->setHasVerticalScroller(true);
  scroll->setAutohidesScrollers(true);
  scroll->setDocumentView(list_);
  promptButton_ = std::make_shared<Button>(prompt_);
  identify(*promptButton_, "kivo.openPanel.prompt");
  // Control-Return chooses from anywhere; plain Return walks the list and the location field.
  promptButton_->setKeyEquivalent("\r");
  promptButton_->setKeyEquivalentModifierMask(ModifierFlag::control);
  promptButton_->onAction = [this](Control&) { choose(); };
  cancelButton_ = std::make_shared<Button>("Cancel");
  identify(*cancelButton_, "kivo.openPanel.cancel");
  cancelButton_->setKeyEquivalent("\x1b");
  cancelButton_->onAction = [this](Control&) { cancel(); };

  for (const ViewRef& view : {ViewRef(messageLabel_), ViewRef(location_), ViewRef(note_), ViewRef(scroll), ViewRef(promptButton_),
                              ViewRef(cancelButton_)}) {
    // Otherwise each view's frame would be turned into constraints that compete with those below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
  }
  // The content reaches up under the title bar, so the first row starts 8 below the bar.
  double top = Window::titleBarHeight + 8;
  // Cancel is placed from the prompt button's width, with 80 as the least. A prompt 64 wide is
  // widened to 80, and Cancel then ends 16 + 80 + 12 = 108 from the right edge.
  double promptWidth = promptButton_->fittingSize().width;
  double cancelWidth = cancelButton_->fittingSize().width;
  LayoutConstraint::activate(
      {topAnchor(*messageLabel_).equalTo(topAnchor(*content), top),
       leadingAnchor(*messageLabel_).equalTo(leadingAnchor(*content), inset),
       trailingAnchor(*messageLabel_).equalTo(trailingAnchor(*content), -inset),
       topAnchor(*location_).equalTo(topAnchor(*content), top + 26),
       leadingAnchor(*location_).equalTo(leadingAnchor(*content), inset),
       trailingAnchor(*location_).equalTo(trailingAnchor(*content), -inset),
       heightAnchor(*location_).equalToConstant(22),
       topAnchor(*note_).equalTo(topAnchor(*content), top + 52),
       leadingAnchor(*note_).equalTo(leadingAnchor(*content), inset),
       trailingAnchor(*note_).equalTo(trailingAnchor(*content), -inset),
       topAnchor(*scroll).equalTo(topAnchor(*content), top + 70),
       leadingAnchor(*scroll).equalTo(leadingAnchor(*content), inset),
       trailingAnchor(*scroll).equalTo(trailingAnchor(*content), -inset),
       heightAnchor(*scroll).equalToConstant(listHeight),
       bottomAnchor(*promptButton_).equalTo(bottomAnchor(*content), -inset),
       trailingAnchor(*promptButton_).equalTo(trailingAnchor(*content), -inset),
       widthAnchor(*promptButton_).equalToConstant(std::max(promptWidth, 80.0)),
       bottomAnchor(*cancelButton_).equalTo(bottomAnchor(*content), -inset),
       trailingAnchor(*cancelButton_).equalTo(trailingAnchor(*content), -(inset + std::max(promptWidth, 80.0) + 12)),
       widthAnchor(*cancelButton_).equalToConstant(std::max(cancelWidth, 80.0))});
  window_->setContentView(content);
  // Follows the constraints from top to bottom: the list at top + 70, a gap of 16, the buttons,
  // the inset. The buttons hang from the bottom edge and the list from the top, so a change to one
  // of these must be made here too.
  window_->setContentSize({panelWidth, top + 70 + listHeight + 16 + Button::height + inset});
}

bool OpenPanel::isChoosable(const fs::path& path, bool isFolder) const {
  std::string name = path.filename().string();
  auto dot = name.find_last_of('.');
  bool hasAllowedEnding = false;
  // A dot at the very start does not begin an ending: ".txt" has none, and "a.tar.gz" has "gz".
  // The comparison is exact, so "PNG" does not match "png".
  if (dot != std::string::npos && dot > 0) {
    std::string ending = name.substr(dot + 1);
    hasAllowedEnding = std::find(extensions_.begin(), extensions_.end(), ending) != extensions_.end();
  }
  // A folder whose ending is allowed counts as a file. With "bundle" allowed, the folder
  // "Tool.bundle" needs canChooseFiles_, while "src" needs canChooseDirectories_.
  if (isFolder && !hasAllowedEnding) return canChooseDirectories_;
  if (!canChooseFiles_) return false;
  // An empty list of endings lets any file through.
  return extensions_.empty() || hasAllowedEnding;
}

void OpenPanel::goTo(const fs::path& folder) {
  std::error_code error;
  // Resolves links and ".." so that goUp climbs the real path, and accepts a path whose last parts
  // do not exist. If it fails, the folder is tried as given.
  fs::path target = fs::weakly_canonical(folder, error);
  if (error) target = folder;
  // Opened before anything is changed, so a folder that fails to open leaves the old one on show
  // with a note. One refused for lack of permission gives no error with this option and shows as
  // empty.
  fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, error);
  if (error) {
    if (note_) note_->setStringValue("Kivo cannot open " + target.string() + ".");
    return;
  }
  directory_ = target;
  entries_.clear();
  // An error midway ends the listing and keeps the entries read so far.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = it->path().filename().string();
    // Hidden entries stay hidden, as file browsers show them.
    if (name.starts_with(".")) continue;
    // Has its own error code so that one unreadable entry does not end the loop; an entry whose
    // kind cannot be told counts as a file.
    std::error_code kindError;
    bool isFolder = it->is_directory(kindError);
    bool choosable = isChoosable(it->path(), isFolder);
    // Files that cannot be chosen are left out; folders stay, to walk into.
    if (!isFolder && !choosable) continue;
    entries_.push_back({name, isFolder, choosable});
  }
  // Sorted before the reload, since row numbers are positions in this order.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return TextServices::localizedStandardCompare(a.name, b.name) < 0;
  });
  if (location_) location_->setStringValue(directory_.string());
  if (note_) note_->setStringValue("");
  // The old selection is dropped because its row numbers would now point at other entries.
  if (list_) {
    list_->reloadData();
    list_->deselectAll();
    list_->scrollRowToVisible(0);
  }
}

void OpenPanel::goToTypedLocation() {
  fs::path typed = expanded(location_->stringValue(), directory_);
  // While the field is being edited the newest text is in its editor, so that text wins over the
  // field's own value.
  if (location_->currentEditor()) {
    if (auto* editor = location_->currentEditor()) typed = expanded(editor->string(), directory_);
  }
  std::error_code error;
  if (fs::is_directory(typed, error)) {
    goTo(typed);
    if (window_) {
      // Editing ends before the field is set, so that it shows the resolved path and not what was
      // typed. If goTo could not open the folder, directory_ is unchanged and the field goes back
      // to it. The list then takes the keyboard for the arrow keys.
      window_->endEditingFor(nullptr);
      location_->setStringValue(directory_.string());
      window_->makeFirstResponder(list_.get());
    }
    return;
  }
  // A file typed in full is chosen at once, without the prompt button. Folders were dealt with
  // above, hence the false.
  if (fs::exists(typed, error) && isChoosable(typed, false)) {
    chosen_ = {typed};
    if (window_ && window_->sheetParent()) window_->sheetParent()->endSheet(*window_, okResponse);
    return;
  }
  note_->setStringValue("There is no folder at " + typed.string() + ".");
}

void OpenPanel::enterSelection() {
  // With several rows selected there is no single folder to enter.
  if (list_->numberOfSelectedRows() != 1) return;
  int row = list_->selectedRow();
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  const Entry& entry = entries_[static_cast<std::size_t>(row)];
  if (!entry.isFolder) return;
  // The new path is built before goTo runs; entry refers into entries_, which goTo clears, so it
  // must not be used after this call.
  goTo(directory_ / entry.name);
}

void OpenPanel::goUp() {
  // Stops at the root, whose parent is itself.
  if (directory_.has_parent_path() && directory_ != directory_.root_path()) goTo(directory_.parent_path());
}

// Tries three sources in order: a typed path that differs from the folder on show, the selected
// rows, and last the folder on show itself.
void OpenPanel::choose() {
  // A path typed and not yet gone to counts as what the person means.
  if (location_->currentEditor() || expanded(location_->stringValue(), directory_) != directory_) {
    fs::path typed = expanded(location_->currentEditor() ? location_->currentEditor()->string() : location_->stringValue(),
                              directory_);
    std::error_code error;
    // A typed path that does not exist or may not be chosen is passed over without a note, and the
    // selection decides.
    if (typed != directory_ && fs::exists(typed, error)) {
      bool isFolder = fs::is_directory(typed, error);
      if (isChoosable(typed, isFolder)) {
        chosen_ = {typed};
        if (window_ && window_->sheetParent()) window_->sheetParent()->endSheet(*window_, okResponse);
        return;
      }
    }
  }
  std::vector<fs::path> picked;
  for (int row : list_->selectedRowIndexes()) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) continue;
    const Entry& entry = entries_[static_cast<std::size_t>(row)];
    // Selected rows that may only be walked into, such as folders when files are wanted, are
    // dropped without spoiling the rest.
    if (entry.choosable) picked.push_back(directory_ / entry.name);
  }
  // The shown folder stands in only when no row is selected; if rows were selected but none could
  // be chosen, the note asks again.
  if (picked.empty() && list_->numberOfSelectedRows() == 0 && canChooseDirectories_) picked.push_back(directory_);
  if (picked.empty()) {
    note_->setStringValue("Choose " + std::string(canChooseDirectories_ ? "a folder" : "a file") + " first.");
    return;
  }
  // Set before the sheet ends, since ending it leads to finish and the completion.
  chosen_ = std::move(picked);
  if (window_ && window_->sheetParent()) window_->sheetParent()->endSheet(*window_, okResponse);
}

void OpenPanel::cancel() {
  chosen_.clear();
  if (window_ && window_->sheetParent()) window_->sheetParent()->endSheet(*window_, cancelResponse);
}

void OpenPanel::finish(int response) {
  // Whatever was picked, a response other than OK leaves nothing chosen.
  if (response != okResponse) chosen_.clear();
  // The completion is taken out before it is called, so it runs once at most and may begin this
  // panel again without its new completion being wiped. The explicit null is needed because a
  // moved-from function has no specified value.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(response);
}

}  // namespace platform
