#include "Kivo/launcher/LauncherController.h"

#include "Kivo/services/FileThumbnail.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "shared/PanelColors.h"
#include "shared/PanelFonts.h"
#include "Kivo/services/EmojiLibrary.h"
#include "Kivo/services/FocusTimerService.h"
#include "Kivo/services/KivoServices.h"
#include "Kivo/services/PasteboardWriting.h"
#include "shared/LogSubsystem.h"
#include "Kivo/launcher/LauncherLookups.h"
#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/services/MenuSearchService.h"
#include "Kivo/services/TerminalLauncher.h"
#include "core/search/AppCatalog.h"
#include "core/search/AppPreferences.h"
#include "core/search/PanelLayout.h"
#include "core/search/Search.h"
#include "core/settings/ControlKeyNavigation.h"
#include "core/settings/UsageKind.h"
#include "core/settings/UsageSummary.h"
#include "core/settings/UsageTopItem.h"
#include "core/files/FolderListing.h"
#include "core/sources/BookmarkCache.h"
#include "core/sources/Bookmarks.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/SystemSettings.h"
#include "core/sources/WebSearch.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/TextView.h"

namespace kivo {

namespace {

const platform::Logger& launcherLog() {
  static const platform::Logger log("dk.brenvald.kivo", "launcher");
  return log;
}

std::chrono::nanoseconds seconds(double s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

PanelMotion::ClosingStyle motionStyle(LauncherController::ClosingStyle style) {
  return style == LauncherController::ClosingStyle::save ? PanelMotion::ClosingStyle::save
                                                         : PanelMotion::ClosingStyle::cancel;
}

PanelShape::Form formOf(LauncherController::Mode mode) {
  switch (mode) {
    case LauncherController::Mode::clipboard: return PanelShape::Form::clipboard;
    case LauncherController::Mode::emoji: return PanelShape::Form::emoji;
    default: return PanelShape::Form::launcher;
  }
}

ResultsView::Footer footerOf(LauncherController::Mode mode) {
  switch (mode) {
    case LauncherController::Mode::clipboard: return ResultsView::Footer::clipboard;
    case LauncherController::Mode::actions: return ResultsView::Footer::back;
    case LauncherController::Mode::folder: return ResultsView::Footer::folder;
    default: return ResultsView::Footer::actions;
  }
}

// A run teaches the memories only for openings that stand for something the person chose
// to open by name.
bool learns(const Opening& opening) {
  if (opening.is<Opening::Path>() || opening.is<Opening::SystemSettings>() || opening.is<Opening::Bookmark>() ||
      opening.is<Opening::Emoji>() || opening.is<Opening::AppleShortcut>()) {
    return true;
  }
  const auto* settings = opening.as<Opening::Settings>();
  return settings && settings->destination == SettingsDestination::general;
}

IconLoader::Sources standardIconSources() {
  return {[](const std::string& path) {
            return platform::SystemPlatform::get<platform::Workspace>().iconForFile(path);
          },
          [](const std::string& type) {
            return platform::SystemPlatform::get<platform::Workspace>().iconForContentType(type);
          }};
}

bool isApplicationPath(const std::string& path) {
  return path.ends_with(".desktop") || AppEntry::isAppBundle(path);
}

}  // namespace

LauncherController::LauncherController(Environment environment)
    : env_(std::move(environment)),
      icons_(IconLoader::cardIconSides(), standardIconSources()),
      store_(env_.dataFolder / LaunchHistoryStore::fileName),
      editorHabitStore_(env_.dataFolder / LaunchHistoryStore::editorsFileName),
      abbreviationStore_(env_.dataFolder / AbbreviationHabitsStore::fileName),
      rankingStore_(env_.dataFolder / ManualRankingStore::fileName) {
  field_ = std::make_shared<platform::TextField>();
  if (!env_.defaults && env_.isTestRun) ownDefaults_ = platform::makeMemoryDefaults();
  auto& settings = defaults();
  panel_ = std::make_unique<LauncherPanel>(settings);
  idleOrder_ = IdleListOrders::load(settings);
  if (!env_.isTestRun) usageStore_.emplace(env_.dataFolder / "usage.json");
  savedLayout_ = PanelLayout::load(settings);
  // Only the settings: the browser is chosen by the catalog's first load, which knows the apps.
  // Choosing it here read the desktop's entries on the main thread before the panel could show.
  webSearchSettings_ = WebSearch::isEnabled(settings) ? std::optional(WebSearchSettings::load(settings)) : std::nullopt;
  reloadCalculatorSettings();
  reloadEmojiSettings();
  saves_ = std::make_unique<platform::SerialQueue>("dk.brenvald.kivo.launcher.saves");
  catalogQueue_ = std::make_unique<platform::SerialQueue>("dk.brenvald.kivo.launcher.catalog");
  wireUp();
  wireFeatures();
  typedPaths_.home = homeFolder();
  typedPaths_.iconPath = ownBundlePath();
  std::weak_ptr<bool> alive = alive_;
  selectionObserver_ = platform::TextView::observeSelectionChanges([alive, this](platform::TextView& editor) {
    if (!alive.expired()) caretFollowsSelection(editor);
  });
}

LauncherController::~LauncherController() {
  {
    std::lock_guard lock(poolAnswers_->mutex);
    poolAnswers_->open = false;
  }
  *alive_ = false;
  if (screensObserver_) platform::Application::shared().removeScreenParametersObserver(*screensObserver_);
  // A picture still being read is wanted by nobody now.
  if (paneThumbnailTask_) paneThumbnailTask_->request_stop();
  platform::TextView::removeSelectionObserver(selectionObserver_);
  if (env_.services) env_.services->listeners = {};
  finishSaves();
  field_->setDelegate(nullptr);
}

void LauncherController::answerOnMain(const std::shared_ptr<PoolAnswers>& answers, platform::RunLoop& loop,
                                      std::function<void()> work) {
  std::lock_guard lock(answers->mutex);
  if (answers->open) loop.post(std::move(work));
}

void LauncherController::finishSaves() {
  // The start-up load reads the stores first and then hands over to the catalog queue.
  if (saves_) saves_->sync([] {});
  if (catalogQueue_) catalogQueue_->sync([] {});
}

platform::UserDefaults& LauncherController::defaults() const {
  if (env_.defaults) return *env_.defaults;
  if (ownDefaults_) return *ownDefaults_;
  return platform::standardDefaults();
}

std::optional<FileSearchSettings> LauncherController::fileSearchSettings() const {
  if (env_.fileSearchSettings) return env_.fileSearchSettings;
  // Read at each query, so a change the settings program stored (the prefix, files in the
  // list) holds from the next key on.
  if (env_.fileSearch) return FileSearchSettings::load(defaults());
  return std::nullopt;
}

platform::Workspace& LauncherController::workspace() const {
  return env_.workspace ? *env_.workspace : platform::SystemPlatform::get<platform::Workspace>();
}

platform::PlistDate LauncherController::now() const { return platform::mainQueue().clock().now(); }

void LauncherController::wireUp() {
  field_->setBordered(false);
  field_->setBezeled(false);
  field_->setDrawsBackground(false);
  field_->setFocusRingType(platform::View::FocusRingType::none);
  field_->setFont(PanelFonts::searchField());
  field_->setTextColor(PanelColors::textPrimary());
  field_->setAlignment(platform::TextAlignment::center);
  field_->setTruncation(platform::TextTruncation::tail);
  field_->setDelegate(this);

  content_ = std::make_shared<PanelContentView>(field_);
  PanelShape shape{savedLayout_, PanelShape::Form::launcher};
  content_->applyShape(shape);
  host_ = std::make_shared<PanelHostView>(content_);
  panel_->setContentView(host_);

  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive, this](auto fn) {
    return [alive, this, fn](auto&&... args) {
      if (alive.expired()) return decltype(fn(this, args...))();
      return fn(this, args...);
    };
  };
  panel_->onCancel = guarded([](LauncherController* c) { c->cancel(); });
  panel_->onShortcut = guarded([](LauncherController* c, int digit) {
    c->runQueuedSearch();
    return c->selectVisibleRow(digit);
  });
  panel_->onShortcutRelease =
      guarded([](LauncherController* c, const SearchResult& held) { c->runHeldChoice(held); });
  panel_->onSettings = guarded([](LauncherController* c) {
    c->close(ClosingStyle::save);
    if (c->env_.openSettings) c->env_.openSettings(std::nullopt);
  });
  // The clipboard and emoji copies and the action panel belong to the modes that offer them.
  panel_->onCopy = guarded([](LauncherController* c) {
    c->runQueuedSearch();
    return c->copySelection();
  });
  panel_->onActions = guarded([](LauncherController* c) {
    c->runQueuedSearch();
    return c->showActions();
  });
  panel_->onResignKey = guarded([](LauncherController* c) { c->panelDidResignKey(); });

