/*
 * Drives the file index service, its folder watcher and the event stream on real temporary
 * folders, with time and background work in the test's hands. The service's jobs land in a queue,
 * and settle() runs them and the main queue by turns, so a test can look at the state between a
 * request and its outcome. A restart is played by making another service on the same defaults and
 * index file. The log sink and the refusal hooks belong to the whole process and must be put back
 * after use.
 */
#include "Kivo/services/FileIndexService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <fstream>

#include "Kivo/services/EventStream.h"
#include "Kivo/services/FileIndexWatcher.h"
#include "core/files/FileIndexScanner.h"
#include "core/files/FileIndexStamp.h"
#include "core/files/FileSearch.h"
#include "core/settings/Setup.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder that lives as long as the object. The process id keeps test programs running
// side by side apart, and the counter keeps folders within one program apart.
struct Folder {
  Folder() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() / ("kivo-service-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // cleared first.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// Makes missing parent folders as well. The stream is a temporary, so the file is already closed
// when the statement ends; watchers see it made, written and closed.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// The main queue on a manual clock, background work run by hand, and a log to read.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : main(clock) {
    clock.setNow(platform::PlistDate{800000000});
    log = std::make_shared<platform::MemoryLogSink>();
    platform::setLogSink(log);
    home = (root.path / "home").string();
    fs::create_directories(home + "/Docs");
    Setup::setDone(*defaults);
    FileSearch::setRules({FileIndexRule(home + "/Docs", -1, FileTypeCollection::everything, FileIndexRule::standardSkips())},
                         *defaults);
    env.main = &main;
    // Jobs are only stored here. That is why a service still reports isBuilding() after a request,
    // until settle() is called.
    env.background = [this](std::function<void()> job) { background.push_back(std::move(job)); };
    env.home = home;
    env.watcher.utility = [](std::function<void()> work) { work(); };
    // The trees are walked with the other background work, when the test lets it run.
    env.watcher.walker = [this](std::function<void()> walk) { background.push_back(std::move(walk)); };
    url = root.path / "data/dk.brenvald.kivo/fileindex.kvfi";
  }
  // These hooks outlive the fixture. A watch refusal may refer to locals of the test that set it,
  // so leaving it in place would let the next test call into variables that are gone.
  ~ServiceTest() override {
    platform::setLogSink(nullptr);
    FileIndexScanner::setPackageFlag({});
    platform::FileSystemEventStream::setWatchRefusal({});
  }

  // Runs background jobs and the main-queue work they post until both are quiet.
  void settle() {
    // The limit keeps a test from hanging when work keeps producing work; after 100 rounds the
    // method returns with whatever is left.
    for (int round = 0; round < 100; ++round) {
      bool worked = main.drain() > 0;
      while (!background.empty()) {
        // The job is taken off the queue before it runs. Whatever it queues itself goes to the
        // back and is run by this same loop.
        auto job = std::move(background.front());
        background.pop_front();
        job();
        worked = true;
      }
      // A round without work asks the main queue once more; if that finds something, another round
      // follows, since the work may have queued new jobs.
      if (!worked && main.drain() == 0) return;
    }
  }
  std::vector<std::string> messages() const { return log->messages("fileindex"); }
  bool logged(const std::string& m) const {
    auto all = messages();
    return std::find(all.begin(), all.end(), m) != all.end();
  }
  std::unique_ptr<FileIndexService> service() { return std::make_unique<FileIndexService>(*defaults, url, env); }
  // Counts successful builds since the log was last cleared. A failed build logs a different text
  // and is not counted.
  int builds() const {
    int count = 0;
    for (const auto& m : messages()) count += m.starts_with("Filindeks bygget:");
    return count;
  }
  int linesNaming(const std::string& text) const {
    int count = 0;
    for (const auto& m : messages()) count += m.find(text) != std::string::npos;
    return count;
  }

  Folder root;
  // Must stay declared before the run loop: members are constructed in this order, and the loop is
  // built from the clock.
  platform::ManualClock clock;
  platform::RunLoop main;
  std::shared_ptr<platform::MemoryLogSink> log;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::deque<std::function<void()>> background;
  // Holds pointers and callbacks into the fixture. Tests that swap in their own file manager set
  // it here before calling service().
  FileIndexService::Environment env;
  std::string home;
  // The parent folders do not exist at first; the build has to make them.
  fs::path url;
};

