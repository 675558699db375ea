// The launcher's action panel: the actions of one row, its levels (open with, editors, the
// destination picker, the new name), the moves, copies and renames it starts, and the return
// point that puts the list back as it was when the panel is left.

#include <algorithm>
#include <cstdlib>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/launcher/LauncherLookups.h"
#include "Kivo/services/PasteboardWriting.h"
#include "Kivo/services/TerminalLauncher.h"
#include "core/files/EditorApplication.h"
#include "core/files/FolderReader.h"
#include "core/search/Overloaded.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/URL.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/Workspace.h"
#include "platform/ui/TextView.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

// The logger is built on the first call and shared by later ones. C++ makes that first
// construction thread-safe, so callbacks on any queue may log through it.
const platform::Logger& launcherLog() {
  static const platform::Logger log("dk.brenvald.kivo", "launcher");
  return log;
}

std::string lastComponent(const std::string& path) { return AppEntry::lastPathComponent(path); }

// An application the launcher already lists keeps the name of its entry, so both places agree. For
// an unknown path the file name is used without its ending: "Editor.app" gives "Editor", and
// "editor.desktop" gives "editor".
std::string shownAppName(const std::string& path, const std::vector<AppEntry>& apps) {
  auto known = std::find_if(apps.begin(), apps.end(), [&](const AppEntry& e) { return e.path == path; });
  if (known != apps.end()) return known->name;
  std::string name = lastComponent(path);
  for (std::string_view suffix : {".app", ".desktop"}) {
    if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

}  // namespace

// --- Small steps shared by the layers ------------------------------------------------------

std::string LauncherController::homeFolder() const {
  // The folder set in the environment object wins over HOME. An empty HOME counts as unset, and
  // the root folder is the last resort, so callers always get a path that is not empty.
  if (!env_.home.empty()) return env_.home;
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

std::string LauncherController::ownBundlePath() const { return platform::Bundle::main().bundlePath().string(); }

// A launcher supplied through env_ wins. Otherwise one is built at the first need and kept in
// ownTerminals_, so later calls return the same object and the pointer taken in editorLocator
// refers to it too.
TerminalLauncher& LauncherController::terminals() {
  if (env_.terminals) return *env_.terminals;
  if (!ownTerminals_) {
    TerminalLauncher::Options options;
    options.commandFolder = TerminalLauncher::defaultCommandFolder();
    ownTerminals_ = std::make_unique<TerminalLauncher>(workspace(), std::move(options));
  }
  return *ownTerminals_;
}

// Clears the text and puts the insertion point at the start. The rows are not touched here, so
// callers follow with showRows or refreshLayerRows. Anything that depends on the old text, above
// all returnPoint, has to be read before this call.
void LauncherController::emptyField() {
  field_->setStringValue("");
  if (auto* editor = field_->currentEditor()) editor->setSelectedRange({0, 0});
}

void LauncherController::resetCaret() {
  updateCaretSize(false);
  content_->updateCaret();
  content_->caret().restartBlink();
}

// Takes a snapshot for restoreReturn: the text, the selected row, the first visible row and, if a
// row is selected, its entry. The entry matters because the list is built anew on return and the
// row may then have another index.
FolderStack::Return LauncherController::returnPoint() const {
  const ResultsView& results = content_->results();
  FolderStack::Return point{field_->stringValue(), results.selection(), results.firstVisibleRow(), std::nullopt};
  if (auto selected = results.selectedResult()) point.entry = selected->entry;
  return point;
}

// The selection is handled after the new rows are in place, since it refers to them. Fitting the
// window is left out while the form glides.
void LauncherController::showRows(std::vector<SearchResult> rows) {
  content_->results().setRows(std::move(rows));
  selectionDidChange();
  if (!isGlidingForm_) refit();
}

// Rebuilds the rows of the current layer from the text in the field, so that text must be set
// first. Modes without a branch here are left as they are.
void LauncherController::refreshLayerRows() {
  const std::string& text = field_->stringValue();
  // A layer that has nothing to list shows an empty list, never the rows of the one before.
  if (mode_ == Mode::actions) {
    showRows(actionPanel_ ? actionPanel_->list.rows(text) : std::vector<SearchResult>{});
  } else if (mode_ == Mode::folder) {
    showRows(folderPanel_ && folderPanel_->stack.top() ? folderPanel_->stack.top()->results(text, ownBundlePath())
                                                       : std::vector<SearchResult>{});
  } else if (mode_ == Mode::clipboard) {
    refreshClipRows();
  } else if (mode_ == Mode::menus || mode_ == Mode::focusHistory) {
    refreshMenuRows();
  }
}

// The action panel ends first because that puts mode_ back to the layer beneath it. The steps that
// follow then see that layer's mode and not Mode::actions.
void LauncherController::leaveLayers() {
  endActionPanel();
  endFolderPanel();
  dropTypedListing();
  endMenuPalette();
  ++selectionLoad_;
  isLandedText_ = false;
  content_->setListsOverEmojiGrid(false);
  clearEmojiGrid();
}

// --- Opening and leaving the panel ---------------------------------------------------------

void LauncherController::openActions(const SearchResult& result) {
  // A panel is not opened on top of another. The mode stored for the way back would otherwise be
  // Mode::actions itself, and endActionPanel would then have no real layer to return to.
  if (mode_ == Mode::actions) return;
  abandonFolderEntry();
  ++actionLoad_;
  ActionTarget target(result);
  // Only the application search has an abbreviation to learn from. In other modes it stays empty,
  // which also leaves canRank false in showActionPanel.
  std::optional<std::string> abbreviation = mode_ == Mode::apps ? typedAbbreviation() : std::nullopt;
  ActionFacts facts;
  if (const auto* app = std::get_if<ActionTarget::Application>(&target.value)) {
    facts.canQuit = RowActions::canQuit(app->path, ownBundlePath()) &&
                    LauncherLookups::runningApplication(workspace(), app->path, false) != nullptr;
  } else if (const auto* file = std::get_if<ActionTarget::File>(&target.value)) {
    // Asks for the file-or-folder answer early if it is not known yet. beginRename uses the stored
    // answer when it picks the part of the name to select.
    if (!folderAnswers_.answer(file->path)) loadFolderAnswer(file->path);
    facts.folderBrowsing = FolderBrowsingSettings::load(defaults());
    bool terminal = facts.folderBrowsing.isOn(FolderBrowsingOption::openInTerminal);
    bool editor = facts.folderBrowsing.isOn(FolderBrowsingOption::openInEditor);
    // The terminal is needed for either option: the editor actions carry a terminal too, and
    // perform passes it on to showEditors and runEditor.
    if (terminal || editor) {
      facts.terminal = env_.preferredTerminal ? env_.preferredTerminal() : terminals().preferredTerminal();
    }
    if (editor) facts.editors = env_.installedEditors ? env_.installedEditors() : terminals().installedEditors();
    // A list of installed editors that is not empty settles the matter. Only when it is empty, and
    // the editor option is on, are the editor applications searched for, and one hit is enough.
    facts.hasEditors = !facts.editors.empty() ||
                       (editor && EditorApplication::anyInstalled(editorLocator()));
  } else if (const auto* clip = std::get_if<ActionTarget::Clip>(&target.value)) {
    // When askPlainText returns true, this call stops before it shows a panel.
    if (askPlainText(result, target, clip->id, abbreviation)) return;
  }
  showActionPanel(result, target, std::move(facts), abbreviation);
  launcherLog().debug("Handlingslisten fremme");
}

EditorApplication::Locate LauncherController::editorLocator() {
  // The terminal launcher is looked up now, on the caller's thread, and only its pointer goes into
  // the returned function. showEditors runs that function on the save queue, where creating
  // ownTerminals_ on demand would race with the main thread.
  if (env_.locateApplication) return env_.locateApplication;
  TerminalLauncher* launcher = &terminals();
  return [launcher](const std::string& identifier) { return launcher->applicationPath(identifier); };
}

void LauncherController::showActionPanel(const SearchResult& result, const ActionTarget& target, ActionFacts facts,
                                         const std::optional<std::string>& abbreviation) {
  // Ranking facts are filled in only for applications and files, which have a path to rank. The
  // direction set earlier is read in any case, but changing it also needs an abbreviation.
  if (auto path = target.is<ActionTarget::Application>() || target.is<ActionTarget::File>() ? target.path()
                                                                                          : std::nullopt) {
    facts.ranking = ranking_.direction(*path);
    facts.canRank = abbreviation.has_value();
  }
  auto actions = RowActions::list(result, target, facts);
  // Nothing has been changed up to here, so a row without actions leaves the mode, the field and
  // the list as they were.
  if (actions.empty()) return;
  ActionList list(result, std::move(actions), facts.editors, ownBundlePath());
  // The return point has to be taken before emptyField wipes the text. Its entry is then replaced
  // by the row the panel was opened for, which need not be the one selected in the results list:
  // in emoji mode the row comes from the grid.
  FolderStack::Return below = returnPoint();
  below.entry = result.entry;
  // mode_ is stored as the way back here, before the next statement overwrites it. Landed text is
  // not kept as an abbreviation, so launches from this panel are then learned without one.
  actionPanel_ = ActionPanel{std::move(list), mode_, std::move(below),
                             isLandedText_ ? std::nullopt : abbreviation};
  mode_ = Mode::actions;
  applyModeFooter();
  emptyField();
  showRows(actionPanel_->list.rows(""));
  resetCaret();
}

// Works as a toggle: an open panel is closed, otherwise one is opened for the selected row. The
// result is false only when no row is selected. In emoji mode the selection lives in the grid and
// not in the results list.
bool LauncherController::showActions() {
  if (mode_ == Mode::actions) {
    closeActionPanel();
    return true;
  }
  auto subject = mode_ == Mode::emoji ? content_->emojiGrid().selectedResult() : content_->results().selectedResult();
  if (!subject) return false;
  openActions(*subject);
  return true;
}

// Both counters go up even when no panel is open, so answers still on their way from the pool fail
// their load check. This only drops the panel and puts the mode back; the text and rows beneath
// are restored by closeActionPanel.
void LauncherController::endActionPanel() {
  ++actionLoad_;
  ++destinationLoad_;
  if (!actionPanel_) return;
  Mode back = actionPanel_->returnMode;
  actionPanel_.reset();
  if (mode_ == Mode::actions) {
    mode_ = back;
    applyModeFooter();
  }
}

// The return point is copied out first because it lives in the panel that endActionPanel destroys.
// It is applied last because restoreReturn refreshes the list, which has to happen in the mode
// beneath and not in Mode::actions.
void LauncherController::closeActionPanel() {
  abandonFolderEntry();
  std::optional<FolderStack::Return> below;
  if (actionPanel_) below = actionPanel_->below;
  endActionPanel();
  if (below) restoreReturn(*below);
}

// Puts back the text with the caret at its end, rebuilds the rows for it and then looks for the
// old entry among them. If the entry moved from row 4 to row 6, row 6 is selected. Without a
// stored entry the old index is used as it is.
void LauncherController::restoreReturn(const FolderStack::Return& point) {
  field_->setStringValue(point.query);
  if (auto* editor = field_->currentEditor()) editor->setSelectedRange({point.query.size(), 0});
  refresh();
  ResultsView& results = content_->results();
  const auto& rows = results.rows();
  std::int64_t row = point.row;
  if (point.entry) {
    row = static_cast<std::int64_t>(
        ActionList::findRow(SearchResult::fromEntry(*point.entry), rows, static_cast<std::size_t>(std::max<std::int64_t>(0, point.row))));
  }
  // The rebuilt list may be shorter than before, and the stored row may be negative when nothing
  // was selected. In both cases the scrolling and selecting are skipped.
  if (row >= 0 && row < static_cast<std::int64_t>(rows.size())) {
    // The window's first row comes back too: pulled down to it, then up to it.
    int top = static_cast<int>(point.top);
    // With a limit of 8 rows and a first row of 3, for example, row 10 is asked for first and row
    // 3 after it. Asking for row 3 alone could leave it lower in the window than it was.
    results.scrollToRow(top + ResultsView::visibleRowLimit - 1);
    results.scrollToRow(top);
    results.select(static_cast<int>(row));
    results.setNeedsDisplay();
  }
  resetCaret();
}

// Goes back one level inside the panel and returns false on the first level, where there is
// nothing to pop. Raising both counters drops lists still loading for the level being left. The
// row that opened the level is selected again if the rebuilt list still holds it.
bool LauncherController::popActionLevel() {
  if (!actionPanel_ || std::holds_alternative<ActionList::ActionsLevel>(actionPanel_->list.level)) return false;
  ++actionLoad_;
  ++destinationLoad_;
  auto opener = actionPanel_->list.popLevel();
  emptyField();
  refreshLayerRows();
  resetCaret();
  if (opener) {
    const auto& rows = content_->results().rows();
    std::size_t index = ActionList::rowIndex(*opener, rows);
    if (index < rows.size()) content_->results().select(static_cast<int>(index));
  }
  return true;
}

// --- The levels ----------------------------------------------------------------------------

void LauncherController::showApplications() {
  // A second call while the application level is showing is ignored, so it neither restarts the
  // load nor clears the typed text.
  if (!actionPanel_ || actionPanel_->list.applications()) return;
  ActionTarget target(actionPanel_->list.subject);
  auto address = target.url();
  if (!address) return;
  auto url = target.is<ActionTarget::Address>() ? platform::URL::parse(*address)
                                                : std::optional(platform::URL::fileURL(*target.path()));
  if (!url) return;
  // The number ties the answer to this request. If it becomes 7 here and the person goes back a
  // level, popActionLevel makes it 8, and the late answer carrying 7 is dropped. It is raised
  // after the early returns, so a call that cannot go on cancels nothing.
  std::int64_t load = ++actionLoad_;
  actionPanel_->list.showApplicationsLoading();
  emptyField();
  refreshLayerRows();
  resetCaret();
  // The browser's path is copied here because the job below runs on the pool and must not read the
  // controller's browser_ there.
  std::optional<std::string> browserPath;
  if (browser_) browserPath = browser_->path;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Workspace* ws = &workspace();
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, ws, url = *url, target, browserPath, load, this] {
    std::optional<std::string> preferred;
    // A web address takes its preferred application from the target and the known browser. Files
    // ask the workspace instead, which may have no answer; preferred then stays empty.
    if (target.is<ActionTarget::Address>()) {
      preferred = target.browserPath(browserPath);
    } else if (auto app = ws->urlForApplicationToOpen(url)) {
      preferred = app->string();
    }
    std::vector<std::string> paths;
    for (const auto& app : ws->urlsForApplicationsToOpen(url)) paths.push_back(app.string());
    answerOnMain(answers, loop, [alive, preferred, paths, load, this] {
      if (alive.expired() || load != actionLoad_ || !actionPanel_) return;
      const auto* state = actionPanel_->list.applications();
      // The answer may only fill a level that is still waiting. If the level is gone or already
      // has its list, the late result is discarded.
      if (!state || !std::holds_alternative<ActionList::Loading>(*state)) return;
      // The entries are built back on the main queue because shownAppName reads apps_, which
      // belongs to the controller.
      auto entries = ActionList::applicationEntries(preferred, paths,
                                                    [this](const std::string& p) { return shownAppName(p, apps_); });
      if (actionPanel_->list.setApplications(std::move(entries))) refreshLayerRows();
    });
  });
}

