// Folder browsing in the launcher: Right arrow enters the selected folder as a new layer of
// rows, Left arrow goes back a layer; the folder answers behind the footer's browse hint.

#include <chrono>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/launcher/LauncherLookups.h"
#include "core/files/FolderBrowsing.h"
#include "core/files/FolderReader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextView.h"

namespace kivo {

namespace {

const platform::Logger& launcherLog() {
  static const platform::Logger log("dk.brenvald.kivo", "launcher");
  return log;
}

// A folder that reads within this time appears in one step, without a loading flash.
constexpr std::chrono::milliseconds loadingDelay{150};

// The selection must also be empty: with "mail" selected the range is 0 to 4, and the arrow is
// left to the text instead of opening a folder.
bool caretAtEnd(const platform::TextView& editor) {
  auto range = editor.selectedRange();
  return range.length == 0 && range.location == editor.string().size();
}

bool caretAtStart(const platform::TextView& editor) {
  auto range = editor.selectedRange();
  return range.length == 0 && range.location == 0;
}

}  // namespace

// Cancels nothing on the worker. Raising the generation makes a landing answer fail its own check:
// one started as load 4 finds 5 and drops out. Clearing the pending flag keeps the delayed loading
// layer from appearing.
void LauncherController::abandonFolderEntry() {
  ++folderLoad_;
  folderIsPending_ = false;
}

// Drops all layers at once, where folderBack leaves one. The mode goes back only if it is still
// the folder mode, so a mode that has taken over in the meantime is kept.
void LauncherController::endFolderPanel() {
  abandonFolderEntry();
  if (!folderPanel_) return;
  // Copied out first, because the reset destroys the panel that holds it.
  Mode back = folderPanel_->returnMode;
  folderPanel_.reset();
  if (mode_ == Mode::folder) {
    mode_ = back;
    applyModeFooter();
  }
}

// What is learnt together with the folder once it has been read. Inside a folder layer it is
// empty, since the text there filters that layer's rows.
std::optional<std::string> LauncherController::layerAbbreviation() const {
  if (mode_ != Mode::apps || isLandedText_) return std::nullopt;
  return typedAbbreviation();
}

// Gives the path of any selected file, folder or not. The disk is not touched here;
// startFolderEntry and loadFolderAnswer ask isFolder on a worker.
std::optional<std::string> LauncherController::selectedFolderPath() const {
  if ((mode_ != Mode::apps && mode_ != Mode::folder) || !FolderBrowsing::isEnabled(defaults())) return std::nullopt;
  auto selected = content_->results().selectedResult();
  if (!selected) return std::nullopt;
  ActionTarget target(*selected);
  const auto* file = std::get_if<ActionTarget::File>(&target.value);
  if (!file) return std::nullopt;
  return file->path;
}

// Returns true as soon as an entry is started, before the disk has been asked. A selected plain
// file therefore also gives true, and the press then ends quietly in startFolderEntry.
bool LauncherController::moveRight(const platform::TextView& editor) {
  if (mode_ == Mode::emoji) return moveEmojiSelection(EmojiGrid::Direction::right, editor);
  // Marked text is an unfinished input method composition, which needs the arrow keys for itself.
  if (editor.hasMarkedText() || !caretAtEnd(editor)) return false;
  if (mode_ == Mode::actions) {
    if (!actionPanel_) return false;
    if (const auto* picker = actionPanel_->list.destination()) {
      auto selected = content_->results().selectedResult();
      const auto* action = selected ? selected->entry.opens.as<Opening::Action>() : nullptr;
      const auto* destination = action ? std::get_if<RowAction::Destination>(&action->action.value) : nullptr;
      // A destination row can stand for the folder the picker already shows; entering it would add
      // the same folder again.
      if (!destination || picker->currentPath() == destination->path) return false;
      enterPickerFolder(destination->path);
      return true;
    }
    if (!std::holds_alternative<ActionList::ActionsLevel>(actionPanel_->list.level)) return false;
    // The folder entered is the one the action panel was opened for, not the action row selected
    // in it. Its abbreviation comes from the panel, as layerAbbreviation gives nothing in this
    // mode.
    ActionTarget target(actionPanel_->list.subject);
    const auto* file = std::get_if<ActionTarget::File>(&target.value);
    if (!file || !FolderBrowsing::isEnabled(defaults())) return false;
    startFolderEntry(file->path, actionPanel_->abbreviation, true);
    return true;
  }
  auto path = selectedFolderPath();
  if (!path) return false;
  startFolderEntry(*path, layerAbbreviation(), false);
  return true;
}

// The caret must be at the start, so with filter text in the field the arrow first walks through
// it. In an empty field the caret is at start and end at once, and both arrows browse straight
// away.
bool LauncherController::moveLeft(const platform::TextView& editor) {
  if (mode_ == Mode::emoji) return moveEmojiSelection(EmojiGrid::Direction::left, editor);
  if (editor.hasMarkedText() || !caretAtStart(editor)) return false;
  if (mode_ == Mode::actions) {
    const auto* picker = actionPanel_ ? actionPanel_->list.destination() : nullptr;
    // Without a current path there is no picker folder to go back from.
    if (!picker || !picker->currentPath()) return false;
    pickerBack();
    return true;
  }
  if (mode_ == Mode::folder) {
    folderBack();
    return true;
  }
  return false;
}

// A worker first checks that the path is a folder; back on the main queue a timer and the read
// then race. A read of 40 ms pushes the finished listing, and the timer finds nothing pending. A
// read of 400 ms lets the timer push a loading layer at 150 ms, which the entries fill when they
// land.
void LauncherController::startFolderEntry(const std::string& path, const std::optional<std::string>& abbreviation,
                                          bool fromActions) {
  std::int64_t load = ++folderLoad_;
  folderIsPending_ = true;
  auto settings = FolderBrowsingSettings::load(defaults());
  bool showsFolderLine = settings.isOn(FolderBrowsingOption::folderLine);
  bool filters = settings.isOn(FolderBrowsingOption::fileExtensions);
  auto started = std::chrono::steady_clock::now();
  // The closures hold a bare this, so each one on the main queue must test alive before it reads a
  // member, even the generation. The worker parts use copied values only.
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([=, answers = poolAnswers_, &loop, this] {
    bool folder = LauncherLookups::isFolder(path);
    answerOnMain(answers, loop, [=, &loop, this] {
      if (alive.expired() || load != folderLoad_) return;
      if (!folder) {
        folderIsPending_ = false;
        return;
      }
      // From the action panel the folder layer returns to the list the panel came from.
      if (fromActions && mode_ == Mode::actions) closeActionPanel();
      // closeActionPanel abandons pending entries: this one goes on under its own generation.
      std::int64_t entry = ++folderLoad_;
      folderIsPending_ = true;
      platform::Dispatch::after(loop, loadingDelay, [alive, entry, path, showsFolderLine, filters, this] {
        // A cleared pending flag under the same generation means the read came first and its layer
        // is already up.
        if (alive.expired() || entry != folderLoad_ || !folderIsPending_) return;
        folderIsPending_ = false;
        pushFolder(FolderListing::loading(path, showsFolderLine, filters));
      });
      platform::Dispatch::global([=, answers = poolAnswers_, &loop, this] {
        auto entries = FolderReader::load(path);
        answerOnMain(answers, loop, [=, entries = std::move(entries), this]() mutable {
          if (alive.expired() || entry != folderLoad_) return;
          // Noted before the entries are moved into the listing. A folder that cannot be read
          // still gets its layer, but is not learnt as a launch.
          bool readable = entries.has_value();
          if (folderIsPending_) {
            folderIsPending_ = false;
            pushFolder(FolderListing(path, std::move(entries), showsFolderLine, filters));
          } else if (folderPanel_ && folderPanel_->stack.fillTop(path, std::move(entries)) && mode_ == Mode::folder) {
            refreshLayerRows();
          }
          double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
          launcherLog().debug("Mappen fremme: " + std::to_string(ms) + " ms");
          // Behind the generation check above, so a folder left again before its read lands is not
          // learnt.
          if (readable) learnLaunch(path, abbreviation, false);
        });
      });
    });
  });
}

// The return point is taken before the mode, field and rows change, since it is what folderBack
// restores. Only the first layer records returnMode. From the app list into A and then B, going
// back from B leaves one layer and the folder mode; going back from A empties the stack and
// returns to the app list.
void LauncherController::pushFolder(FolderListing listing) {
  FolderStack::Return below = returnPoint();
  if (mode_ == Mode::folder && folderPanel_) {
    folderPanel_->stack.push(std::move(listing), std::move(below));
  } else {
    FolderPanel panel;
    panel.stack.push(std::move(listing), std::move(below));
    panel.returnMode = mode_;
    folderPanel_ = std::move(panel);
  }
  mode_ = Mode::folder;
  applyModeFooter();
  emptyField();
  refreshLayerRows();
  resetCaret();
}

void LauncherController::folderBack() {
  if (!folderPanel_) return;
  auto point = folderPanel_->stack.pop();
  if (!point) return;
  // A subfolder still being read would otherwise open after the person has gone back.
  abandonFolderEntry();
  if (folderPanel_->stack.depth() == 0) {
    mode_ = folderPanel_->returnMode;
    folderPanel_.reset();
    applyModeFooter();
  }
  // Comes after the mode change, so the list below is restored under its own mode.
  restoreReturn(*point);
}

// Reads the generation without raising it, so lookups for several paths can be under way together;
// a change of folderAnswerLoad_ elsewhere drops them all.
void LauncherController::loadFolderAnswer(const std::string& path) {
  std::int64_t load = folderAnswerLoad_;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, path, load, this] {
    bool folder = LauncherLookups::isFolder(path);
    answerOnMain(answers, loop, [alive, path, folder, load, this] {
      if (alive.expired() || load != folderAnswerLoad_) return;
      // Kept by path, also for a plain file or when the selection has moved on.
      folderAnswers_.remember(folder, path);
      // An empty optional differs from every path, so a lost selection or browsing switched off
      // ends here too.
      if (!folder || selectedFolderPath() != path) return;
      ResultsView::Footer footer = mode_ == Mode::clipboard ? ResultsView::Footer::clipboard
                                   : mode_ == Mode::actions ? ResultsView::Footer::back
                                   : mode_ == Mode::folder  ? ResultsView::Footer::folderBrowse
                                                            : ResultsView::Footer::browse;
      if (content_->results().footer() != footer) {
        content_->results().setFooter(footer);
        content_->results().setNeedsDisplay();
      }
    });
  });
}