  ResultsView& results = content_->results();
  results.onActivate = guarded([](LauncherController* c, int row) { c->activateRow(row); });
  results.onSelectionChange = guarded([](LauncherController* c) { c->selectionDidChange(); });
  results.onSecondaryClick = guarded([](LauncherController* c, const SearchResult& result) { c->openActions(result); });
  results.customIcon = guarded([](LauncherController* c, const AppEntry& entry) { return c->clipIcon(entry); });
  results.icons = &icons_;
  EmojiGridView& grid = content_->emojiGrid();
  grid.onActivate = guarded([](LauncherController* c, int cell) {
    if (auto result = c->content_->emojiGrid().resultAtCell(cell)) c->run(*result, std::nullopt);
  });
  grid.onSecondaryClick = guarded([](LauncherController* c, int cell) {
    if (auto result = c->content_->emojiGrid().resultAtCell(cell)) c->openActions(*result);
  });
  content_->clipColumn().icons = &icons_;
  content_->resultPane().icons = &icons_;

  panel_->clearHeldChoice();
  panel_->Panel::orderOut();
  warmUpPanel();
}

void LauncherController::warmUpPanel() {
  // One off-screen showing draws every view once, so the first real show presents at once; the
  // card is placed in its window there too, so its shadow is ready as well.
  placePanel(std::nullopt, false, {-20000, -20000, content_->shape().width(), content_->fittingHeight()});
  panel_->orderFront();
  panel_->makeFirstResponder(field_.get());
  if (auto* editor = field_->currentEditor()) editor->setInsertionPointColor(platform::DynamicColor(platform::Color::clear()));
  panel_->layoutIfNeeded();
  panel_->displayFrame();
  panel_->clearHeldChoice();
  panel_->Panel::orderOut();
}

void LauncherController::start() {
  // The gate is shut before the load starts, so a show during it starts no second build and a
  // forced request during it becomes one forced rebuild right after it.
  rescanGate_.isRunning = true;
  loadCatalog();
}

std::function<LauncherController::CatalogBuild()> LauncherController::catalogWork() const {
  auto& settings = defaults();
  bool appSearch = AppSearch::isEnabled(settings);
  auto preferences = AppPreferences::load(settings);
  auto loadApps = appSearch ? env_.loadApps : nullptr;
  bool needsBookmarks = Bookmarks::isNeeded(settings);
  bool inList = Bookmarks::inList(settings);
  std::string keyword = Bookmarks::keyword(settings);
  auto disabled = Bookmarks::disabledBrowsers(settings);
  auto loadBookmarks = env_.loadBookmarks;
  if (!loadBookmarks && !env_.isTestRun) {
    std::optional<std::string> browserPath;
    if (browser_) browserPath = browser_->path;
    loadBookmarks = [browserPath](const std::vector<AppEntry>& apps, const std::set<std::string>& off) {
      return BookmarkCache::shared().entries(apps, browserPath, off);
    };
  }
  bool isTestRun = env_.isTestRun;
  auto extraApps = env_.extraApps;
  // The switch is read afresh at every build; the panes follow the catalog's languages.
  auto loadPanes = SystemSettings::isEnabled(settings) ? env_.loadSettingsPanes : nullptr;
  auto loadDefaultAppPaths = env_.defaultAppPaths.empty() ? env_.loadDefaultAppPaths : nullptr;
  auto loadCalculatorPath = env_.loadCalculatorPath;
  auto languages = platform::Languages::preferred();
  return [=, preferences = std::move(preferences)] {
    CatalogBuild build;
    // The preferences are read anew for every build, so an app hidden in the settings leaves
    // the list at the next rebuild.
    if (loadApps) build.apps = loadApps(preferences);
    if (loadCalculatorPath) build.calculatorPath = loadCalculatorPath();
    if (loadDefaultAppPaths) build.defaultAppPaths = loadDefaultAppPaths();
    // Kivo's own entries are always among the apps, with app search on or off.
    build.apps.insert(build.apps.end(), extraApps.begin(), extraApps.end());
    if (loadPanes) {
      // A panel the app list already shows keeps its one row there, which answers to the
      // panel's other names (its keywords) as well.
      for (auto& pane : loadPanes(languages)) {
        // An app the person hid in App search stays hidden when it is a panel as well.
        if (!preferences.preference(pane.path).isEnabled) continue;
        auto listed = std::ranges::find_if(build.apps, [&](const AppEntry& app) { return app.path == pane.path; });
        if (listed == build.apps.end()) {
          build.apps.push_back(std::move(pane));
          continue;
        }
        for (auto& alias : pane.aliases) {
          if (alias == listed->haystack || std::ranges::find(listed->aliases, alias) != listed->aliases.end()) continue;
          listed->aliases.push_back(std::move(alias));
        }
      }
    }
    // Kivo's own entries and the panels take their places among the apps by name.
    AppCatalog::sortByName(build.apps);
    if (appSearch) build.userAliases = UserAliases(preferences.stored());
    if (!needsBookmarks) {
      // A source switched on again starts from a cold cache.
      if (!isTestRun) BookmarkCache::shared().invalidate();
      return build;
    }
    std::vector<AppEntry> bookmarks = loadBookmarks ? loadBookmarks(build.apps, disabled) : std::vector<AppEntry>{};
    if (!keyword.empty()) build.bookmarkKeyword = BookmarkKeyword{keyword, bookmarks};
    if (inList) build.apps.insert(build.apps.end(), bookmarks.begin(), bookmarks.end());
    return build;
  };
}

void LauncherController::loadCatalog() {
  // The memories and the catalog are read off the main thread; the panel works meanwhile
  // with what it has.
  std::int64_t load = ++catalogLoad_;
  ++catalogBuilds_;
  std::weak_ptr<bool> alive = alive_;
  platform::PlistDate date = now();
  bool hasUsage = usageStore_.has_value();
  auto& loop = platform::mainQueue();
  struct Loaded {
    LaunchHistory history;
    AbbreviationHabits habits;
    ManualRanking marks;
    std::optional<UsageLog> usage;
    CatalogBuild catalog;
  };
  auto loaded = std::make_shared<Loaded>();
  catalogQueue_->async([loaded, build = catalogWork()] { loaded->catalog = build(); });
  auto work = [this, alive, loaded, date, hasUsage, &loop, load] {
    loaded->history = store_.load(date);
    loaded->habits = abbreviationStore_.load(date);
    loaded->marks = rankingStore_.load();
    if (hasUsage) loaded->usage = usageStore_->load(date, UsageLog::calendar());
    // The catalog comes last, after the stores, so that all of it lands in one main-thread step.
    catalogQueue_->async([this, alive, loaded, &loop, load] {
      loop.post([this, alive, loaded, load] {
        if (alive.expired() || load != catalogLoad_) return;
        abbreviations_ = std::move(loaded->habits);
        ranking_ = std::move(loaded->marks);
        bool forced = rescanGate_.finish();
        apps_ = std::move(loaded->catalog.apps);
        appTexts_ = Search::CatalogTexts(apps_);
        if (loaded->catalog.defaultAppPaths) foundDefaultAppPaths_ = std::move(*loaded->catalog.defaultAppPaths);
        userAliases_ = std::move(loaded->catalog.userAliases);
        bookmarkKeyword_ = std::move(loaded->catalog.bookmarkKeyword);
        chooseBrowser();
        history_ = std::move(loaded->history);
        if (env_.fileIndexHistory) env_.fileIndexHistory(history_);
        if (loaded->usage) usage_.merge(std::move(*loaded->usage), now(), UsageLog::calendar());
        else usage_.isLoaded = true;
        saveUsageIfNeeded();
        scheduleCurrencyCheck();
        rebuildIdleRows();
        launcherLog().notice("Katalog klart: " + std::to_string(apps_.size()) + " programmer");
        returnFreedMemorySoon();
        refreshContainerNames();
        if (forced) rescanCatalog(true);
        if (isPanelShown() && mode_ == Mode::apps) refresh();
      });
    });
  };
  saves_->async(work);
}

void LauncherController::refreshContainerNames() {
  if (!env_.lookUpContainerNames) return;
  std::int64_t load = ++containerNamesLoad_;
  ContainerNames known = content_->results().containerNames();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([=, lookUp = env_.lookUpContainerNames, answers = poolAnswers_, &loop, this] {
    ContainerNames names = lookUp(known);
    answerOnMain(answers, loop, [=, names = std::move(names), this]() mutable {
      if (alive.expired() || load != containerNamesLoad_) return;
      content_->results().setContainerNames(std::move(names));
    });
  });
}

void LauncherController::rescanCatalog(bool force) {
  if (rescanGate_.begin(force)) updateCatalog(force);
}

void LauncherController::chooseBrowser() {
  auto& ws = workspace();
  std::optional<std::filesystem::path> app;
  if (webSearchSettings_ && !webSearchSettings_->browser.empty()) app = ws.urlForApplication(webSearchSettings_->browser);
  chosenBrowser_.reset();
  if (app) chosenBrowser_ = app->string();
  if (!app) {
    if (auto https = platform::URL::parse("https://example.org/")) app = ws.urlForApplicationToOpen(*https);
  }
  if (!app) {
    // A desktop whose browser says it opens only http: the web rows open with it, since the
    // desktop would find nothing for their https addresses.
    if (auto http = platform::URL::parse("http://example.org/")) app = ws.urlForApplicationToOpen(*http);
    if (app) chosenBrowser_ = app->string();
  }
  if (!app) {
    browser_.reset();
    return;
  }
  std::string path = app->string();
  // The catalog's own entry carries the desktop's name for it; otherwise the file's name.
  auto known = std::find_if(apps_.begin(), apps_.end(), [&](const AppEntry& e) { return e.path == path; });
  std::string name = app->filename().string();
  for (std::string_view suffix : {".app", ".desktop"}) {
    if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  browser_ = AppEntry(known != apps_.end() ? known->name : name, path, std::nullopt, AppCatalog::modificationDate(path));
}

void LauncherController::updateCatalog(bool force) {
  ++catalogBuilds_;
  chooseBrowser();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  catalogQueue_->async([this, alive, &loop, force, build = catalogWork()] {
    auto built = std::make_shared<CatalogBuild>(build());
    loop.post([this, alive, built, force] {
      if (alive.expired()) return;
      if (rescanGate_.finish()) rescanCatalog(true);
      if (built->calculatorPath) calculatorPath_ = *built->calculatorPath;
      // A plain rebuild that finds the same apps changes nothing, so the idle rows and their
      // icons stay as they are; aliases alone change only by a forced one.
      static const std::vector<AppEntry> none;
      const auto& newKeywordRows = built->bookmarkKeyword ? built->bookmarkKeyword->entries : none;
      const auto& keywordRows = bookmarkKeyword_ ? bookmarkKeyword_->entries : none;
      if (!force && !AppCatalog::entriesDiffer(built->apps, apps_) &&
          !AppCatalog::entriesDiffer(newKeywordRows, keywordRows)) {
        return;
      }
      apps_ = std::move(built->apps);
      appTexts_ = Search::CatalogTexts(apps_);
      if (built->defaultAppPaths) foundDefaultAppPaths_ = std::move(*built->defaultAppPaths);
      userAliases_ = std::move(built->userAliases);
      bookmarkKeyword_ = std::move(built->bookmarkKeyword);
      rebuildIdleRows();
      launcherLog().notice("Katalog opdateret: " + std::to_string(apps_.size()) + " programmer");
      scheduleCurrencyCheck();
      if (isPanelShown() && mode_ == Mode::apps) refresh();
    });
  });
}

void LauncherController::containingFolder(const std::string& path, std::function<void(std::string)> done) {
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, path, done = std::move(done), &loop] {
    bool folder = LauncherLookups::isFolder(path);
    answerOnMain(answers, loop, [alive, path, folder, done] {
      if (!alive.expired()) done(FolderListing::containingFolder(path, folder));
    });
  });
}