// Opens the editor level, and only from the first level of the panel. A loading state is shown at
// once, and the habits and the applications found are filled in together later, provided
// actionLoad_ has not moved on in the meantime.
void LauncherController::showEditors(std::optional<Terminal> terminal) {
  if (!actionPanel_ || !std::holds_alternative<ActionList::ActionsLevel>(actionPanel_->list.level)) return;
  std::int64_t load = ++actionLoad_;
  actionPanel_->list.showEditorsLoading(terminal);
  emptyField();
  refreshLayerRows();
  resetCaret();
  platform::PlistDate date = now();
  auto locate = editorLocator();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  // The habits are read in the stores' own order, after every save started before.
  saves_->async([this, alive, answers = poolAnswers_, &loop, locate, date, load] {
    LaunchHistory habits = editorHabitStore_.load(date);
    auto applications = EditorApplication::findAll(locate);
    // The applications are put in title order by the rules of the person's language before the
    // habits are handed over with them.
    std::sort(applications.begin(), applications.end(),
              [](const EditorApplication& a, const EditorApplication& b) {
                return platform::TextServices::localizedStandardCompare(a.title, b.title) < 0;
              });
    answerOnMain(answers, loop, [this, alive, habits = std::move(habits), applications, load]() mutable {
      if (alive.expired() || load != actionLoad_ || !actionPanel_) return;
      if (actionPanel_->list.loadEditors(applications, std::move(habits), now())) refreshLayerRows();
    });
  });
}

