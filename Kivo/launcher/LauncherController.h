#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Kivo/panel/LauncherPanel.h"
#include "Kivo/panel/PanelContentView.h"
#include "Kivo/panel/PanelHostView.h"
#include "core/clipboard/ClipboardDoor.h"
#include "core/clipboard/ClipboardListing.h"
#include "core/files/ContainerNames.h"
#include "core/files/ActionList.h"
#include "core/sources/MenuSearch.h"
#include "core/files/EditorApplication.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "core/files/FolderListing.h"
#include "core/files/RowActions.h"
#include "core/models/FocusPreset.h"
#include "core/search/AbbreviationHabits.h"
#include "core/search/AppEntry.h"
#include "core/search/AppPreferences.h"
#include "core/search/LaunchHistory.h"
#include "core/search/ManualRanking.h"
#include "core/search/PanelResults.h"
#include "core/search/RescanGate.h"
#include "core/search/SearchResult.h"
#include "core/settings/IdleListOrder.h"
#include "core/settings/SettingsReply.h"
#include "core/sources/BookmarkKeyword.h"
#include "core/sources/CurrencyRates.h"
#include "platform/foundation/Dates.h"
#include "core/sources/EmojiCatalog.h"
#include "core/sources/EmojiGrid.h"
#include "core/settings/UsageLog.h"
#include "core/settings/UsageStore.h"
#include "core/settings/UserAliases.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "shared/IconLoader.h"

namespace platform {
class UserDefaults;
class Workspace;
class Pasteboard;
}  // namespace platform

namespace kivo {

class ClipboardHistoryService;
class KivoServices;
class MenuSearchService;
class TerminalLauncher;
class TextInsertion;

// The one object behind the launcher panel: it owns the panel and its views, the memories
// that rank the rows and the stores that keep them, and answers the hot key, every keystroke
// and every choice. It lives on the main thread from the end of launching to the end of the
// process.
class LauncherController final : public platform::TextFieldDelegate {
 public:
  enum class Mode { apps, focusHistory, clipboard, menus, actions, folder, emoji };

  struct CurrencyCheck {
    std::optional<CurrencyRates> rates;
    platform::PlistDate nextCheck;
  };