PanelResults::Input LauncherController::makeInput(const std::string& text) const {
  PanelResults::Input input;
  input.query = text;
  input.apps = apps_;
  input.appTexts = &appTexts_;
  // The settings pages, the intro rows and the feature rows are found by their names, never
  // among the idle rows.
  input.featureEntries = commandEntries_;
  if (env_.services) {
    input.focus = PanelResults::FocusContext{focusPresets_, env_.services->focusTimer().currentRun(), ownBundlePath()};
  }
  input.clipboardDoor = clipboardDoor_;
  input.typedPaths = typedPathsInput();
  input.history = &history_;
  input.now = now();
  input.webSearch = webSearchSettings_;
  input.browser = browser_;
  input.userAliases = &userAliases_;
  if (auto files = fileSearchSettings(); env_.fileSearch && files) {
    input.fileSearch = env_.fileSearch();
    input.showsFilesInList = files->showsFilesInList;
    input.fileSearchPrefix = files->prefix;
    input.filtersByExtension = files->filtersByExtension;
  }
  input.calculatorSettings = isLandedText_ ? std::nullopt : calculatorSettings_;
  // Without a calculator of the desktop's own, the icon theme's picture of one, named by an
  // entry in Kivo's bundle.
  input.calculatorPath = calculatorPath_ ? *calculatorPath_ : ownBundlePath() + "/Contents/Resources/calculator.desktop";
  input.currencyRates = currencyRates_;
  input.currencyRatesFailed = currencyRatesFailed_;
  input.currencyCode = env_.currencyCode;
  input.restingFiles = restingFiles_;
  input.habits = &abbreviations_;
  input.marks = &ranking_;
  input.idleListOrder = idleOrder_;
  if (introTourIsDue && introTourIsDue()) input.leadingEntry = tourEntry();
  input.emojiPanel = emojiPanel_ ? &*emojiPanel_ : nullptr;
  input.bookmarkKeyword = bookmarkKeyword_ ? &*bookmarkKeyword_ : nullptr;
  return input;
}

void LauncherController::rebuildIdleRows() {
  idleResults_ = PanelResults::build(makeInput(""));
  // The roles' apps fill the list up to its nine rows, after what the person used.
  for (const auto& path : env_.defaultAppPaths.empty() ? foundDefaultAppPaths_ : env_.defaultAppPaths) {
    if (idleResults_.size() >= static_cast<std::size_t>(Search::idleListLimit)) break;
    auto entry = std::find_if(apps_.begin(), apps_.end(), [&](const AppEntry& e) { return e.path == path; });
    if (entry == apps_.end()) continue;
    bool shown = std::any_of(idleResults_.begin(), idleResults_.end(),
                             [&](const SearchResult& r) { return r.entry.path == path; });
    if (!shown) idleResults_.push_back(SearchResult::fromEntry(*entry));
  }
  primeIdleIcons(Priming::prepare);
}

std::set<double> LauncherController::screenScales() {
  std::set<double> scales;
  for (const auto& screen : platform::Screen::screens()) scales.insert(screen.backingScaleFactor);
  return scales;
}

std::vector<IconRequest> LauncherController::idleIconRequests() const {
  PanelShape shape{content_->shape().layout, PanelShape::Form::launcher};
  std::vector<IconRequest> requests = ResultsView::iconRequests(idleResults_, shape);
  if (shape.showsCard() && !idleResults_.empty()) {
    requests.push_back(ResultPaneView::iconRequest(idleResults_.front().entry, shape));
  }
  // The program's own entry shows on the rows of its own features.
  AppEntry own("Kivo", platform::Bundle::main().bundlePath().string());
  requests.push_back({ResultsView::iconSubject(own), ResultsView::iconSide(shape)});
  return requests;
}

void LauncherController::primeIdleIcons(Priming priming) {
  auto scales = screenScales();
  std::string appearance = content_->effectiveAppearance()->name();
  if (priming == Priming::prepare) icons_.prepare(idleIconRequests(), scales, appearance);
  else icons_.keepOnly(idleIconRequests(), scales, appearance);
}