// A function supplied in env_ takes over completely, and the real launcher is then not created or
// used. The fallback is passed along unchanged; opening a folder gives none, while runEditor
// supplies a command file.
void LauncherController::sendToTerminal(const TerminalRequest& request, Terminal terminal,
                                        const std::optional<TerminalRequest>& fallback) {
  if (env_.openInTerminal) {
    env_.openInTerminal(request, terminal, fallback);
    return;
  }
  terminals().openInTerminal(request, terminal, fallback);
}

void LauncherController::openFolderInTerminal(const std::string& path, Terminal terminal) {
  // The request is built from the folder handed to the callback and not from path itself, so
  // nothing is sent before that folder is known.
  containingFolder(path, [this, terminal](std::string folder) {
    sendToTerminal(Terminals::openFolderRequest(terminal, folder), terminal, std::nullopt);
  });
}

// The shell is read before the job starts, and only the folder test, which asks the disk, runs on
// the pool. The launch is built and sent on the main queue, after checking that the controller
// still exists.
void LauncherController::runEditor(const std::string& path, const InstalledEditor& editor, Terminal terminal) {
  std::string shell = env_.loginShell ? env_.loginShell() : TerminalLauncher::loginShell();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, path, editor, terminal, shell, this] {
    bool folder = LauncherLookups::isFolder(path);
    answerOnMain(answers, loop, [alive, path, editor, terminal, shell, folder, this] {
      if (alive.expired()) return;
      // Every word of the command file goes through the shell quoting of the launch plan: the
      // name of a file is never read by a shell.
      EditorLaunch launch(editor.editor, editor.path, path, folder, shell);
      sendToTerminal(Terminals::editorRequest(terminal, launch), terminal,
                     TerminalRequest{TerminalRequest::CommandFile{launch.commandFileText()}});
    });
  });
}