TEST_F(ServiceTest, BuildsInThePrivateFolderThenReusesAFreshIndex) {
  touch(home + "/Docs/report.pdf");
  auto s = service();
  int built = 0;
  s->onBuilt = [&] { ++built; };
  s->loadOrBuild("opstart");
  // The build is queued but has not run, so this is the state a caller sees right after asking.
  EXPECT_TRUE(s->isBuilding());
  settle();
  EXPECT_FALSE(s->isBuilding());
  ASSERT_NE(s->index(), nullptr);
  EXPECT_EQ(s->index()->count(), 1);
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(fs::exists(url.string() + ".new"));
  struct stat info;
  ASSERT_EQ(::stat(url.parent_path().c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read, write and
  // enter for the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(messages().size(), 2u);  // the watcher, then the build
  EXPECT_TRUE(messages()[1].starts_with("Filindeks bygget: 1 poster på "));
  EXPECT_TRUE(messages()[1].ends_with(" s (opstart)"));
  ASSERT_TRUE(FileIndexStamp::load(*defaults));
  EXPECT_NE(s->watcher(), nullptr);

  // A fresh start with the same rules maps the file and builds nothing.
  log->clear();
  auto again = service();
  again->loadOrBuild("opstart");
  // No settle() comes before these checks: a reused index must be there as soon as loadOrBuild
  // returns.
  EXPECT_FALSE(again->isBuilding());
  ASSERT_NE(again->index(), nullptr);
  EXPECT_TRUE(logged("Filindeks genbrugt fra disk (opstart)"));
  EXPECT_NE(again->watcher(), nullptr);

  // Two days later the same file is stale: a build starts while the old index serves.
  clock.advance(std::chrono::hours(48));
  auto later = service();
  later->loadOrBuild("opstart");
  EXPECT_TRUE(later->isBuilding());
  EXPECT_NE(later->index(), nullptr);
  settle();
}

// An index on disk from a run with file search on is neither mapped nor watched at the next
// start while file search is off.
TEST_F(ServiceTest, AnIndexOnDiskIsLeftAloneWhileFileSearchIsOff) {
  touch(home + "/Docs/report.pdf");
  auto s = service();
  s->loadOrBuild("opstart");
  settle();
  ASSERT_NE(s->index(), nullptr);
  // Releases the first service and its watcher, so that nothing they do can add to the log that
  // must stay empty below.
  s.reset();

  FileSearch::setEnabled(false, *defaults);
  log->clear();
  auto off = service();
  off->loadOrBuild("opstart");
  settle();
  EXPECT_EQ(off->index(), nullptr);
  EXPECT_EQ(off->watcher(), nullptr);
  EXPECT_FALSE(off->isBuilding());
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

TEST_F(ServiceTest, RequestsDuringABuildCollapseIntoOne) {
  auto s = service();
  // Only this call starts a build. The three after it find one running and leave a single mark
  // that another is needed, so four requests end in two builds, and the second one logs its own
  // reason, not "a", "b" or "c".
  s->rebuild("opstart");
  s->rebuild("a");
  s->rebuild("b");
  s->rebuild("c");
  EXPECT_TRUE(s->needsRebuild());
  settle();
  auto all = messages();
  int builds = 0;
  for (const auto& m : all) builds += m.starts_with("Filindeks bygget:");
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(all.back().ends_with("(ændring under bygningen)"));
  EXPECT_FALSE(s->needsRebuild());
}

TEST_F(ServiceTest, SwitchingOffDuringABuildDropsItsOutcome) {
  auto s = service();
  s->rebuild("opstart");
  // The switch comes after the build was queued and before it runs, so it is the end of the build
  // that has to notice it. Neither an index nor a stamp may remain from it.
  FileSearch::setEnabled(false, *defaults);
  s->reconcile();  // the build still runs: nothing changes until it ends
  settle();
  EXPECT_EQ(s->index(), nullptr);
  EXPECT_EQ(s->watcher(), nullptr);
  EXPECT_FALSE(FileIndexStamp::load(*defaults));
  EXPECT_TRUE(logged("Filsøgningen blev slået fra under bygningen (opstart)"));
}

TEST_F(ServiceTest, NotWantedMeansNoIndexAndNoWatcher) {
  // All three settings must be off before the index counts as unwanted; turning just the first one
  // on again further down is enough to start a build.
  defaults->set("fileSearchInList", false);
  defaults->set("fileSearchPrefixEnabled", false);
  defaults->set("folderBrowsingFileExtensions", false);
  auto s = service();
  // Even a direct request is turned down while nothing wants the index.
  s->rebuild("opstart");
  settle();
  EXPECT_EQ(s->index(), nullptr);
  EXPECT_EQ(s->watcher(), nullptr);
  EXPECT_FALSE(s->isBuilding());
  defaults->set("fileSearchInList", true);
  s->reconcile();
  EXPECT_TRUE(s->isBuilding());
  s->reconcile();  // building and wanted: nothing to do
  settle();
  EXPECT_NE(s->index(), nullptr);
}

TEST_F(ServiceTest, AFailedBuildKeepsThePreviousIndexAndLeavesNoSideFile) {
  // A replace that can be refused once the service has an index.
  struct SwitchableRename : platform::SystemFileManager {
    bool refuses = false;
    platform::FileResult<void> rename(const fs::path& from, const fs::path& to, bool noReplace) override {
      if (refuses) return std::unexpected(platform::FileFailure{EACCES, "rename", from});
      return SystemFileManager::rename(from, to, noReplace);
    }
  } files;
  // The service works through this pointer. The file manager is declared before the service, so it
  // is destroyed after it.
  env.files = &files;
  touch(home + "/Docs/a.txt");
  auto s = service();
  s->rebuild("opstart");
  settle();
  auto previous = s->index();
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(previous->count(), 1);

  touch(home + "/Docs/b.txt");
  files.refuses = true;
  s->rebuild("filsystemet ændrede sig");
  settle();
  // Compares pointers: it must be the very same index object, not a new one with equal contents.
  // By now b.txt is on disk, so a count of 1 shows that nothing of the failed build was taken
  // over.
  EXPECT_EQ(s->index(), previous) << "the index it had stays loaded";
  EXPECT_EQ(s->index()->count(), 1);
  EXPECT_EQ(s->index()->path(0), home + "/Docs/a.txt");
  EXPECT_FALSE(fs::exists(url.string() + ".new"));
  EXPECT_TRUE(messages().back().starts_with("Filindeks kunne ikke bygges: rename "));
  auto onDisk = FileIndex::open(url);
  ASSERT_NE(onDisk, nullptr);
  EXPECT_EQ(onDisk->count(), 1) << "the old file is still in place";
  EXPECT_NE(s->watcher(), nullptr);

  // Calls the build directly with a folder that cannot be made under /proc. The failure comes back
  // as a value of the outcome, with a message naming the step that failed.
  auto outcome = FileIndexService::build({}, "/proc/no/such/place/fileindex.kvfi", files, home, clock);
  ASSERT_TRUE(std::holds_alternative<FileIndexService::Failed>(outcome));
  EXPECT_TRUE(std::get<FileIndexService::Failed>(outcome).message.starts_with("mappen kunne ikke laves: "));
}

TEST_F(ServiceTest, ARuleFolderThatIsALinkIsWatchedAndItsFreshIndexReused) {
  const fs::path real = root.path / "elsewhere/Projects";
  fs::create_directories(real);
  touch(real / "plan.txt");
  const std::string link = home + "/Projects";
  fs::create_directory_symlink(real, link);
  // The rule names the link, while the files lie outside the home folder. The watch has to reach
  // the real folder, yet the index must list paths under the link.
  FileSearch::setRules({FileIndexRule(link, -1, FileTypeCollection::everything, FileIndexRule::standardSkips())},
                       *defaults);
  auto first = service();
  first->loadOrBuild("opstart");
  settle();
  ASSERT_NE(first->index(), nullptr);
  EXPECT_EQ(builds(), 1) << "built once, not again for a watch that failed";
  ASSERT_NE(first->watcher(), nullptr);
  EXPECT_TRUE(first->watcher()->isStreaming());
  first.reset();

  auto later = service();
  later->loadOrBuild("opstart");
  settle();
  EXPECT_TRUE(logged("Filindeks genbrugt fra disk (opstart)"));
  EXPECT_EQ(builds(), 1) << "a fresh index is reused";

  // Files added later reach the index, under the rule's own path.
  clock.advance(20s);
  // Makes the folder Notes and a file inside it in one go, so the file may exist before anything
  // watches its folder.
  touch(real / "Notes/new.txt");
  settle();
  EXPECT_EQ(builds(), 2);
  ASSERT_NE(later->index(), nullptr);
  std::vector<std::string> paths;
  for (std::int64_t i = 0; i < later->index()->count(); ++i) paths.push_back(later->index()->path(i));
  EXPECT_NE(std::find(paths.begin(), paths.end(), link + "/Notes/new.txt"), paths.end());
}

TEST_F(ServiceTest, AFolderThatCannotBeWatchedNeitherRebuildsAFreshIndexNorStaysUnwatched) {
  const std::string locked = home + "/Docs/Locked";
  fs::create_directories(locked);
  std::atomic<bool> refusing{true};
  // The hook reads the flag by reference, so the test can lift the refusal later without setting a
  // new hook.
  platform::FileSystemEventStream::setWatchRefusal([&](const std::string& f) { return refusing && f == locked; });
  auto first = service();
  first->loadOrBuild("opstart");
  settle();
  EXPECT_EQ(builds(), 1);
  EXPECT_EQ(linesNaming(locked), 1) << "the folder is logged once";
  first.reset();

  auto later = service();
  later->loadOrBuild("opstart");
  settle();
  EXPECT_TRUE(logged("Filindeks genbrugt fra disk (opstart)"));
  EXPECT_EQ(builds(), 1) << "an unwatchable folder is no change";
  ASSERT_NE(later->index(), nullptr);
  // The locked folder is itself an entry, so this is 1 and must be 2 once new.txt is found.
  const std::int64_t before = later->index()->count();

  // Once it can be watched, the retry watches it and what happens inside reaches the index.
  refusing = false;
  // The first advance brings the retry due and settle() runs it, so the folder is watched before
  // the file is made. The second advance carries the clock past the throttle.
  clock.advance(5s);
  settle();
  clock.advance(20s);
  touch(locked + "/new.txt");
  settle();
  EXPECT_EQ(builds(), 2);
  EXPECT_EQ(later->index()->count(), before + 1);
  EXPECT_TRUE(messages().back().ends_with("(filsystemet ændrede sig)"));
}

TEST_F(ServiceTest, ABuiltFileThatDoesNotMapIsAFailure) {
  touch(home + "/Docs/a.txt");
  // The replace puts something that is no index in place.
  struct Corrupting : platform::SystemFileManager {
    platform::FileResult<void> rename(const fs::path& from, const fs::path& to, bool noReplace) override {
      auto r = SystemFileManager::rename(from, to, noReplace);
      // The rename itself succeeds and only then is the file cut to 100 bytes, so the trouble
      // cannot show before the service maps the result. Such a build must neither call onBuilt nor
      // leave a stamp.
      fs::resize_file(to, 100);
      return r;
    }
  } corrupting;
  env.files = &corrupting;
  auto s = service();
  int built = 0;
  s->onBuilt = [&] { ++built; };
  s->rebuild("opstart");
  settle();
  EXPECT_EQ(built, 0);
  EXPECT_FALSE(FileIndexStamp::load(*defaults));
  EXPECT_TRUE(messages().back().starts_with("Filindeks kunne ikke bygges: "));
}

TEST_F(ServiceTest, OnlyTheLatestHabitLookupLands) {
  touch(home + "/Docs/a.txt");
  touch(home + "/Docs/b.txt");
  auto s = service();
  s->rebuild("opstart");
  settle();
  LaunchHistory first;
  first.record(home + "/Docs/a.txt", clock.now());
  s->setHistory(first);
  // This lookup is still waiting in the queue when the second history is set, so both run in the
  // same settle().
  s->refreshHabits();
  LaunchHistory second;
  second.record(home + "/Docs/b.txt", clock.now());
  s->setHistory(second);
  s->refreshHabits();
  settle();
  EXPECT_EQ(s->habits().owner, s->index()->identity());
  // Entries are positions in the index: a.txt is 0 and b.txt is 1. A 0 here would mean that the
  // outdated lookup had landed. The owner ties the positions to one index, as they mean nothing in
  // another.
  EXPECT_EQ(s->habits().entries, std::vector<std::int32_t>{1});
}

TEST_F(ServiceTest, AFolderMadeUnderAnIndexedFolderReachesTheIndex) {
  auto s = service();
  s->loadOrBuild("opstart");
  settle();
  ASSERT_NE(s->watcher(), nullptr);
  ASSERT_TRUE(s->watcher()->isStreaming());
  // The root folder of a rule is not an entry itself, so an empty Docs gives 0 and the new folder
  // alone makes it 1.
  EXPECT_EQ(s->index()->count(), 0);
  clock.advance(20s);
  fs::create_directory(home + "/Docs/New");
  settle();
  ASSERT_NE(s->index(), nullptr);
  EXPECT_EQ(s->index()->count(), 1);
  EXPECT_TRUE(messages().back().ends_with("(filsystemet ændrede sig)"));
  // Renamed and deleted folders reach it too, through the throttle.
  clock.advance(20s);
  fs::rename(home + "/Docs/New", home + "/Docs/Renamed");
  settle();
  EXPECT_EQ(s->index()->path(0), home + "/Docs/Renamed");
  clock.advance(20s);
  fs::remove(home + "/Docs/Renamed");
  settle();
  EXPECT_EQ(s->index()->count(), 0);
}

// ---- the watcher ----

TEST(FileIndexWatcher, ChangeFilter) {
  // The second argument limits the depth, and -1 sets no limit. With 1, entries in the root and in
  // its direct subfolders count: /h/S/d/a does, /h/S/d/e/a does not.
  FileIndexRule docs("/h/Docs", -1, FileTypeCollection::everything, FileIndexRule::standardSkips());
  FileIndexRule shallow("/h/S", 1, FileTypeCollection::everything, {});
  FileIndexRule folders("/h", 2, FileTypeCollection::folders, {"Library"});
  // The last argument narrows the rule to the folder of that name inside each container. The
  // container /h/M/X counts itself, since it may bring such a folder with it.
  FileIndexRule containers("/h/M", -1, FileTypeCollection::everything, {}, std::string("Documents"));
  struct Case {
    // A reference, so the rules above must outlive the table.
    const FileIndexRule& rule;
    bool isFile;
    const char* path;
    bool want;
  };
  const std::vector<Case> cases = {
      {docs, true, "/h/Docs/.git/config", false},
      {docs, true, "/h/Docs/Lib.photoslibrary/database/x", false},
      {docs, false, "/h/Docs/Lib.photoslibrary", true},
      {docs, true, "/h/Docs/node_modules/a.js", false},
      {docs, true, "/h/Docsx/a", false},
      {docs, false, "/h/Docs", true},  // the root itself: a lost change asks for a rebuild
      {docs, false, "/h/Docs/", true},
      {shallow, true, "/h/S/a", true},
      {shallow, true, "/h/S/d/a", true},
      {shallow, true, "/h/S/d/e/a", false},
      {folders, true, "/h/x", false},
      {folders, false, "/h/x/y", true},
      {containers, true, "/h/M/X/Documents/a.txt", true},
      {containers, true, "/h/M/X/Other/a.txt", false},
      {containers, false, "/h/M/X", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileIndexWatcher::ruleConcerns(c.rule, c.isFile, c.path), c.want) << c.path;
  }
  // One interested rule is enough: the shallow rule does not cover this path, but docs does.
  EXPECT_TRUE(FileIndexWatcher::concerns({shallow, docs}, {"/h/Docs/a/b/c", true}));

  // Which folders are worth a watch: those where a change of an entry inside could count.
  struct Inside {
    const FileIndexRule& rule;
    const char* folder;
    bool want;
  };
  const std::vector<Inside> inside = {
      {docs, "/h/Docs", true},
      {docs, "/h/Docs/a/b", true},
      {docs, "/h/Docs/.git", false},
      {docs, "/h/Docs/src/node_modules", false},
      {docs, "/h/Docs/Lib.photoslibrary", false},
      {docs, "/h/Docs/Lib.photoslibrary/database", false},
      {docs, "/h/Docsx", false},
      {shallow, "/h/S/d", true},
      {shallow, "/h/S/d/e", false},
      {containers, "/h/M/X", true},
      {containers, "/h/M/X/Documents", true},
      {containers, "/h/M/X/Documents/deep/er", true},
      {containers, "/h/M/X/Other", false},
  };
  for (const Inside& c : inside) {
    // This differs from ruleConcerns for packages: a change of Lib.photoslibrary itself counts,
    // but nothing inside it does, so the folder gets no watch. Likewise /h/S/d/e may be an entry
    // while its contents lie too deep.
    EXPECT_EQ(FileIndexWatcher::ruleWatchesInside(c.rule, c.folder), c.want) << c.folder;
  }
  EXPECT_TRUE(FileIndexWatcher::watchesInside({shallow, docs}, "/h/Docs/a/b/c"));
  EXPECT_FALSE(FileIndexWatcher::watchesInside({shallow, docs}, "/h/S/d/e"));
  EXPECT_FALSE(FileIndexWatcher::concerns({shallow, docs}, {"/elsewhere", true}));
}

TEST(FileIndexWatcher, ThrottleCallsAtOnceThenOncePerPeriod) {
  platform::ManualClock clock(platform::PlistDate{1000});
  platform::RunLoop main(clock);
  Folder folder;
  FileIndexRule rule(folder.path.string(), -1, FileTypeCollection::everything, {});
  int calls = 0;
  auto watcher = FileIndexWatcher::make({rule}, [&] { ++calls; }, {&main, [](auto w) { w(); }, nullptr, "/nowhere"});
  // The first call goes through at second 0. The one at second 1 is held back: still nothing at
  // 14, then it runs at 15.
  watcher->schedule();
  EXPECT_EQ(calls, 1);
  clock.advance(1s);
  watcher->schedule();
  main.drain();
  EXPECT_EQ(calls, 1);
  clock.advance(13s);
  main.drain();
  EXPECT_EQ(calls, 1);
  clock.advance(1s);
  main.drain();
  EXPECT_EQ(calls, 2);
  // A pending call dies with its watcher.
  clock.advance(1s);
  // Asked for at second 16, one second after the last call, so it has to wait. The clock then goes
  // on to 36, well past the period, and only the released watcher keeps the count at 2.
  watcher->schedule();
  watcher.reset();
  clock.advance(20s);
  main.drain();
  EXPECT_EQ(calls, 2);
}

TEST(FileIndexWatcher, NothingToWatchGivesNoStreamAndNoLog) {
  auto log = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(log);
  platform::ManualClock clock;
  platform::RunLoop main(clock);
  Folder folder;
  fs::create_directories(folder.path / "Library/x");
  std::string home = folder.path.string();
  // With this home folder, neither its Library nor the depth 0 rule on the home itself gives a
  // folder to watch. That is no failure, so nothing may be logged.
  auto watcher = FileIndexWatcher::make({FileIndexRule(home + "/Library", -1, FileTypeCollection::everything, {}),
                                         FileIndexRule(home, 0, FileTypeCollection::folders, {})},
                                        [] {}, {&main, {}, nullptr, home});
  EXPECT_FALSE(watcher->isStreaming());
  EXPECT_TRUE(watcher->folders().empty());
  EXPECT_TRUE(log->messages("fileindex").empty());

  platform::FileSystemEventStream::setCreationRefused(true);
  // Another home folder is passed here, so Library/x does become a folder to watch and the refused
  // creation is reached. This time one line is logged, with the count of folders.
  auto refused = FileIndexWatcher::make({FileIndexRule(home + "/Library/x", -1, FileTypeCollection::everything, {})},
                                        [] {}, {&main, {}, nullptr, "/other"});
  platform::FileSystemEventStream::setCreationRefused(false);
  EXPECT_FALSE(refused->isStreaming());
  EXPECT_EQ(log->messages("fileindex"), std::vector<std::string>{"FSEventStreamCreate gav nil for 1 mapper"});
  platform::setLogSink(nullptr);
}

TEST(EventStream, MapsKindsAndPassesBatchesWhole) {
  using platform::FileSystemEvent;
  namespace F = platform::FileSystemEventFlags;
  std::vector<FileSystemEvent> events = {{"/a", F::itemIsFile | F::itemCreated},
                                         {"/b", F::itemIsDir},
                                         {"/c", F::itemIsFile | F::itemIsDir},
                                         {"/d", F::mustScanSubDirs},
                                         {"/e", F::itemIsFile | F::itemModified | F::itemClosedAfterWriting},
                                         {"/f", F::itemIsFile | F::itemRenamed},
                                         {"/g", F::itemIsDir | F::itemRenamed}};
  // A change counts as a file only when the file flag stands without the folder flag, so /c is
  // treated as a folder. The third value marks a complete file, set by closing after writing or by
  // a rename; a renamed folder does not get it.
  EXPECT_EQ(EventStream::changes(events),
            (std::vector<EventStream::Change>{{"/a", true},
                                              {"/b", false},
                                              {"/c", false},
                                              {"/d", false},
                                              {"/e", true, true},
                                              {"/f", true, true},
                                              {"/g", false}}));

  platform::ManualClock clock;
  platform::RunLoop main(clock);
  Folder folder;
  std::vector<std::vector<EventStream::Change>> batches;
  // The walks run at once on this thread: a creation walk still listing the folder when the
  // changes below are made would report them a second time, in this batch or the next.
  EventStream::Options inline_;
  inline_.walker = [](std::function<void()> walk) { walk(); };
  auto stream = EventStream::create({folder.path.string()}, 0.1, {}, [&](auto b) { batches.push_back(std::move(b)); },
                                    main, std::move(inline_));
  ASSERT_NE(stream, nullptr);
  touch(folder.path / "one");
  fs::create_directory(folder.path / "two");
  // Nothing is delivered before the main queue is drained, which is why both changes arrive in one
  // call.
  main.drain();
  // One batch with every change, in the order they happened: the file made, written and
  // closed (only then complete), then the folder.
  const std::string one = (folder.path / "one").string();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<EventStream::Change>{{one, true}, {one, true}, {one, true, true},
                                                          {(folder.path / "two").string(), false}}));
  stream.reset();  // released: nothing more arrives
  touch(folder.path / "three");
  // Ten times the stream's delay of 0.1 seconds, so a batch still on its way would be due by now.
  clock.advance(1s);
  main.drain();
  EXPECT_EQ(batches.size(), 1u);
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Another program truncates the index file in place under the running service. The mapping
// then reads as empty; the service notices the next time the panel shows or a search asks for
// the index, says so in the log, drops the dead index and builds a new one, which finds the
// files again.
TEST_F(ServiceTest, AnIndexFileTruncatedInPlaceIsLoggedAndBuiltAgain) {
  touch(home + "/Docs/report.pdf");
  auto s = service();
  s->loadOrBuild("opstart");
  settle();
  ASSERT_NE(s->index(), nullptr);
  ASSERT_EQ(builds(), 1);
  EXPECT_TRUE(s->checkIndex());

  fs::resize_file(url, 100);
  // The two rounds enter by different doors, warmUp() and checkIndex(). They also meet different
  // damage: first a file cut to 100 bytes, then an empty one.
  for (bool fromPanel : {true, false}) {
    log->clear();
    if (fromPanel) s->warmUp();
    else EXPECT_FALSE(s->checkIndex());
    EXPECT_EQ(s->index(), nullptr);
    EXPECT_TRUE(s->isBuilding());
    EXPECT_EQ(linesNaming("kan ikke længere læses: filen er blevet kortere"), 1);
    // Asking again while the build runs starts no second one.
    EXPECT_FALSE(s->checkIndex());
    settle();
    EXPECT_FALSE(s->isBuilding());
    ASSERT_NE(s->index(), nullptr);
    EXPECT_EQ(s->index()->count(), 1);
    EXPECT_FALSE(s->index()->search("report", std::nullopt, 10, {}, s->habits()).empty());
    // The log is cleared at the start of each round, so this counts one build per round even
    // though the index was asked for twice.
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(messages().back().ends_with("(" + std::string(FileIndexService::unreadableReason) + ")"))
        << messages().back();
    fs::resize_file(url, 0);  // again, for the next way in
  }
}

}  // namespace
}  // namespace kivo