// --- Showing -------------------------------------------------------------------------------

LauncherController::Mode LauncherController::visibleMode() const {
  // An action panel and a folder show over the mode they were opened from: the shortcuts
  // answer to that one.
  Mode shown = actionPanel_ ? actionPanel_->returnMode : mode_;
  if (shown == Mode::folder) shown = folderPanel_ ? folderPanel_->returnMode : Mode::apps;
  return shown;
}

void LauncherController::toggleLauncher() {
  bool visible = panel_->isVisible();
  Mode shown = visibleMode();
  if (visible && !isClosing_ && !isPreviewingLayout_ && (shown == Mode::apps || shown == Mode::emoji)) {
    close(ClosingStyle::cancel);
    return;
  }
  // A layout preview is no showing: the hot key shows the panel for real, and counts it.
  showLauncher(!visible || isClosing_ || isPreviewingLayout_);
}

void LauncherController::showLauncher(bool countsOpen) {
  auto started = std::chrono::steady_clock::now();
  presentLauncher(countsOpen);
  // Each showing looks for apps that came or went, unless a build is already under way.
  rescanCatalog(false);
  // The index's pages are asked for now, so that the first file query finds them read in.
  if (env_.warmUpFileIndex) env_.warmUpFileIndex();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  launcherLog().info("Panelet fremme: " + std::to_string(static_cast<int>(std::lround(ms))) + " ms");
  content_->caret().restartBlink();
}

void LauncherController::presentLauncher(bool countsOpen) {
  std::optional<PanelMotion::Pose> start;
  if (isClosing_) {
    start = host_->presentedPose();
    finishClose(false);
  }
  if (countsOpen) {
    usage_.recordShown(now(), UsageLog::calendar());
  }
  std::optional<platform::Screen> screen = env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main();
  // Whatever the panel showed before (an action panel, a folder, another mode's rows) gives way
  // to the idle rows.
  show(Mode::apps, screen, start, [this] { prepareIdleRows(); });
  scheduleCurrencyCheck();
  refreshRestingFiles();
}

void LauncherController::show(Mode newMode, std::optional<platform::Screen> screen,
                              std::optional<PanelMotion::Pose> start, const std::function<void()>& prepare) {
  bool wasUp = panel_->isVisible() && !isClosing_;
  // The app in front before the panel is where pasted clips and inserted emoji go.
  if (!wasUp && env_.insertion) env_.insertion->rememberFrontmostApp();
  PanelShape oldShape = content_->shape();
  PanelShape newShape{oldShape.layout, formOf(newMode)};
  platform::Rect oldCard = visibleCardFrame();
  auto applyMode = [&] {
    mode_ = newMode;
    applyModeFooter();
    content_->applyShape(newShape);
    // Rows are ready before the panel comes forward.
    if (prepare) prepare();
  };
  // A layout preview gives way to the mode shown: placed for real, and the mouse is taken again.
  bool wasPreviewing = isPreviewingLayout_;
  if (isPreviewingLayout_) {
    isPreviewingLayout_ = false;
    if (!isClosing_) panel_->setIgnoresMouseEvents(false);
  }
  std::optional<platform::Screen> panelScreen = screenOfPanel();
  bool sameScreen = screen && panelScreen && panelScreen->id == screen->id;
  // A card that opens again from a pose (a close turned around) plays its opening rather than a
  // glide, and a layout that does not animate changes its form at once.
  bool glides = !start && wasUp && !wasPreviewing && oldShape.layout.animates && oldShape != newShape && sameScreen;
  if (glides) {
    // Another form on the shown panel: the window first takes in every card the change passes
    // through, the card glides from its old place to the new one, and the window fits the new
    // card once the glide has settled.
    host_->glide([&] {
      applyMode();
      glideFormChange(*panelScreen, oldCard);
    });
  } else if (screen) {
    applyMode();
    placeOn(*screen);
  } else {
    applyMode();
    refit();
  }
  panel_->makeKeyAndOrderFront();
  panel_->makeFirstResponder(field_.get());
  if (auto* editor = field_->currentEditor()) editor->setInsertionPointColor(platform::DynamicColor(platform::Color::clear()));
  updateCaretSize(false);
  content_->updateCaret();
  // Only a panel that was not up counts as presented: a change of mode on the shown panel
  // tells the settings program nothing new.
  if (!wasUp && onPresented) onPresented();
  // A card turned around mid-closing is still on screen, yet opens again from where it is.
  if ((!wasUp || start) && content_->shape().layout.animates) host_->playOpening(start.value_or(PanelMotion::hiddenPose));
  if (!content_->shape().layout.animates) host_->removeCardAnimation();
}

platform::Rect LauncherController::panelFrame(const platform::Screen& screen, std::optional<platform::Size> size) const {
  platform::Size card = size.value_or(platform::Size{content_->shape().width(), content_->fittingHeight()});
  auto visible = screen.visibleFrame;
  PanelPlacement::Rect placed =
      PanelPlacement::frame({visible.minX(), visible.minY(), visible.width(), visible.height()}, card.width,
                            card.height, PanelPlacement::launcherFraction);
  return {placed.x, placed.y, placed.width, placed.height};
}

platform::Rect LauncherController::previewWindowFrame(const platform::Screen& screen) {
  const PanelShape& largest = PanelShape::largest();
  auto visible = screen.visibleFrame;
  PanelPlacement::Rect placed =
      PanelPlacement::frame({visible.minX(), visible.minY(), visible.width(), visible.height()}, largest.size().width,
                            largest.size().height, PanelPlacement::launcherFraction);
  return PanelHostView::frames({placed.x, placed.y, placed.width, placed.height}).window;
}

std::optional<platform::Screen> LauncherController::screenOfPanel() const {
  platform::Rect card = visibleCardFrame();
  platform::Point centre{card.midX(), card.midY()};
  for (const auto& screen : platform::Screen::screens()) {
    if (screen.frame.contains(centre)) return screen;
  }
  return env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main();
}

void LauncherController::glideFormChange(const platform::Screen& screen, const platform::Rect& oldCard) {
  platform::Rect newCard = panelFrame(screen);
  platform::Rect full = panelFrame(screen, content_->shape().size());
  double minX = std::min({oldCard.minX(), newCard.minX(), full.minX()});
  double minY = std::min({oldCard.minY(), newCard.minY(), full.minY()});
  double maxX = std::max({oldCard.maxX(), newCard.maxX(), full.maxX()});
  double maxY = std::max({oldCard.maxY(), newCard.maxY(), full.maxY()});
  platform::Rect window{minX - PanelHostView::sideMargin, minY - PanelHostView::bottomMargin,
                        maxX - minX + 2 * PanelHostView::sideMargin,
                        maxY - minY + PanelHostView::sideMargin + PanelHostView::bottomMargin};
  placePanel(window, true, newCard);
  content_->layoutSubtreeIfNeeded();
  updateCaretSize(false);
  content_->updateCaret();
  isGlidingForm_ = true;
  std::int64_t count = ++formGlideCount_;
  std::weak_ptr<bool> alive = alive_;
  platform::Dispatch::after(platform::mainQueue(), seconds(glideSettleDelay), [alive, this, count] {
    if (!alive.expired()) finishFormGlide(count);
  });
}

void LauncherController::finishFormGlide(std::int64_t count) {
  // A newer glide, a close or a reframe in between has taken over.
  if (!isGlidingForm_ || count != formGlideCount_ || isClosing_) return;
  isGlidingForm_ = false;
  placePanel(std::nullopt, true, visibleCardFrame());
}

platform::Rect LauncherController::visibleCardFrame() const {
  platform::Rect window = panel_->frame();
  const platform::Rect& card = host_->cardFrame();
  return {window.minX() + card.minX(), window.maxY() - card.maxY(), card.width(), card.height()};
}

void LauncherController::placePanel(const std::optional<platform::Rect>& fixed, bool display,
                                    const platform::Rect& card) {
  // The window is larger than the card: the shadow and the card's motion need the room.
  auto frames = PanelHostView::frames(card, fixed);
  host_->setCardFrame(frames.card);
  panel_->setShadowMargins(frames.shadowMargins());
  panel_->setFrame(frames.window, display);
}