// Ranks an application or file and closes the panel. The stores get copies taken now, so later
// changes in memory cannot disturb a save that is waiting. The abbreviations are saved only when
// set reports that they changed too. Closing comes last so that the refresh it causes runs with
// the new ranking in place.
void LauncherController::rank(std::optional<ManualRanking::Direction> direction, const std::string& path) {
  platform::PlistDate date = now();
  bool habitsChanged = ranking_.set(direction, path, date, abbreviations_);
  // The stores log a failed save; nobody waits on these to answer.
  saves_->async([this, copy = ranking_] { (void)rankingStore_.save(copy); });
  if (habitsChanged) saves_->async([this, copy = abbreviations_, date] { (void)abbreviationStore_.save(copy, date); });
  if (actionPanel_) closeActionPanel();
}

// --- Performing an action row --------------------------------------------------------------

void LauncherController::writeText(const std::string& text, const char* failure) {
  auto& board = env_.pasteboard ? *env_.pasteboard : platform::Pasteboard::general();
  // Marked with our bundle identifier, so clipboard tools name Kivo as the copy's source.
  if (!writePasteboardText(text, logSubsystem(), board)) launcherLog().error(failure);
}

void LauncherController::copyEmoji(const std::string& emoji) {
  writeText(emoji, "emojien kunne ikke lægges på udklipsholderen");
}