  // What the controller asks of the program around it. Everything has a default that the
  // program's start fills in; tests give their own.
  struct Environment {
    // The folder named by the bundle identifier under Application Support.
    std::filesystem::path dataFolder;
    bool isTestRun = false;
    platform::Workspace* workspace = nullptr;    // none: the system platform's
    platform::Pasteboard* pasteboard = nullptr;  // none: the general pasteboard
    // The settings the launcher reads; none: the standard defaults outside test runs, an empty
    // in-memory domain in test runs (so a test never reads the person's settings).
    platform::UserDefaults* defaults = nullptr;
    // The desktop's applications and the app bundles of the app folders, read off the main
    // thread by the catalog load, with the App Search preferences the build read on the main
    // thread (an app switched off there is left out).
    std::function<std::vector<AppEntry>(const AppPreferences& preferences)> loadApps;
    // The paths of the desktop's apps for the idle list's roles (browser, mail, messages,
    // calendar, notes, file manager, photos, music, settings), in that order; a role without
    // an app is left out.
    std::vector<std::string> defaultAppPaths;
    // When set and `defaultAppPaths` is empty, the roles' paths are found with each catalog, off
    // the main thread, and serve from when the catalog lands: finding them reads every desktop
    // entry.
    std::function<std::vector<std::string>()> loadDefaultAppPaths;
    // The desktop's calculator app (the first in the Calculator category), found with each
    // catalog off the main thread; none when the desktop has none.
    std::function<std::optional<std::string>()> loadCalculatorPath;
    // The file index's search, while one is loaded and file search is on.
    std::function<PanelResults::FileSearch()> fileSearch;
    // Hands the file index its copy of the launch history, so that its launch-habit entries
    // (and with them the order of file search) follow what the user opens.
    std::function<void(const LaunchHistory& history)> fileIndexHistory;
    // Asks the file index to read its pages in ahead of a search; run at each showing.
    std::function<void()> warmUpFileIndex;
    // Fixed file-search settings; none: the stored ones, read at each query.
    std::optional<FileSearchSettings> fileSearchSettings;
    // The screen the panel opens on: the one under the pointer.
    std::function<std::optional<platform::Screen>()> screenWithMouse;
    // The settings app at a destination (the settings launcher of the app layer).
    std::function<void(std::optional<SettingsDestination>)> openSettings;
    // Kivo's own entries: put among the apps of every catalog build (the settings program), and
    // offered to every query of the apps mode without being apps (the settings pages, the intro).
    std::vector<AppEntry> extraApps;
    std::vector<AppEntry> ownEntries;
    // The desktop's settings panels as rows for the given languages, read off the main thread
    // while the settings search is on; none: no panels.
    std::function<std::vector<AppEntry>(const std::vector<std::string>& languages)> loadSettingsPanes;
    // The currency-rate check, run off the main thread: the rates (cached or fetched) and when to
    // look again. None: no check at all (the rates stay as they are).
    std::function<CurrencyCheck(platform::PlistDate now)> currencyCheck;
    // The code of the user's own currency (the monetary locale's, "DKK" for da_DK): an amount
    // typed with only its own currency converts to it. None: only typed pairs convert.
    std::optional<std::string> currencyCode;
    // Return on the "Play Intro" and "Take Intro Tour" rows (the tour hand-over of the app layer).
    std::function<void()> playIntro;
    std::function<void()> takeTour;
    // The browsers' bookmark rows for the catalog's apps, read off the main thread; none: the
    // process's bookmark cache outside test runs, no bookmarks in test runs.
    std::function<std::vector<AppEntry>(const std::vector<AppEntry>& apps, const std::set<std::string>& disabled)>
        loadBookmarks;
    // The emoji catalog for the catalog languages, read off the main thread; none: the
    // emoji library's.
    std::function<std::optional<EmojiCatalog>(const std::vector<std::string>& languages)> loadEmoji;
    // The home folder the destination picker starts in; empty: the user's.
    std::string home;
    // Terminals, terminal editors and the login shell; none: a launcher of the controller's own
    // over the workspace.
    TerminalLauncher* terminals = nullptr;
    // The editor applications of the fixed list, by identifier; none: the terminal launcher's.
    std::function<std::optional<std::string>(const std::string& identifier)> locateApplication;
    // The terminal to use and the terminal editors installed; none: the terminal launcher's.
    std::function<Terminal()> preferredTerminal;
    std::function<std::vector<InstalledEditor>()> installedEditors;
    // Hands a terminal plan over; none: the terminal launcher.
    std::function<void(const TerminalRequest& request, Terminal terminal, const std::optional<TerminalRequest>& fallback)>
        openInTerminal;
    // The user's login shell; none: the password database's.
    std::function<std::string()> loginShell;
    // The clipboard history; none: clipboard mode is off.
    ClipboardHistoryService* clipboard = nullptr;
    // Typing into the app that was in front before the panel; none: emoji are copied instead.
    TextInsertion* insertion = nullptr;
    // Other apps' menus; none: menus mode is off.
    MenuSearchService* menus = nullptr;
    // Whether this process may read other apps' menus; none: the system platform's answer.
    std::function<bool()> isAccessibilityTrusted;
    // The file's picture for the result card, at most `side` points at `scale` pixels to the
    // point, read off the main thread; a stop on the token is asked for when the card no longer
    // wants it. None: the desktop's thumbnail cache and thumbnailers, then Kivo's own decoder.
    std::function<std::optional<platform::Image>(const std::string& path, double side, double scale,
                                                 std::stop_token stop)>
        thumbnail;
    // Whether a picture of the file can be asked for though it is no picture, PDF or EPUB (an
    // installed thumbnailer draws its kind); asked on the main thread. None: only those kinds.
    std::function<bool(const std::string& path)> thumbnailKnows;
    // The feature services: keep-awake, night light, the focus timer and snippets offer rows in
    // the apps mode, and those rows are carried out by them; none: no feature rows.
    KivoServices* services = nullptr;
    // The display names of the synced containers' folders, given the names known so far; run
    // off the main thread. None: no lookup (the list shows paths as they are).
    std::function<ContainerNames(const ContainerNames& known)> lookUpContainerNames;
  };

  explicit LauncherController(Environment environment);
  ~LauncherController() override;
  LauncherController(const LauncherController&) = delete;
  LauncherController& operator=(const LauncherController&) = delete;