void LauncherController::placeOn(const platform::Screen& screen) {
  placedScreen_ = screen;
  if (!screensObserver_) {
    screensObserver_ = platform::Application::shared().observeScreenParameters([this] { screensChanged(); });
  }
  isGlidingForm_ = false;
  std::optional<platform::Rect> fixed;
  if (isPreviewingLayout_) fixed = previewWindowFrame(screen);
  placePanel(fixed, false, panelFrame(screen));
}

void LauncherController::screensChanged() {
  if (!placedScreen_ || !isPanelShown()) return;
  auto screens = platform::Screen::screens();
  if (std::ranges::find(screens, *placedScreen_) != screens.end()) return;
  if (auto screen = screenOfPanel()) placeOn(*screen);
}

void LauncherController::refit() {
  // The card keeps its top edge and width and takes the height its rows need.
  platform::Rect card = visibleCardFrame();
  double height = content_->fittingHeight();
  double width = content_->shape().width();
  if (std::abs(height - card.height()) < 0.5 && std::abs(width - card.width()) < 0.5) return;
  platform::Rect resized{card.minX(), card.maxY() - height, width, height};
  std::optional<platform::Rect> fixed;
  // A preview keeps its window; so does a glide, which has made room for every card it passes.
  if (isPreviewingLayout_ || isGlidingForm_) fixed = panel_->frame();
  placePanel(fixed, true, resized);
}

void LauncherController::applyModeFooter() {
  content_->results().setFooter(footerOf(mode_));
  bool controlKeysNavigate = ControlKeyNavigation::isEnabled(defaults());
  content_->results().setControlKeysNavigate(controlKeysNavigate);
  content_->emojiGrid().setControlKeysNavigate(controlKeysNavigate);
  // The action panel's rows lie over the emoji grid; every other mode shows its own part.
  content_->setListsOverEmojiGrid(mode_ == Mode::actions);
}

void LauncherController::updateCaretSize(bool animated) {
  content_->caret().setLarge(field_->stringValue().empty(), animated);
}

// --- Keystrokes ----------------------------------------------------------------------------

void LauncherController::controlTextDidChange(platform::TextField&) {
  if (!searchedLately_) {
    keystroke();
    noteSearchRan();
    return;
  }
  // The field and its caret show the key at once; the rows follow the newest text once the keys
  // already waiting have been read.
  isSearchQueued_ = true;
  content_->caret().restartBlink();
  updateCaretSize(true);
  content_->updateCaret();
}

void LauncherController::noteSearchRan() {
  searchedLately_ = true;
  // Two turns: the keys that came while the search ran are read in the next one.
  searchTurnsLeft_ = 2;
  if (isSearchTurnPosted_) return;
  isSearchTurnPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::mainQueue().post([alive, this] {
    if (!alive.expired()) searchTurnEnded();
  });
}

void LauncherController::searchTurnEnded() {
  isSearchTurnPosted_ = false;
  if (isSearchQueued_) {
    runQueuedSearch();
    return;
  }
  if (--searchTurnsLeft_ <= 0) {
    searchedLately_ = false;
    return;
  }
  isSearchTurnPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::mainQueue().post([alive, this] {
    if (!alive.expired()) searchTurnEnded();
  });
}

void LauncherController::runQueuedSearch() {
  if (!isSearchQueued_) return;
  isSearchQueued_ = false;
  // A panel closed meanwhile has nothing to search for.
  if (!isPanelShown() || isClosing_) return;
  keystroke();
  noteSearchRan();
}

bool LauncherController::doCommandBySelector(platform::TextField&, platform::TextView& editor, std::string_view command) {
  // A command acts on the rows of the text typed before it; Escape needs none.
  if (command == "cancelOperation:") {
    isSearchQueued_ = false;
  } else {
    runQueuedSearch();
  }
  if (mode_ == Mode::emoji) {
    if (command == "moveUp:") return moveEmojiSelection(EmojiGrid::Direction::up, editor);
    if (command == "moveDown:") return moveEmojiSelection(EmojiGrid::Direction::down, editor);
    if (command == "moveLeft:") return moveEmojiSelection(EmojiGrid::Direction::left, editor);
    if (command == "moveRight:") return moveEmojiSelection(EmojiGrid::Direction::right, editor);
  }
  if (command == "moveRight:") return moveRight(editor);
  if (command == "moveLeft:") return moveLeft(editor);
  if (command == "deleteToBeginningOfLine:") return deleteSelectedClip();
  if (command == "moveUp:") {
    moveSelection(-1);
    return true;
  }
  if (command == "moveDown:") {
    moveSelection(+1);
    return true;
  }
  if (command == "insertNewline:") {
    runSelection();
    return true;
  }
  if (command == "cancelOperation:") {
    cancel();
    return true;
  }
  return false;
}

void LauncherController::keystroke() {
  ++selectionLoad_;
  isLandedText_ = false;
  auto started = std::chrono::steady_clock::now();
  // Typing abandons a folder still on its way and drops a refusal shown in the panel.
  abandonFolderEntry();
  clearRefusals();
  refresh();
  searchDestinations();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  launcherLog().debug("Tastetryk behandlet: " + std::to_string(ms) + " ms");
  content_->caret().restartBlink();
  updateCaretSize(true);
  content_->updateCaret();
}

void LauncherController::refresh() {
  if (mode_ == Mode::actions || mode_ == Mode::folder || mode_ == Mode::clipboard || mode_ == Mode::menus ||
      mode_ == Mode::focusHistory) {
    refreshLayerRows();
    return;
  }
  if (mode_ != Mode::apps && mode_ != Mode::emoji) return;
  // The emoji prefix switches between the two modes, but only on a panel that is showing.
  auto rest = emojiRest();
  if (isPanelShown()) {
    if (mode_ == Mode::emoji && !rest) switchMode(Mode::apps);
    else if (mode_ == Mode::apps && rest) switchMode(Mode::emoji);
  }
  if (mode_ == Mode::emoji) {
    content_->results().setRows({});
    showEmojiSections(rest);
    selectionDidChange();
    if (!isGlidingForm_) refit();
    return;
  }
  loadEmojiCatalogIfNeeded();
  // An empty field shows the idle rows, which the catalog load and each learned launch keep.
  const std::string& text = field_->stringValue();
  std::vector<SearchResult> rows;
  if (text.empty()) {
    dropTypedListing();
    rows = idleResults_;
  } else {
    auto input = makeInput(text);
    auto typed = PanelResults::typedPath(text, input.webSearch ? &*input.webSearch : nullptr, input.fileSearchPrefix,
                                         input.filtersByExtension, input.emojiPanel, input.bookmarkKeyword,
                                         input.typedPaths);
    if (!typed) {
      dropTypedListing();
    } else if (!typedPaths_.listing || typedPaths_.listing->path != typed->folder) {
      // The list waits for the folder; its read starts once per folder.
      if (typedPending_ != typed->folder) loadTypedPath(typed->folder);
      return;
    }
    rows = PanelResults::build(input);
  }
  content_->results().setRows(std::move(rows));
  clearEmojiGrid();
  selectionDidChange();
  if (!isGlidingForm_) refit();
}

// --- Settings changes ----------------------------------------------------------------------

void LauncherController::reloadWebSearchSettings() {
  auto& settings = defaults();
  webSearchSettings_ = WebSearch::isEnabled(settings) ? std::optional(WebSearchSettings::load(settings)) : std::nullopt;
  chooseBrowser();
}

void LauncherController::reloadCalculatorSettings() {
  auto& settings = defaults();
  calculatorSettings_ =
      Calculator::isEnabled(settings) ? std::optional(CalculatorSettings::load(settings)) : std::nullopt;
  scheduleCurrencyCheck();
}

void LauncherController::reloadEmojiSettings() {
  auto& settings = defaults();
  emojiPrefix_ = Emoji::isEnabled(settings) ? std::optional(Emoji::prefix(settings)) : std::nullopt;
  if (!emojiPrefix_) {
    // A load still running is forgotten (its answer is recognised as stale) and the catalog
    // freed; typing the prefix after the switch is on again loads it anew.
    ++emojiLoad_;
    emojiLoading_ = false;
    emojiCatalog_.reset();
  }
  updateEmojiPanel();
}

void LauncherController::setIdleOrder(IdleListOrder order) {
  if (order == idleOrder_) return;
  IdleListOrders::save(defaults(), order);
  idleOrder_ = order;
  primeIdleIcons(Priming::keepOnly);
  rebuildIdleRows();
}