// Runs the chosen action in a fixed order: copy what is needed out of the panel, turn away
// unreadable names, close the launcher unless the action keeps it open, and then dispatch on the
// action's type. Code in the branches should use the local copies, since actionPanel_ may be gone
// by then.
void LauncherController::perform(const RowAction& action) {
  if (!actionPanel_) return;
  // The panel may go with the launcher below: what the action needs is taken first.
  const SearchResult subject = actionPanel_->list.subject;
  const std::optional<std::string> abbreviation = actionPanel_->abbreviation;
  const ActionTarget target(subject);
  const std::optional<std::string> path = target.path();
  auto& ws = workspace();
  auto learnSubject = [&] {
    // Uses only the local copies, so it works after the panel has closed. Entries without a
    // ranking key are learned under their path, and actions that do not count as a launch are not
    // learned.
    if (action.countsAsLaunch()) learnLaunch(subject.entry.rankingKey().value_or(subject.entry.path), abbreviation, true);
  };
  auto noteEditor = [&] {
    // Reads actionPanel_ without a test, so it must run while the panel exists. The habits are
    // saved only when noteEditorChoice returns some.
    if (auto habits = actionPanel_->list.noteEditorChoice(action, now())) {
      saves_->async([this, copy = std::move(*habits), date = now()] { (void)editorHabitStore_.save(copy, date); });
    }
  };
  // What acts on the file itself cannot reach one whose name does not read; the person is told.
  const bool actsOnFile = action.is<RowAction::OpenWithApplication>() || action.is<RowAction::ShowInFinder>() ||
                          action.is<RowAction::OpenInTerminal>() || action.is<RowAction::Editor>() ||
                          action.is<RowAction::Destination>() || action.is<RowAction::RenameTo>() ||
                          action.is<RowAction::MoveToTrash>();
  if (actsOnFile && (target.is<ActionTarget::File>() || target.is<ActionTarget::Files>())) {
    // One unreadable name stops the whole action, even if the other paths are fine, so a group of
    // files is never handled in part. The launcher closes before the message is given.
    for (const std::string& p : target.paths()) {
      if (!hasUnreadableName(p)) continue;
      close(ClosingStyle::save);
      tellUnreadableName(p);
      return;
    }
  }
  if (!action.keepsPanelOpen()) {
    // The choice has to be noted before close, because the panel that records it may go with the
    // launcher. Actions that keep the panel open are noted after the dispatch instead.
    if (action.is<RowAction::OpenWithApplication>() || action.is<RowAction::Editor>()) noteEditor();
    close(ClosingStyle::save);
  }
  std::visit(
      Overloaded{
          [&](const RowAction::Primary&) { run(subject, abbreviation); },
          [&](const RowAction::OpenWith&) { showApplications(); },
          [&](const RowAction::OpenWithApplication& chosen) {
            std::vector<platform::URL> urls;
            if (target.is<ActionTarget::Address>()) {
              if (auto url = platform::URL::parse(*target.url())) urls.push_back(*url);
            } else {
              // Several files become one list and go to the application in a single open request.
              for (const auto& p : target.paths()) urls.push_back(platform::URL::fileURL(p));
            }
            std::string app = chosen.path;
            // The callback may come after the controller is gone. It therefore captures only the
            // application's path and needs no alive test.
            ws.open(urls, app, platform::OpenConfiguration{}, [app](const auto& opened) {
              if (!opened) launcherLog().error("programmet kunne ikke åbnes: " + app);
            });
            learnSubject();
          },
          [&](const RowAction::ShowInFinder&) {
            // One list of the target's paths: each call makes a new one.
            std::vector<std::string> given = target.paths();
            std::vector<std::filesystem::path> paths(given.begin(), given.end());
            // A true result means the files were shown and there is nothing more to do. Otherwise
            // the message names a single item, or gives the count: three paths read "3 items in
            // their folders".
            if (paths.empty() || ws.activateFileViewerSelecting(paths)) return;
            // The panel has closed already: with no file manager to show the folder, the
            // person would otherwise see nothing happen at all.
            std::string shown = paths.size() == 1
                                    ? "\u201c" + lastComponent(paths.front().string()) + "\u201d in its folder"
                                    : std::to_string(paths.size()) + " items in their folders";
            std::weak_ptr<bool> alive = alive_;
            platform::mainQueue().post([this, alive, message = "Couldn\u2019t show " + shown] {
              if (!alive.expired()) showFailure(message, "workspace showInFolder", "No file manager on this computer opens folders.");
            });
          },
          [&](const RowAction::CopyPath&) {
            if (auto text = target.copiedText(action)) writeText(*text, "teksten kunne ikke lægges på udklipsholderen");
          },
          [&](const RowAction::CopyURL&) {
            if (auto text = target.copiedText(action)) writeText(*text, "teksten kunne ikke lægges på udklipsholderen");
          },
          [&](const RowAction::Quit&) {
            if (!path) return;
            // The copy that runs may be one the workspace lists under no bundle identifier.
            if (auto running = LauncherLookups::runningApplication(ws, *path, true)) (void)running->terminate();
          },
          [&](const RowAction::PasteAsPlainText&) { performClipAction(subject, true, false); },
          [&](const RowAction::CopyClip&) { performClipAction(subject, false, false); },
          [&](const RowAction::DeleteClip&) { (void)deleteSelectedClip(); },
          [&](const RowAction::CopyEmoji&) {
            if (const auto* emoji = subject.entry.opens.as<Opening::Emoji>()) copyEmoji(emoji->emoji);
            learnSubject();
          },
          [&](const RowAction::OpenInTerminal& chosen) {
            if (!path) return;
            openFolderInTerminal(*path, chosen.terminal);
            learnSubject();
          },
          [&](const RowAction::OpenInEditor& chosen) { showEditors(chosen.terminal); },
          [&](const RowAction::Editor& chosen) {
            if (!path) return;
            runEditor(*path, chosen.editor, chosen.terminal);
            learnSubject();
          },
          [&](const RowAction::MoveTo&) { showDestinations(FileTransfer::Kind::move); },
          [&](const RowAction::CopyTo&) { showDestinations(FileTransfer::Kind::copy); },
          [&](const RowAction::Destination& chosen) {
            // transfer closes the launcher itself once its check has passed. A refusal has to
            // appear in the picker, which must still be open for that.
            if (path) transfer(*path, chosen.path, chosen.kind);
          },
          [&](const RowAction::Rename&) { beginRename(); },
          [&](const RowAction::RenameTo& chosen) {
            if (path) rename(*path, chosen.name);
          },
          [&](const RowAction::MoveToTrash&) {
            if (!path) return;
            std::weak_ptr<bool> alive = alive_;
            std::string item = *path;
            // Success needs no answer, as the launcher has closed already. On an error the alive
            // test comes before the first use of this, because the controller may have gone while
            // the move was running.
            ws.recycle({std::filesystem::path(item)},
                       [alive, item, this](auto, std::optional<platform::WorkspaceError> error) {
                         if (!error || alive.expired()) return;
                         showFailure("Couldn\u2019t move \u201c" + lastComponent(item) + "\u201d to the Trash",
                                     "workspace " + std::to_string(static_cast<int>(error->code)),
                                     error->localizedDescription);
                       });
          },
          [&](const RowAction::Rank& chosen) {
            if (path && (target.is<ActionTarget::Application>() || target.is<ActionTarget::File>())) {
              rank(chosen.direction, *path);
            }
          },
          [&](const RowAction::Notice&) {},
      },
      action.value);
  // Here the panel has stayed open, so the choice can be noted after the action has run.
  if (action.keepsPanelOpen() && (action.is<RowAction::OpenWithApplication>() || action.is<RowAction::Editor>())) {
    noteEditor();
  }
}