  // Loads the stores and the catalog; called once after construction.
  void start();
  // Asks for a rebuild of the catalog: one at a time; a forced request during a rebuild gives
  // one more afterwards, a plain one is dropped.
  void rescanCatalog(bool force);
  // The folder a path stands for (itself for a folder, else its parent), looked up off the
  // main thread and answered on it.
  void containingFolder(const std::string& path, std::function<void(std::string)> done);

  // The hot key: closes a panel showing the launcher, else shows it.
  void toggleLauncher();
  void showLauncher(bool countsOpen = true);
  enum class ClosingStyle { cancel, save };
  void close(ClosingStyle style);

  // Reactions to a setting the settings program stored: each reads the stored value again and
  // brings the launcher up to date.
  void reloadWebSearchSettings();
  void reloadCalculatorSettings();
  void reloadEmojiSettings();
  // Refreshes the calculator's currency rates in the background while conversion is on: at most
  // one refresh at a time, none before the next check is due. With conversion off the rates go.
  void scheduleCurrencyCheck();
  const std::optional<CurrencyRates>& currencyRates() const { return currencyRates_; }
  platform::PlistDate nextCurrencyCheck() const { return nextCurrencyCheck_; }
  bool isRefreshingCurrency() const { return currencyRefresh_; }
  // The recently opened files and folders that still exist, while file search and its prefix are
  // on; read off the main thread at each show.
  void refreshRestingFiles();
  const std::vector<SearchResult>& restingFiles() const { return restingFiles_; }
  void setIdleOrder(IdleListOrder order);
  // The saved panel layout, with the card's form unchanged; ends a layout preview.
  void applySavedLayout();
  // The settings program stored a new layout: it is the one the panel follows from now on.
  void adoptSavedLayout(const PanelLayout& layout) { savedLayout_ = layout; }
  // Shows the idle rows in a layout the settings window is trying out, without taking the
  // keyboard or the mouse; on a panel shown for real the layout is only applied.
  void previewLayout(const PanelLayout& layout);
  bool isPreviewingLayout() const { return isPreviewingLayout_; }
  // The stored layout as the panel follows it.
  const PanelLayout& savedLayout() const { return savedLayout_; }
  // The usage figures for the settings program: only the summary and the most used.
  SettingsReply usageReply() const;

  // Keys and choices, as the field and the panel report them.
  void keystroke();
  void refresh();
  void moveSelection(int delta);
  void cancel();
  std::optional<SearchResult> selectVisibleRow(int digit);
  void runHeldChoice(const std::optional<SearchResult>& held);
  bool activateRow(int index);
  void runSelection();
  void run(const SearchResult& result, const std::optional<std::string>& abbreviation);
  std::optional<std::string> typedAbbreviation() const;
  // Looks the containers' display names up again and hands them to the result list; the last
  // lookup started wins. At the end of the start-up load and after each file-index build.
  void refreshContainerNames();
  std::int64_t containerNamesLoad() const { return containerNamesLoad_; }

  // The card, the footer and the invitation follow the selection, in that order.
  void selectionDidChange();
  void updatePane();
  // The hint line for the mode and the selected row: text rows, browsable folders.
  void updateFooter(bool redraw);
  // What the card shows: the action panel's subject, the folder shown, else the selected row.
  std::optional<SearchResult> paneSubject() const;
  // A standing tour invitation gives up once its row loses the selection.
  void checkInvitationRow();
  // The idle list's selected row is the guided tour's, on the shown panel.
  bool isTourRowSelected() const;
  // Where a tour runs: whether its invitation stands, and what withdraws it.
  std::function<bool()> invitationStands;
  std::function<void()> withdrawInvitation;
  // The tour has not been taken: the idle rows then lead with the tour row.
  std::function<bool()> introTourIsDue;
  // A close begins (never a second time while one runs), the panel came up (in any mode, not
  // when a shown panel only changes mode), and the shown panel lost the keyboard (none: it
  // closes, as a dismissal).
  std::function<void()> onPanelClosing;
  std::function<void()> onPresented;
  std::function<void()> onResignKey;