void LauncherController::applySavedLayout() {
  savedLayout_ = PanelLayout::load(defaults());
  if (isPreviewingLayout_) close(ClosingStyle::cancel);
  // The layout the panel already has: a preview of it just closes, with its animation.
  if (content_->shape().layout == savedLayout_) return;
  // Another layout than the one previewed: the preview goes at once, not animated in the old one.
  if (isClosing_) closeNow();
  applyLayout(savedLayout_);
  if (isPanelShown()) {
    reframe();
    return;
  }
  // The next showing draws the idle rows at the new sizes: their icons are made ready now.
  primeIdleIcons(Priming::keepOnly);
  primeIdleIcons(Priming::prepare);
}

void LauncherController::applyLayout(const PanelLayout& layout) {
  const PanelShape old = content_->shape();
  content_->applyShape(PanelShape{layout, old.form});
  bool showedCard = old.showsCard();
  bool showsCard = content_->shape().showsCard();
  if (showedCard == showsCard && old.layout.paneHeight == layout.paneHeight) return;
  // The pane's picture was read for the old pane: read it again for the new one.
  cancelPaneThumbnail();
  content_->resultPane().setPreview(std::nullopt);
  if (isPanelShown()) selectionDidChange();
}

void LauncherController::reframe() {
  // The panel stays on its own screen; one that is on none goes to the screen under the mouse.
  std::optional<platform::Screen> screen = screenOfPanel();
  if (screen) placeOn(*screen);
  updateCaretSize(false);
  content_->updateCaret();
}

void LauncherController::previewLayout(const PanelLayout& layout) {
  std::optional<PanelMotion::Pose> start;
  if (isClosing_) {
    start = host_->presentedPose();
    finishClose(false);
  } else if (panel_->isVisible()) {
    if (isPreviewingLayout_ && layout.animates) {
      // The previewed card glides from the last layout to this one.
      host_->glide([&] {
        applyLayout(layout);
        reframe();
        content_->layoutSubtreeIfNeeded();
      });
    } else {
      applyLayout(layout);
      reframe();
    }
    return;
  }
  applyLayout(layout);
  isPreviewingLayout_ = true;
  panel_->setIgnoresMouseEvents(true);
  content_->results().setRows(idleResults_);
  selectionDidChange();
  // A hidden panel's preview comes up on the screen under the mouse.
  if (auto screen = env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main()) placeOn(*screen);
  updateCaretSize(false);
  content_->updateCaret();
  // The keyboard stays with the settings window.
  panel_->orderFront();
  if (layout.animates) host_->playOpening(start.value_or(PanelMotion::hiddenPose));
}

SettingsReply LauncherController::usageReply() const {
  SettingsReply reply;
  reply.usage = UsageSummary(usage_.log, now(), UsageLog::calendar());
  reply.mostUsed = UsageTopItem::mostUsed(history_.records, apps_);
  return reply;
}

// --- Emoji ---------------------------------------------------------------------------------

void LauncherController::updateEmojiPanel() {
  if (!emojiPrefix_) {
    emojiPanel_.reset();
    return;
  }
  emojiPanel_ = EmojiPanel{*emojiPrefix_, emojiCatalog_, platform::Bundle::main().bundlePath().string()};
}

std::optional<std::string> LauncherController::emojiText() const {
  if (!emojiPanel_) return std::nullopt;
  std::optional<std::string> prefix;
  bool filters = false;
  if (auto files = fileSearchSettings()) {
    prefix = files->prefix;
    filters = files->filtersByExtension;
  }
  return PanelResults::emojiText(field_->stringValue(), prefix, filters, &*emojiPanel_);
}

std::optional<std::string> LauncherController::emojiRest() const {
  // Only a loaded catalog turns the prefix into emoji mode; until then the apps rows show its
  // loading row.
  if (!emojiCatalog_) return std::nullopt;
  return emojiText();
}

void LauncherController::switchMode(Mode newMode) {
  // The caret stays where it was across the switch.
  std::optional<platform::TextRange> range;
  if (auto* editor = field_->currentEditor()) range = editor->selectedRange();
  // The panel stays on its screen; there the form glides, or changes at once without animation.
  show(newMode, screenOfPanel(), std::nullopt, [this] {
    leaveLayers();
    resetClipboardListing();
  });
  if (auto* editor = field_->currentEditor(); editor && range) editor->setSelectedRange(*range);
  content_->updateCaret();
}

void LauncherController::loadEmojiCatalogIfNeeded() {
  if (emojiCatalog_ || emojiLoading_ || !emojiText()) return;
  emojiLoading_ = true;
  std::int64_t load = ++emojiLoad_;
  auto languages = Emoji::catalogLanguages(platform::Languages::preferred());
  auto loader = env_.loadEmoji ? env_.loadEmoji : [](const std::vector<std::string>& l) { return EmojiLibrary::load(l); };
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, loader, languages, load, &loop, this] {
    auto loaded = loader(languages);
    // Names that cannot be read give an empty catalog: emoji mode then shows an empty grid.
    auto catalog = std::make_shared<const EmojiCatalog>(loaded ? std::move(*loaded) : EmojiCatalog::make({}, nullptr));
    answerOnMain(answers, loop, [alive, catalog, load, this] {
      if (alive.expired() || load != emojiLoad_) return;
      emojiLoading_ = false;
      emojiCatalog_ = catalog;
      updateEmojiPanel();
      if (isPanelShown() && mode_ == Mode::apps && emojiText()) refresh();
    });
  });
}

void LauncherController::showEmojiSections(const std::optional<std::string>& rest) {
  if (!emojiCatalog_ || !rest) {
    clearEmojiGrid();
    return;
  }
  emojiSections_ = rest->empty() ? emojiCatalog_->browseSections(history_, 2 * content_->shape().emojiColumns())
                                 : emojiCatalog_->searchSections(*rest, history_, now());
  // Equal sections keep the grid where it is: its selection and scroll position.
  EmojiGridView& grid = content_->emojiGrid();
  if (grid.catalog() == emojiCatalog_ && grid.sections() == emojiSections_) return;
  grid.setContents(emojiSections_, emojiCatalog_);
}

void LauncherController::clearEmojiGrid() {
  emojiSections_.clear();
  EmojiGridView& grid = content_->emojiGrid();
  if (grid.sections().empty() && !grid.catalog()) return;
  grid.setContents({}, nullptr);
}

std::optional<SearchResult> LauncherController::selectedEmoji() const {
  return content_->emojiGrid().selectedResult();
}

bool LauncherController::moveEmojiSelection(EmojiGrid::Direction direction, const platform::TextView& editor) {
  EmojiGridView& grid = content_->emojiGrid();
  if (editor.hasMarkedText() || grid.grid().lines.empty()) return false;
  auto started = std::chrono::steady_clock::now();
  grid.select(grid.grid().move(grid.selection(), direction), true);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  launcherLog().debug("Piletast behandlet: " + std::to_string(ms) + " ms");
  return true;
}

void LauncherController::selectionDidChange() {
  updatePane();
  updateFooter(true);
  checkInvitationRow();
}

bool LauncherController::isTourRowSelected() const {
  if (!panel_->isVisible() || isClosing_ || mode_ != Mode::apps || !field_->stringValue().empty()) return false;
  auto selected = content_->results().selectedResult();
  return selected && selected->entry.opens.is<Opening::IntroTour>();
}

void LauncherController::checkInvitationRow() {
  if (!invitationStands || !invitationStands() || isTourRowSelected()) return;
  launcherLog().notice("Invitationen er væk, fordi rækken mistede markeringen");
  if (withdrawInvitation) withdrawInvitation();
}

std::optional<SearchResult> LauncherController::paneSubject() const {
  if (actionPanel_) return actionPanel_->list.subject;
  if (mode_ == Mode::folder && folderPanel_ && !folderPanel_->stack.levels.empty()) {
    if (const auto& entry = folderPanel_->stack.levels.back().below.entry) return SearchResult::fromEntry(*entry);
  }
  return content_->results().selectedResult();
}

void LauncherController::updatePane() {
  if (mode_ == Mode::clipboard || content_->shape().form == PanelShape::Form::clipboard) {
    updateClipColumn();
    return;
  }
  // The card exists only in the launcher form with the card switched on; the emoji grid has none.
  if (!content_->shape().showsCard()) return;
  content_->resultPane().setResult(paneSubject());
  refreshPaneThumbnail();
}