// --- The destination picker, moves, copies and renames -------------------------------------

void LauncherController::readPickerFolder(const std::string& folder, bool start) {
  // Callers must have a destination level in place, since its kind is read without a test. The
  // counter is read and not raised: entering a folder leaves earlier reads valid, so several may
  // be under way, and the folder travels with each answer to fillTop.
  std::int64_t load = actionLoad_;
  FileTransfer::Kind kind = actionPanel_->list.destination()->kind;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, folder, kind, start, load, this] {
    std::optional<std::vector<AppEntry>> entries;
    // A folder that cannot be read leaves entries empty as an optional, which the picker can tell
    // apart from a folder that was read and holds nothing.
    if (auto names = FolderReader::read(folder, true)) {
      // Each item opens as a Destination action with its own path and the kind of transfer.
      // Choosing it therefore goes through perform to transfer without a separate path for picker
      // rows.
      entries = FolderReader::entries(folder, *names, [kind](const std::string& item) -> std::optional<Opening> {
        return Opening::action(RowAction{RowAction::Destination{item, kind}});
      });
    }
    answerOnMain(answers, loop, [alive, entries = std::move(entries), folder, start, load, this]() mutable {
      if (alive.expired() || load != actionLoad_ || !actionPanel_ || !actionPanel_->list.destination()) return;
      // The callback reports whether the picker changed, and the rows are rebuilt only if it did.
      bool changed = actionPanel_->list.updateDestination([&](DestinationPicker& picker) {
        return start ? picker.fillStart(std::move(entries)) : picker.fillTop(std::move(entries), folder);
      });
      if (changed) refreshLayerRows();
    });
  });
}