  // What the intro and the tour ask of the panel.
  // The screen rectangles of the search field, the selected tour row and the card.
  TourTargets outlineRects() const;
  // Apps mode with an empty field and the idle rows.
  void showIdleRows();
  // The card fitted to its rows, keeping its top edge, with the caret placed anew.
  void fitKeepingTop();
  // The panel key again with the field first responder, when it is shown and not closing.
  void refocusField();
  // Shows the launcher without counting it, and plays the card's pop.
  void showIntroPanel();
  void rebuildIdleRows();
  // The shown panel lost the keyboard (its own ordering out excepted).
  void panelDidResignKey();

  // State, for the program and its tests.
  Mode mode() const { return mode_; }
  bool isClosing() const { return isClosing_; }
  std::int64_t closingCount() const { return closingCount_; }
  bool isPanelShown() const { return panel_->isVisible() && !isClosing_; }
  LauncherPanel& panel() const { return *panel_; }
  platform::TextField& field() const { return *field_; }
  PanelContentView& content() const { return *content_; }
  PanelHostView& host() const { return *host_; }
  IconLoader& icons() { return icons_; }
  // The card's rectangle on screen (y upward), inside the larger window.
  platform::Rect visibleCardFrame() const;
  // The card's rectangle on a screen for a size, or for the current shape and rows.
  platform::Rect panelFrame(const platform::Screen& screen, std::optional<platform::Size> size = std::nullopt) const;
  bool isGlidingForm() const { return isGlidingForm_; }
  std::int64_t formGlideCount() const { return formGlideCount_; }
  // After a form change the window is fitted to the card again this long after the last one.
  static constexpr double glideSettleDelay = 0.2;
  // The fixed window of a layout preview on a screen: room for the largest card.
  static platform::Rect previewWindowFrame(const platform::Screen& screen);
  const std::vector<AppEntry>& apps() const { return apps_; }
  const std::vector<SearchResult>& idleResults() const { return idleResults_; }
  const LaunchHistory& history() const { return history_; }
  const AbbreviationHabits& abbreviations() const { return abbreviations_; }
  const UsageCounter& usage() const { return usage_; }
  std::int64_t catalogLoad() const { return catalogLoad_; }
  const RescanGate& rescanGate() const { return rescanGate_; }
  // The emoji prefix while emoji search is on, the catalog once loaded and the sections the
  // emoji grid shows.
  const std::optional<std::string>& emojiPrefix() const { return emojiPrefix_; }
  const std::shared_ptr<const EmojiCatalog>& emojiCatalog() const { return emojiCatalog_; }
  bool isLoadingEmoji() const { return emojiLoading_; }
  const std::vector<EmojiSection>& emojiSections() const { return emojiSections_; }
  IdleListOrder idleOrder() const { return idleOrder_; }
  const std::optional<CalculatorSettings>& calculatorSettings() const { return calculatorSettings_; }
  const std::optional<WebSearchSettings>& webSearchSettings() const { return webSearchSettings_; }
  const UserAliases& userAliases() const { return userAliases_; }
  const std::optional<BookmarkKeyword>& bookmarkKeyword() const { return bookmarkKeyword_; }
  // The browser of web searches and bookmarks: the one the web-search settings name when it is
  // installed, else the desktop's default for https.
  const std::optional<AppEntry>& browser() const { return browser_; }
  // How many catalog builds (the start-up load included) have been started.
  int catalogBuilds() const { return catalogBuilds_; }
  // Waits for the background loads and the stores' writes started so far (the program's end
  // calls it).
  void finishSaves();