// --- Typed paths ---------------------------------------------------------------------------

const PanelResults::TypedPaths* LauncherController::typedPathsInput() const {
  // The setting is read on each call, so a null pointer is returned even while a listing is still
  // held.
  if (!FolderBrowsingSettings::load(defaults()).isOn(FolderBrowsingOption::typedPaths)) return nullptr;
  return &typedPaths_;
}

// loadTypedPath sets the pending folder, and a listing takes its place, so a running load has one
// of the two set. With neither there is nothing to outdate, and the generation stays.
void LauncherController::dropTypedListing() {
  if (!typedPaths_.listing && !typedPending_) return;
  ++typedLoad_;
  typedPaths_.listing.reset();
  typedPending_.reset();
}

// The same race as in startFolderEntry, but without a folder check first, and the outcome goes
// into typedPaths_ instead of a new layer. The listing is stored in any mode; only the app list is
// refreshed from it.
void LauncherController::loadTypedPath(const std::string& folder) {
  std::int64_t load = ++typedLoad_;
  typedPending_ = folder;
  auto settings = FolderBrowsingSettings::load(defaults());
  bool showsFolderLine = settings.isOn(FolderBrowsingOption::folderLine);
  bool filters = settings.isOn(FolderBrowsingOption::fileExtensions);
  auto started = std::chrono::steady_clock::now();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::after(loop, loadingDelay, [alive, load, folder, showsFolderLine, filters, this] {
    if (alive.expired() || load != typedLoad_ || typedPending_ != folder) return;
    typedPending_.reset();
    typedPaths_.listing = FolderListing::loading(folder, showsFolderLine, filters);
    if (mode_ == Mode::apps) refresh();
  });
  platform::Dispatch::global([=, answers = poolAnswers_, &loop, this] {
    // Read as the disk spells it, so "~/documents" lists the folder "Documents".
    auto entries = FolderReader::loadRealPath(folder);
    answerOnMain(answers, loop, [=, entries = std::move(entries), this]() mutable {
      if (alive.expired() || load != typedLoad_) return;
      // Tells the timer that the real listing is in place; otherwise a fast read would be
      // overwritten by the loading listing at 150 ms.
      typedPending_.reset();
      typedPaths_.listing = FolderListing(folder, std::move(entries), showsFolderLine, filters);
      if (mode_ == Mode::apps) refresh();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      launcherLog().debug("Stien fremme: " + std::to_string(ms) + " ms");
    });
  });
}

// Other text views and a window without the keyboard are ignored. The blink starts over so that
// the caret shows while it moves.
void LauncherController::caretFollowsSelection(const platform::TextView& editor) {
  if (!panel_->isKeyWindow() || field_->currentEditor() != &editor) return;
  content_->caret().restartBlink();
  content_->updateCaret();
}

}  // namespace kivo