void LauncherController::showDestinations(FileTransfer::Kind kind) {
  auto settings = FolderBrowsingSettings::load(defaults());
  // Searching is offered only when three things hold: a search source is supplied, the settings
  // allow it, and the source really returns a search.
  bool searches = env_.fileSearch && fileSearchSettings() && static_cast<bool>(env_.fileSearch());
  DestinationPicker picker(kind, homeFolder(), searches, settings.isOn(FolderBrowsingOption::folderLine));
  if (!actionPanel_) return;
  ++actionLoad_;
  actionPanel_->list.showDestination(std::move(picker));
  emptyField();
  refreshLayerRows();
  resetCaret();
  // The first folder is read last, because the reader takes the kind from the picker just shown
  // and the load number raised above.
  readPickerFolder(homeFolder(), true);
}

void LauncherController::enterPickerFolder(const std::string& folder) {
  if (!actionPanel_ || !actionPanel_->list.destination()) return;
  // Text, selection and scroll position are saved before the field is emptied, so pickerBack can
  // bring back the folder being left exactly as it was.
  FolderStack::Return below = returnPoint();
  actionPanel_->list.updateDestination([&](DestinationPicker& picker) {
    picker.enterFolder(folder, below);
    return true;
  });
  emptyField();
  refreshLayerRows();
  resetCaret();
  readPickerFolder(folder, false);
}

void LauncherController::pickerBack() {
  // Returns to the folder before this one through the point saved by enterPickerFolder. When
  // goBack has no such point, nothing changes. No new folder read is started here.
  if (!actionPanel_ || !actionPanel_->list.destination()) return;
  std::optional<FolderStack::Return> point;
  actionPanel_->list.updateDestination([&](DestinationPicker& picker) {
    point = picker.goBack();
    return point.has_value();
  });
  if (point) restoreReturn(*point);
}

void LauncherController::searchDestinations() {
  if (mode_ != Mode::actions || !actionPanel_) return;
  const auto* picker = actionPanel_->list.destination();
  std::string query = field_->stringValue();
  if (!picker || !picker->needsSearch(query) || !env_.fileSearch) return;
  auto search = env_.fileSearch();
  if (!search) return;
  // The search is called on the current thread, while its hits are filtered on the pool, where the
  // checks for folders and bundles may take their time.
  auto hits = search(query, std::nullopt, 200, nullptr);
  std::int64_t load = actionLoad_;
  // A newer search makes an older one give up between hits.
  std::int64_t generation = ++destinationLoad_;
  auto current = std::make_shared<std::atomic<std::int64_t>>(generation);
  destinationSearchGeneration_ = current;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, hits = std::move(hits), query, load, generation,
                              current, this] {
    std::vector<FileIndexHit> kept;
    FolderReader::BundleCache cache;
    for (const auto& hit : hits) {
      if (current->load() != generation) return;
      // Only folders a person can browse are kept, and none that lie inside a bundle. The loop
      // ends as soon as the picker's limit is reached, so the remaining hits are not examined.
      if (!FolderReader::isBrowsableFolder(hit.path) ||
          FolderReader::isInsideBundle(hit.path, cache, FolderReader::isPackage)) {
        continue;
      }
      kept.push_back(hit);
      if (kept.size() >= DestinationPicker::hitLimit) break;
    }
    answerOnMain(answers, loop, [alive, kept = std::move(kept), query, load, generation, this] {
      // An answer must belong to the same level and to the newest search. If search 4 ends after
      // search 5 has begun, destinationLoad_ is 5 and the older result is dropped. The next test
      // also drops it when the text has changed without a new search.
      if (alive.expired() || load != actionLoad_ || generation != destinationLoad_ || !actionPanel_) return;
      if (field_->stringValue() != query || !actionPanel_->list.destination()) return;
      actionPanel_->list.updateDestination([&](DestinationPicker& picker) {
        picker.destinationRows(query, kept);
        return true;
      });
      refreshLayerRows();
    });
  });
}

// Takes away the message of a refused rename or destination. The picker's callback returns false
// when there was no refusal, so an update without effect is not reported as a change.
void LauncherController::clearRefusals() {
  if (!actionPanel_) return;
  if (actionPanel_->list.isRenaming()) {
    actionPanel_->list.setRenameRefusal(std::nullopt);
  } else if (actionPanel_->list.destination()) {
    actionPanel_->list.updateDestination([](DestinationPicker& picker) {
      bool had = picker.refusal.has_value();
      picker.refusal.reset();
      return had;
    });
  }
}

// The operation runs on the pool and may outlive the controller, so it must own all it uses; both
// callers capture their paths by value. Success is silent, and a failure goes to showFailure on
// the main queue.
void LauncherController::runFileOperation(std::function<platform::FileResult<void>()> operation,
                                          std::string failureMessage) {
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  // The copy runs after the launcher has closed; only a failure brings it back.
  platform::Dispatch::global([alive, answers = poolAnswers_, &loop, operation = std::move(operation),
                              message = std::move(failureMessage), this] {
    auto done = operation();
    if (done) return;
    answerOnMain(answers, loop, [alive, failure = done.error(), message, this] {
      if (!alive.expired()) showFailure(message, "file " + std::to_string(failure.code), failure.message());
    });
  });
}