  // The launcher's other layers: the action panel of one row with its levels, the folders
  // entered with the arrow keys, and the moves, copies and renames started from the panel.
  struct ActionPanel {
    ActionList list;
    Mode returnMode = Mode::apps;
    FolderStack::Return below;
    std::optional<std::string> abbreviation;
  };
  struct FolderPanel {
    FolderStack stack;
    Mode returnMode = Mode::apps;
  };
  const std::optional<ActionPanel>& actionPanel() const { return actionPanel_; }
  const std::optional<FolderPanel>& folderPanel() const { return folderPanel_; }
  std::int64_t actionLoad() const { return actionLoad_; }
  std::int64_t folderLoad() const { return folderLoad_; }
  bool isFolderPending() const { return folderIsPending_; }
  const FolderAnswers& folderAnswers() const { return folderAnswers_; }
  void openActions(const SearchResult& result);
  // The actions command: leaves a shown action panel, else opens one for the selection.
  bool showActions();
  void closeActionPanel();
  void restoreReturn(const FolderStack::Return& point);
  void showApplications();
  void showEditors(std::optional<Terminal> terminal);
  void openFolderInTerminal(const std::string& path, Terminal terminal);
  void runEditor(const std::string& path, const InstalledEditor& editor, Terminal terminal);
  void rank(std::optional<ManualRanking::Direction> direction, const std::string& path);
  // Carries out a chosen action row on the panel's subject.
  void perform(const RowAction& action);
  // A folder path typed into the field ("~/", "/etc/") lists that folder among the apps rows:
  // the listing read off the main thread, shown loading after a moment when it is slow.
  void loadTypedPath(const std::string& folder);
  const std::optional<FolderListing>& typedListing() const { return typedPaths_.listing; }
  const std::optional<std::string>& typedPending() const { return typedPending_; }
  std::int64_t typedLoad() const { return typedLoad_; }
  // The field editor's selection moved: the drawn caret follows it.
  void caretFollowsSelection(const platform::TextView& editor);
  bool moveRight(const platform::TextView& editor);
  bool moveLeft(const platform::TextView& editor);
  void folderBack();
  void loadFolderAnswer(const std::string& path);
  void showDestinations(FileTransfer::Kind kind);
  void enterPickerFolder(const std::string& folder);
  void pickerBack();
  void searchDestinations();
  void transfer(const std::string& item, const std::string& folder, FileTransfer::Kind kind);
  void beginRename();
  void rename(const std::string& item, const std::string& newName);
  void clearRefusals();
  // Logs the failure and shows the launcher again with one row that names it.
  // `summary` is the error's domain and code (kept in the log in the clear), `description` the
  // system's words for it (the row's subtitle).
  void showFailure(const std::string& message, const std::string& summary, const std::string& description);

  // Menus and focus-history modes.
  void toggleMenus();
  void showMenus();
  void showFocusHistory();
  const std::optional<MenuSearch::Palette>& menuPalette() const { return menuPalette_; }

  // Clipboard mode.
  // The clipboard shortcut: closes the clipboard history where it shows, else shows it.
  void toggleClipboard();
  void showClipboard();
  void loadClipboard(std::vector<ClipPreview> clips);
  void resetClipboardListing();
  const ClipboardListing& clipListing() const { return clipListing_; }
  std::optional<std::int64_t> selectedClipID() const;
  std::optional<platform::Image> clipThumbnail(std::int64_t id);
  // The row picture of a clip row (an image clip's thumbnail); none for every other row.
  std::optional<platform::Image> clipIcon(const AppEntry& entry);
  // Command-Backspace: false when no clip is selected, so the field edits as usual.
  bool deleteSelectedClip();
  // Command-Return: copies the selected clip or emoji.
  bool copySelection();

  // The feature rows of the apps mode, in the order the query offers them after Kivo's own
  // entries: keep-awake, focus, snippets, the menu-search row, night light; and the row into
  // the clipboard history. Each list is rebuilt when its service reports a change or its
  // settings change.
  void rebuildCaffeineEntries();
  void rebuildNightLightEntries();
  // A focus run started or stopped, or the focus settings changed.
  void focusTimerDidChange();
  void rebuildSnippetEntries();
  void reloadClipboardDoor();
  void reloadMenuDoor();
  const std::vector<AppEntry>& caffeineEntries() const { return caffeineEntries_; }
  const std::vector<AppEntry>& nightLightEntries() const { return nightLightEntries_; }
  const std::vector<AppEntry>& focusEntries() const { return focusEntries_; }
  const std::vector<AppEntry>& snippetEntries() const { return snippetEntries_; }
  const std::vector<AppEntry>& menuDoor() const { return menuDoor_; }
  const std::optional<ClipboardDoor>& clipboardDoor() const { return clipboardDoor_; }

  // TextFieldDelegate.
  void controlTextDidChange(platform::TextField& field) override;
  bool doCommandBySelector(platform::TextField& field, platform::TextView& editor, std::string_view command) override;