void LauncherController::updateFooter(bool redraw) {
  using Footer = ResultsView::Footer;
  ResultsView& results = content_->results();
  Footer footer = footerOf(mode_);
  auto selected = results.selectedResult();
  const auto* action = selected ? selected->entry.opens.as<Opening::Action>() : nullptr;
  if (action && action->action.is<RowAction::Notice>()) {
    // A row that only says something has nothing to run or act on.
    if (footer == Footer::actions || footer == Footer::clipboard) footer = Footer::textRow;
    else if (footer == Footer::folder) footer = Footer::folderTextRow;
  } else if (auto path = selectedFolderPath()) {
    std::optional<bool> browsable = folderAnswers_.answer(*path);
    if (browsable && *browsable) {
      if (footer == Footer::actions) footer = Footer::browse;
      else if (footer == Footer::folder) footer = Footer::folderBrowse;
    } else if (!browsable) {
      // Asked off the main thread; a yes for a path still selected brings the browse footer.
      loadFolderAnswer(*path);
    }
  }
  if (footer == results.footer()) return;
  results.setFooter(footer);
  if (redraw) results.setNeedsDisplay();
}

void LauncherController::refreshPaneThumbnail() {
  ResultPaneView& pane = content_->resultPane();
  // Only a file's row has a picture: one with its folder as subtitle that opens the file.
  std::optional<std::string> path;
  if (auto subject = paneSubject(); subject && subject->subtitle && subject->subtitle->kind == Subtitle::Kind::path) {
    if (const auto* opening = subject->entry.opens.as<Opening::Path>()) path = opening->path;
  }
  if (path == paneThumbnailPath_) {
    // The card forgets its picture when it is handed another row of the same file.
    if (paneThumbnail_ && !pane.hasPreview()) pane.setPreview(paneThumbnail_);
    return;
  }
  cancelPaneThumbnail();
  if (pane.hasPreview()) pane.setPreview(std::nullopt);
  if (!path) return;
  paneThumbnailPath_ = path;
  if (!PaneThumbnail::supports(*path) && !(env_.thumbnailKnows && env_.thumbnailKnows(*path))) return;
  auto thumbnail = env_.thumbnail;
  if (!thumbnail) {
    thumbnail = [](const std::string& file, double side, double scale, std::stop_token stop) {
      return FileThumbnail::make(file, side, scale, std::move(stop));
    };
  }
  double side = content_->shape().paneHeight() - 28;
  double scale = panel_->backingScaleFactor();
  std::int64_t load = paneThumbnailLoad_;
  auto task = std::make_shared<std::stop_source>();
  paneThumbnailTask_ = task;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, thumbnail, file = *path, side, scale, load,
                              stop = task->get_token(), &loop, this] {
    std::optional<platform::Image> image;
    if (!stop.stop_requested()) image = thumbnail(file, side, scale, stop);
    if (stop.stop_requested()) return;
    answerOnMain(answers, loop, [alive, image = std::move(image), load, this]() mutable {
      if (alive.expired() || load != paneThumbnailLoad_) return;
      paneThumbnailTask_.reset();
      paneThumbnail_ = image;
      content_->resultPane().setPreview(std::move(image));
    });
  });
}

void LauncherController::cancelPaneThumbnail() {
  ++paneThumbnailLoad_;
  if (paneThumbnailTask_) paneThumbnailTask_->request_stop();
  paneThumbnailTask_.reset();
  paneThumbnailPath_.reset();
  paneThumbnail_.reset();
}

void LauncherController::dropFolderAnswers() {
  ++folderAnswerLoad_;
  folderAnswers_ = {};
}

void LauncherController::moveSelection(int delta) {
  ResultsView& results = content_->results();
  int count = static_cast<int>(results.rows().size());
  if (count == 0) return;
  results.select(std::clamp(results.selection() + delta, 0, count - 1));
}

void LauncherController::cancel() {
  // The action panel and folder browsing back out first where they are open; the launcher's
  // own modes close.
  if (mode_ == Mode::actions && actionPanel_) {
    if (const auto* picker = actionPanel_->list.destination()) {
      if (picker->refusal) {
        clearRefusals();
        refresh();
        return;
      }
      if (picker->currentPath()) {
        pickerBack();
        return;
      }
    }
    if (popActionLevel()) return;
    closeActionPanel();
    return;
  }
  if (mode_ == Mode::folder) {
    folderBack();
    return;
  }
  close(ClosingStyle::cancel);
}

std::optional<SearchResult> LauncherController::selectVisibleRow(int digit) {
  if (mode_ == Mode::emoji || digit < 1 || digit > 9) return std::nullopt;
  ResultsView& results = content_->results();
  int index = results.firstVisibleRow() + digit - 1;
  if (index >= static_cast<int>(results.rows().size())) return std::nullopt;
  results.select(index);
  return results.selectedResult();
}

void LauncherController::runHeldChoice(const std::optional<SearchResult>& held) {
  auto selected = content_->results().selectedResult();
  if (selected == held) runSelection();
}

bool LauncherController::activateRow(int index) {
  ResultsView& results = content_->results();
  if (index < 0 || index >= static_cast<int>(results.rows().size())) return false;
  results.select(index);
  runSelection();
  return true;
}

void LauncherController::runSelection() {
  auto result = mode_ == Mode::emoji ? selectedEmoji() : content_->results().selectedResult();
  if (!result) return;
  std::optional<std::string> abbreviation;
  if (mode_ == Mode::apps && !isLandedText_) abbreviation = typedAbbreviation();
  run(*result, abbreviation);
}

std::optional<std::string> LauncherController::typedAbbreviation() const {
  if (mode_ != Mode::apps) return std::nullopt;
  std::optional<std::string> prefix;
  bool filters = false;
  if (auto files = fileSearchSettings()) {
    prefix = files->prefix;
    filters = files->filtersByExtension;
  }
  return PanelResults::habitText(field_->stringValue(), webSearchSettings_ ? &*webSearchSettings_ : nullptr, prefix,
                                 filters, nullptr, nullptr, typedPathsInput());
}

void LauncherController::run(const SearchResult& result, const std::optional<std::string>& abbreviation) {
  const Opening& opening = result.entry.opens;
  // A row action chosen in the action panel counts as well, before it is carried out.
  countUsage(result.entry);
  if (const auto* action = opening.as<Opening::Action>(); action && actionPanel_) {
    perform(action->action);
    saveUsageIfNeeded();
    return;
  }
  bool staysOpen = opening.is<Opening::IntroTour>() || opening.is<Opening::ClipboardHistory>() ||
                   opening.is<Opening::MenuSearch>() ||
                   (opening.is<Opening::Action>() && opening.as<Opening::Action>()->action.keepsPanelOpen());
  if (!staysOpen) close(ClosingStyle::save);
  carryOut(result);
  if (learns(opening)) learnLaunch(result.entry.path, abbreviation, true);
  saveUsageIfNeeded();
}

bool LauncherController::hasUnreadableName(const std::string& path) {
  // The index keeps every name's bytes, but a path is text: bytes that are no UTF-8 stand as
  // U+FFFD in it, so the path names no file. A real name may hold U+FFFD too; that one exists.
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  if (path.find(replacement) == std::string::npos) return false;
  std::error_code error;
  return !std::filesystem::exists(path, error);
}

void LauncherController::tellUnreadableName(const std::string& path) {
  showFailure("The name of \u201c" + AppEntry::lastPathComponent(path) + "\u201d can\u2019t be read",
              "file name not UTF-8: " + path, "It isn\u2019t valid UTF-8, so Kivo can\u2019t reach the file");
}

void LauncherController::openPath(const std::string& path) {
  if (hasUnreadableName(path)) {
    tellUnreadableName(path);
    return;
  }
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    // The file went away between the row and Return: say so, open nothing.
    launcherLog().error("filen findes ikke længere: " + path);
    return;
  }
  auto& ws = workspace();
  if (isApplicationPath(path)) {
    ws.openApplication(path, platform::OpenConfiguration{}, [path](const auto& opened) {
      if (!opened) launcherLog().error("programmet kunne ikke åbnes: " + path);
    });
    return;
  }
  if (!ws.open(platform::URL::fileURL(path))) launcherLog().error("filen kunne ikke åbnes: " + path);
}