void LauncherController::transfer(const std::string& item, const std::string& folder, FileTransfer::Kind kind) {
  // The check comes before anything closes, so a refused move or copy can be explained in the open
  // picker and the person can choose another folder. Nothing on disk has been touched at that
  // point.
  auto refusal = FileTransfer::check(kind, item, folder, FileTransfer::existsOnDisk, FileTransfer::resolvedOnDisk);
  if (refusal) {
    if (actionPanel_ && actionPanel_->list.destination()) {
      actionPanel_->list.updateDestination([&](DestinationPicker& picker) {
        picker.refusal = refusal;
        return true;
      });
    }
    refreshLayerRows();
    return;
  }
  // The destination and the message are worked out before close, while the strings passed in by
  // reference are certain to be there. The operation then holds copies of its own.
  std::string destination = FileTransfer::destinationPath(item, folder);
  std::string message = std::string(kind == FileTransfer::Kind::copy ? "Couldn\u2019t copy \u201c" : "Couldn\u2019t move \u201c") +
                        lastComponent(item) + "\u201d";
  close(ClosingStyle::save);
  // The file manager's moves and copies never replace what is already there.
  runFileOperation(
      [item, destination, kind]() -> platform::FileResult<void> {
        auto& files = platform::defaultFileManager();
        return kind == FileTransfer::Kind::copy ? files.copyItem(item, destination) : files.moveItem(item, destination);
      },
      std::move(message));
}

void LauncherController::beginRename() {
  if (!actionPanel_) return;
  const std::string path = actionPanel_->list.subject.entry.path;
  std::string name = lastComponent(path);
  bool folder = folderAnswers_.answer(path).value_or(LauncherLookups::isFolder(path));
  ++actionLoad_;
  actionPanel_->list.beginRename();
  // The old name has to be in the field before the rows are refreshed, because the rename level
  // builds its rows from that text.
  field_->setStringValue(name);
  refreshLayerRows();
  resetCaret();
  if (auto* editor = field_->currentEditor()) {
    // The stem is counted in UTF-16 units; the editor's range is in bytes.
    int units = FileTransfer::stemLength(name, folder);
    std::size_t bytes = 0;
    int counted = 0;
    // Walks whole characters until enough UTF-16 units are counted. For "é🙂.txt" with a stem of 3
    // units, é adds 1 unit and 2 bytes, the emoji adds 2 units and 4 bytes, and the selection
    // covers 6 bytes.
    while (bytes < name.size() && counted < units) {
      // The first byte of a UTF-8 character tells its length. Only characters of four bytes need
      // two UTF-16 units; shorter ones need one.
      auto lead = static_cast<unsigned char>(name[bytes]);
      std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      counted += length == 4 ? 2 : 1;
      bytes += length;
    }
    // The cap keeps the range inside the name if its last character is cut short and the length
    // read from the lead byte points past the end.
    editor->setSelectedRange({0, std::min(bytes, name.size())});
    content_->updateCaret();
  }
}

void LauncherController::rename(const std::string& item, const std::string& newName) {
  // The second callback lets the check recognise an existing path as the item itself. That happens
  // on a disk that ignores case when "Notes" is renamed to "notes".
  auto refusal = FileTransfer::checkRename(item, newName, FileTransfer::existsOnDisk, [item](const std::string& other) {
    return LauncherLookups::isSameFile(item, other);
  });
  if (refusal) {
    if (actionPanel_ && actionPanel_->list.isRenaming()) actionPanel_->list.setRenameRefusal(refusal);
    refreshLayerRows();
    return;
  }
  std::string destination = FileTransfer::renamedPath(item, newName);
  std::string message = "Couldn\u2019t rename \u201c" + lastComponent(item) + "\u201d";
  close(ClosingStyle::save);
  // A rename is a move to the new path, so it shares the background run and the failure report
  // with transfer.
  runFileOperation([item, destination] { return platform::defaultFileManager().moveItem(item, destination); },
                   std::move(message));
}

// Brings the launcher back with a single row: the message as its title and the description below
// it. The summary goes only to the log. The row carries a notice action, which perform answers by
// doing nothing. The rows are set after the launcher is shown, so they replace whatever it listed.
void LauncherController::showFailure(const std::string& message, const std::string& summary,
                                     const std::string& description) {
  launcherLog().error(message + ": " + summary);
  showLauncher(false);
  AppEntry entry(message, ownBundlePath(), Opening::action(RowAction::notice()));
  SearchResult row(std::move(entry), 0, {}, Subtitle::label(description), 0);
  showRows({std::move(row)});
}

}  // namespace kivo