 private:
  void wireUp();
  void warmUpPanel();
  void loadCatalog();
  struct CatalogBuild {
    std::vector<AppEntry> apps;
    UserAliases userAliases;
    std::optional<BookmarkKeyword> bookmarkKeyword;
    std::optional<std::vector<std::string>> defaultAppPaths;
    std::optional<std::optional<std::string>> calculatorPath;
  };
  // Reads the settings that shape the catalog here, on the main thread, and gives the work
  // that builds it off the main thread.
  std::function<CatalogBuild()> catalogWork() const;
  void updateCatalog(bool force);
  void chooseBrowser();
  platform::UserDefaults& defaults() const;
  PanelResults::Input makeInput(const std::string& text) const;
  void presentLauncher(bool countsOpen);
  // `prepare` fills the new mode's rows once its mode and shape are set, before it comes forward.
  void show(Mode newMode, std::optional<platform::Screen> screen, std::optional<PanelMotion::Pose> start,
            const std::function<void()>& prepare = nullptr);
  // The mode a person sees: an action panel and a folder count as the mode they were opened from.
  Mode visibleMode() const;
  // Leaves every layer and shows the idle rows under an empty field, in the mode already set.
  void prepareIdleRows();
  void placePanel(const std::optional<platform::Rect>& fixed, bool display, const platform::Rect& card);
  void placeOn(const platform::Screen& screen);
  std::optional<platform::Screen> screenOfPanel() const;
  void glideFormChange(const platform::Screen& screen, const platform::Rect& oldCard);
  void finishFormGlide(std::int64_t count);
  void refit();
  // The idle rows' icons (and the card's) at every screen scale: drawn ahead, or kept alone.
  enum class Priming { prepare, keepOnly };
  void primeIdleIcons(Priming priming);
  std::vector<IconRequest> idleIconRequests() const;
  static std::set<double> screenScales();
  void applyLayout(const PanelLayout& layout);
  void reframe();
  void updateCaretSize(bool animated);
  void finishPendingClose(std::int64_t count);
  void closeNow();
  void finishClose(bool keepForm);
  void returnFreedMemorySoon();
  void carryOut(const SearchResult& result);
  void openPath(const std::string& path);
  // A file whose name is not UTF-8 is found under a path that spells it with U+FFFD and does
  // not exist: nothing can act on it, and the person is told its name cannot be read.
  static bool hasUnreadableName(const std::string& path);
  void tellUnreadableName(const std::string& path);
  void learnLaunch(const std::string& key, const std::optional<std::string>& abbreviation, bool rebuildIdle);
  void countUsage(const AppEntry& entry);
  void saveUsageIfNeeded();
  // The result card's picture of the file its row stands for: loaded once per file, the load
  // of the file before cancelled.
  void refreshPaneThumbnail();
  void cancelPaneThumbnail();
  // Folder answers are for the panel that asked: a closing panel drops them.
  void dropFolderAnswers();
  void updateEmojiPanel();
  std::optional<std::string> emojiRest() const;
  std::optional<std::string> emojiText() const;
  void switchMode(Mode newMode);
  void loadEmojiCatalogIfNeeded();
  void showEmojiSections(const std::optional<std::string>& rest);
  void clearEmojiGrid();
  std::optional<SearchResult> selectedEmoji() const;
  // One step of the emoji grid's selection; unhandled while the editor composes or the grid
  // is empty, so the editor moves its caret.
  bool moveEmojiSelection(EmojiGrid::Direction direction, const platform::TextView& editor);
  platform::Workspace& workspace() const;
  // The file-search settings of this query: the environment's fixed ones, else the stored ones.
  std::optional<FileSearchSettings> fileSearchSettings() const;
  TerminalLauncher& terminals();
  EditorApplication::Locate editorLocator();
  void showActionPanel(const SearchResult& result, const ActionTarget& target, ActionFacts facts,
                       const std::optional<std::string>& abbreviation);
  bool popActionLevel();
  void sendToTerminal(const TerminalRequest& request, Terminal terminal, const std::optional<TerminalRequest>& fallback);
  void writeText(const std::string& text, const char* failure);
  void copyEmoji(const std::string& emoji);
  void applyModeFooter();
  std::optional<std::string> selectedFolderPath() const;
  bool isClipboardOn() const;
  void refreshClipRows();
  // The listing's rows for a query, under the notice of unkept copies when the field is empty.
  std::vector<SearchResult> clipRows(const std::string& query);
  void updateClipColumn();
  // The clip column's width in pixels on the panel's screen.
  double clipColumnPixels() const;
  // The stored picture of an image clip decoded at the column's width, and the details of a
  // long text counted over its whole content.
  void loadSharpImage(const ClipPreview& preview);
  void loadFullTextDetails(const ClipPreview& preview);
  // Asks the history whether the clip has a plain-text form and opens the panel with the answer;
  // false when there is nothing to ask.
  bool askPlainText(const SearchResult& result, const ActionTarget& target, std::int64_t id,
                    const std::optional<std::string>& abbreviation);
  void performClipAction(const SearchResult& subject, bool plainText, bool paste);
  void insertEmoji(const std::string& emoji);
  bool isAccessibilityTrusted() const;
  // The read request for the frontmost app's menus, or none.
  std::optional<MenuSearch::App> loadMenuPalette();
  void refreshMenuRows();
  void endMenuPalette();
  std::string homeFolder() const;
  std::string ownBundlePath() const;
  void refreshLayerRows();
  void showRows(std::vector<SearchResult> rows);
  void resetCaret();
  void emptyField();
  FolderStack::Return returnPoint() const;
  void abandonFolderEntry();
  void dropTypedListing();
  // The typed-path context of the query, while the folder-browsing switch for it is on.
  const PanelResults::TypedPaths* typedPathsInput() const;
  void endActionPanel();
  void endFolderPanel();
  void leaveLayers();
  void startFolderEntry(const std::string& path, const std::optional<std::string>& abbreviation, bool fromActions);
  void pushFolder(FolderListing listing);
  void readPickerFolder(const std::string& folder, bool start);
  void runFileOperation(std::function<platform::FileResult<void>()> operation, std::string failureMessage);
  std::optional<std::string> layerAbbreviation() const;
  platform::PlistDate now() const;
  // Hooks the feature services' reports to the rows; builds every feature list once.
  void wireFeatures();
  void joinCommandEntries();
  // The "Take Intro Tour" row: Kivo's own entry when it has one.
  AppEntry tourEntry() const;
  // Carries out the openings of the feature rows; false for any other opening.
  bool carryOutFeature(const Opening& opening);