void LauncherController::carryOut(const SearchResult& result) {
  const Opening& opening = result.entry.opens;
  if (carryOutFeature(opening)) return;
  auto& ws = workspace();
  if (const auto* p = opening.as<Opening::Path>()) {
    openPath(p->path);
  } else if (const auto* files = opening.as<Opening::Files>()) {
    for (const auto& path : files->paths) openPath(path);
  } else if (const auto* web = opening.as<Opening::Web>()) {
    auto url = platform::URL::parse(web->url);
    if (url && chosenBrowser_) {
      // The browser the person picked for web searches, not the desktop's default.
      std::string browser = *chosenBrowser_;
      ws.open({*url}, browser, platform::OpenConfiguration{}, [address = web->url](const auto& opened) {
        if (!opened) launcherLog().error("adressen kunne ikke åbnes: " + address);
      });
    } else if (!url || !ws.open(*url)) {
      launcherLog().error("adressen kunne ikke åbnes: " + web->url);
    }
  } else if (const auto* pane = opening.as<Opening::SystemSettings>()) {
    auto url = platform::URL::parse(pane->url);
    auto file = url ? url->filePath() : std::nullopt;
    if (file && isApplicationPath(file->string())) {
      // The desktop's panels are programs of their own, started through their entries.
      openPath(file->string());
    } else if (url) {
      (void)ws.open(*url);
    }
  } else if (const auto* bookmark = opening.as<Opening::Bookmark>()) {
    if (auto url = platform::URL::parse(bookmark->url)) {
      if (bookmark->browser.empty()) {
        (void)ws.open(*url);
      } else {
        ws.open({*url}, bookmark->browser, platform::OpenConfiguration{}, [](auto) {});
      }
    }
  } else if (const auto* settings = opening.as<Opening::Settings>()) {
    if (env_.openSettings) env_.openSettings(settings->destination);
  } else if (opening.is<Opening::Intro>()) {
    if (env_.playIntro) env_.playIntro();
  } else if (opening.is<Opening::IntroTour>()) {
    if (env_.takeTour) env_.takeTour();
  } else if (const auto* calculation = opening.as<Opening::Calculation>()) {
    auto& board = env_.pasteboard ? *env_.pasteboard : platform::Pasteboard::general();
    // Marked with our bundle identifier, so clipboard tools name Kivo as the copy's source.
    if (!writePasteboardText(calculation->result, logSubsystem(), board)) {
      launcherLog().error("resultatet kunne ikke lægges på udklipsholderen");
    }
  } else if (opening.is<Opening::ClipboardHistory>()) {
    showClipboard();
  } else if (opening.is<Opening::MenuSearch>()) {
    showMenus();
  } else if (opening.is<Opening::FocusHistory>()) {
    showFocusHistory();
  } else if (const auto* item = opening.as<Opening::MenuItem>()) {
    if (env_.menus) env_.menus->press(item->command);
  } else if (const auto* clip = opening.as<Opening::Clip>()) {
    if (env_.clipboard) env_.clipboard->pasteClip(clip->id, false);
  } else if (const auto* emoji = opening.as<Opening::Emoji>()) {
    // Into the app that was in front, or onto the clipboard where that cannot be done.
    insertEmoji(emoji->emoji);
  }
  // Row actions are the action panel's (perform).
}

void LauncherController::learnLaunch(const std::string& key, const std::optional<std::string>& abbreviation,
                                     bool rebuildIdle) {
  platform::PlistDate date = now();
  history_.record(key, date);
  if (env_.fileIndexHistory) env_.fileIndexHistory(history_);
  if (rebuildIdle) rebuildIdleRows();
  // The stores log a failed save; nobody waits on these to answer.
  saves_->async([this, copy = history_, date] { (void)store_.save(copy, date); });
  if (abbreviation) {
    abbreviations_.record(key, *abbreviation, date);
    saves_->async([this, copy = abbreviations_, date] { (void)abbreviationStore_.save(copy, date); });
  }
}

void LauncherController::countUsage(const AppEntry& entry) {
  auto count = UsageCount::from(entry);
  if (!count) return;
  platform::PlistDate date = now();
  if (const auto* kind = std::get_if<UsageCount::Kind>(&count->value)) {
    usage_.recordOpen(kind->kind, date, UsageLog::calendar());
    return;
  }
  const auto& path = std::get<UsageCount::FileOrFolder>(count->value).path;
  std::error_code error;
  bool folder = std::filesystem::is_directory(path, error) && !AppEntry::isAppBundle(path);
  usage_.recordOpen(folder ? UsageKind::folder : UsageKind::file, date, UsageLog::calendar());
}

void LauncherController::saveUsageIfNeeded() {
  if (!usageStore_) return;
  auto log = usage_.takeUnsaved();
  if (!log) return;
  platform::PlistDate date = now();
  saves_->async([this, log = std::move(*log), date] { (void)usageStore_->save(log, date, UsageLog::calendar()); });
}

// --- Closing -------------------------------------------------------------------------------

void LauncherController::close(ClosingStyle style) {
  // Whatever is still queued of the typing is not searched for: the panel goes now.
  isSearchQueued_ = false;
  if (isClosing_) return;
  if (onPanelClosing) onPanelClosing();
  if (content_->shape().layout.animates && panel_->isVisible()) {
    isClosing_ = true;
    panel_->setIgnoresMouseEvents(true);
    std::int64_t count = ++closingCount_;
    // The previous app gets the keyboard back at once, while the card plays out in the window
    // that showed it: hidden and shown again, the window would leave the screen for a moment
    // and come back in a new frame of the window manager's.
    panel_->clearHeldChoice();
    panel_->handBackKeyboard();
    host_->playClosing(motionStyle(style));
    // Nothing started for the closing panel answers into it.
    dropFolderAnswers();
    cancelPaneThumbnail();
    std::weak_ptr<bool> alive = alive_;
    platform::Dispatch::after(platform::mainQueue(), seconds(PanelMotion::closingDuration(motionStyle(style))),
                    [alive, this, count] {
                      if (!alive.expired()) finishPendingClose(count);
                    });
    return;
  }
  closeNow();
}

void LauncherController::finishPendingClose(std::int64_t count) {
  if (isClosing_ && closingCount_ == count) closeNow();
}

void LauncherController::closeNow() {
  isSearchQueued_ = false;
  panel_->orderOut();
  finishClose(false);
}

void LauncherController::finishClose(bool keepForm) {
  leaveLayers();
  // A clipboard showing that interrupts the close keeps the listing it is about to fill.
  if (!keepForm) resetClipboardListing();
  isClosing_ = false;
  isPreviewingLayout_ = false;
  panel_->setIgnoresMouseEvents(false);
  isGlidingForm_ = false;
  host_->removeCardAnimation();
  host_->cancelGlides(host_->glideLayers());
  content_->results().dropRenderings();
  content_->resultPane().dropRenderings();
  content_->clipColumn().dropRenderings();
  content_->emojiGrid().dropRenderings();
  ++selectionLoad_;
  isLandedText_ = false;
  mode_ = Mode::apps;
  clearEmojiGrid();
  applyModeFooter();
  // A clipboard showing that interrupts the close opens in the form the card already has.
  if (!keepForm) content_->applyShape(PanelShape{content_->shape().layout, PanelShape::Form::launcher});
  field_->setStringValue("");
  content_->caret().stopBlink();
  dropFolderAnswers();
  cancelPaneThumbnail();
  // The cache keeps only what the next showing's idle rows need.
  primeIdleIcons(Priming::keepOnly);
  saveUsageIfNeeded();
  returnFreedMemorySoon();
}

void LauncherController::returnFreedMemorySoon() {
  // The allocator keeps the pages a showing or a catalog load freed resident for a next use that,
  // for a launcher at rest, may be hours away: a moment after, with the panel still away, they go
  // back to the system.
  if (isMemoryReturnPending_) return;
  isMemoryReturnPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::Dispatch::after(platform::mainQueue(), seconds(2), [alive, this] {
    if (alive.expired()) return;
    isMemoryReturnPending_ = false;
    if (!isPanelShown()) ::malloc_trim(0);
  });
}

}  // namespace kivo