  // Work on the shared pool may finish after the controller, and after the loop it answers on
  // (a test's), have gone: it posts its answer only while the controller lives, and the
  // controller's end waits for a post under way.
  struct PoolAnswers {
    std::mutex mutex;
    bool open = true;
  };
  static void answerOnMain(const std::shared_ptr<PoolAnswers>& answers, platform::RunLoop& loop,
                           std::function<void()> work);

  Environment env_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<PoolAnswers> poolAnswers_ = std::make_shared<PoolAnswers>();
  IconLoader icons_;
  std::unique_ptr<LauncherPanel> panel_;
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<PanelContentView> content_;
  std::shared_ptr<PanelHostView> host_;
  PanelLayout savedLayout_;

  // The screen the panel was last placed on: when it goes or changes while the panel shows, the
  // panel moves to the middle of the screen it is left on.
  std::optional<platform::Screen> placedScreen_;
  std::optional<platform::Application::ObserverToken> screensObserver_;
  void screensChanged();

  Mode mode_ = Mode::apps;
  bool isClosing_ = false;
  bool isMemoryReturnPending_ = false;
  // Keys typed faster than a search ends wait for one search of the newest text: while a search
  // ran in this turn of the loop or the one before, the keys read meanwhile only mark it queued.
  void noteSearchRan();
  void searchTurnEnded();
  void runQueuedSearch();
  bool searchedLately_ = false;
  bool isSearchQueued_ = false;
  bool isSearchTurnPosted_ = false;
  int searchTurnsLeft_ = 0;
  std::int64_t closingCount_ = 0;
  bool isGlidingForm_ = false;
  std::int64_t formGlideCount_ = 0;
  bool isPreviewingLayout_ = false;
  std::int64_t paneThumbnailLoad_ = 0;
  std::optional<std::string> paneThumbnailPath_;
  std::shared_ptr<std::stop_source> paneThumbnailTask_;
  std::optional<platform::Image> paneThumbnail_;  // the loaded picture of paneThumbnailPath_
  std::int64_t catalogLoad_ = 0;

  LaunchHistoryStore store_;
  LaunchHistoryStore editorHabitStore_;
  AbbreviationHabitsStore abbreviationStore_;
  ManualRankingStore rankingStore_;
  std::optional<UsageStore> usageStore_;
  LaunchHistory history_;
  AbbreviationHabits abbreviations_;
  ManualRanking ranking_;
  UsageCounter usage_;
  IdleListOrder idleOrder_ = IdleListOrder::mostUsed;

  std::unique_ptr<platform::UserDefaults> ownDefaults_;
  RescanGate rescanGate_;
  int catalogBuilds_ = 0;
  UserAliases userAliases_;
  std::optional<BookmarkKeyword> bookmarkKeyword_;
  // The browser the web-search settings name, while it is installed.
  std::optional<std::string> chosenBrowser_;
  std::optional<AppEntry> browser_;
  std::vector<AppEntry> apps_;
  Search::CatalogTexts appTexts_;  // of apps_, made afresh whenever they are replaced
  // The roles' paths found with the catalog (see `Environment::loadDefaultAppPaths`).
  std::vector<std::string> foundDefaultAppPaths_;
  // The desktop's calculator found with the catalog, whose icon the answer row shows.
  std::optional<std::string> calculatorPath_;
  std::vector<SearchResult> idleResults_;
  std::optional<CalculatorSettings> calculatorSettings_;
  std::optional<CurrencyRates> currencyRates_;
  // The last refresh gave no rates (no cache and no answer from the feed).
  bool currencyRatesFailed_ = false;
  std::vector<SearchResult> restingFiles_;
  bool currencyRefresh_ = false;
  platform::PlistDate nextCurrencyCheck_ = platform::Dates::distantPast;
  std::optional<WebSearchSettings> webSearchSettings_;
  bool isLandedText_ = false;
  std::optional<std::string> emojiPrefix_;
  std::optional<EmojiPanel> emojiPanel_;
  std::shared_ptr<const EmojiCatalog> emojiCatalog_;
  bool emojiLoading_ = false;
  std::int64_t emojiLoad_ = 0;
  std::vector<EmojiSection> emojiSections_;
  std::int64_t selectionLoad_ = 0;

  std::optional<ActionPanel> actionPanel_;
  std::optional<FolderPanel> folderPanel_;
  std::int64_t actionLoad_ = 0;
  std::int64_t folderLoad_ = 0;
  bool folderIsPending_ = false;
  FolderAnswers folderAnswers_;
  std::int64_t folderAnswerLoad_ = 0;
  std::int64_t destinationLoad_ = 0;
  // The typed path's folder (its listing inside), the folder being read, and the generation.
  PanelResults::TypedPaths typedPaths_;
  std::optional<std::string> typedPending_;
  std::int64_t typedLoad_ = 0;
  std::uint64_t selectionObserver_ = 0;
  std::int64_t containerNamesLoad_ = 0;
  std::unique_ptr<TerminalLauncher> ownTerminals_;
  std::shared_ptr<std::atomic<std::int64_t>> destinationSearchGeneration_;
  ClipboardListing clipListing_ = ClipboardListing::empty();
  std::map<std::int64_t, platform::Image> clipThumbnails_;
  std::int64_t clipLoad_ = 0;
  std::int64_t panePreviewLoad_ = 0;
  std::optional<std::int64_t> detailsClip_;
  std::optional<std::int64_t> panePreviewImage_;
  std::optional<MenuSearch::Palette> menuPalette_;
  std::int64_t menuLoad_ = 0;
  std::vector<AppEntry> historyEntries_;
  std::vector<AppEntry> caffeineEntries_;
  std::vector<AppEntry> nightLightEntries_;
  std::vector<AppEntry> focusEntries_;
  std::vector<FocusPreset> focusPresets_;
  std::vector<AppEntry> snippetEntries_;
  std::vector<AppEntry> menuDoor_;
  std::optional<ClipboardDoor> clipboardDoor_;
  // Copies the history could not keep, told by a notice above the clips of this showing.
  int unkeptClips_ = 0;
  // The history's key was out of reach when the history was shown (a locked keyring).
  bool historyLocked_ = false;
  // Kivo's own entries and the feature rows above, joined in the query's order.
  std::vector<AppEntry> commandEntries_;

  // The stores write in the order the saves were started, one at a time, off the main thread.
  std::unique_ptr<platform::SerialQueue> saves_;
  // Catalog builds run here, apart from the saves, so that a slow scan never holds up a write.
  std::unique_ptr<platform::SerialQueue> catalogQueue_;
};

}  // namespace kivo
