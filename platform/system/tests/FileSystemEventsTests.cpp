/*
 * Exercises a recursive folder watch against real files in a temporary tree, while the stream's
 * time is moved by hand. A stream walks its tree off the loop's thread to set the watches, then
 * gathers changes on the loop and hands them to a callback that stores them in batches. Most tests
 * therefore open a stream, settle until the walk is done, change files, drain the loop, and
 * advance the clock by the latency of 3 s where a later batch is due. Watch limits and refusals
 * are static and outlast a stream, so the fixture resets them.
 */
#include "platform/system/FileSystemEvents.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
namespace F = FileSystemEventFlags;
using namespace std::chrono_literals;

class EventStreamTest : public ::testing::Test {
 protected:
  EventStreamTest() : loop(clock) {
    // The process id keeps test programs running side by side apart, and the counter does so for
    // the tests within one program.
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() / ("kivo-events-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    // Every test starts with three folders, the root, a and a/b, which is where the watched count
    // of 3 comes from.
    fs::create_directories(root / "a/b");
    log = std::make_shared<MemoryLogSink>();
    setLogSink(log);
  }
  // The refusal functions set by tests capture the fixture or a test's local variables, so none
  // may stay behind for the next test.
  ~EventStreamTest() override {
    FileSystemEventStream::setWatchRefusal({});
    FileSystemEventStream::setWatchLimit(std::nullopt);
    FileSystemEventStream::setCreationRefused(false);
    setLogSink(nullptr);
    fs::remove_all(root);
  }

  // Creates and starts a stream with a latency of 3 s, on the fixture's root if no path is given.
  // Returns null when creation is refused, so callers check before they settle. With noDefer the
  // first change after a quiet spell is delivered at once and the following ones are gathered.
  std::unique_ptr<FileSystemEventStream> open(std::uint32_t flags = F::noDefer | F::fileEvents,
                                              FileSystemEventStream::Options options = {},
                                              std::string path = {}) {
    options.log = Logger("dk.brenvald.kivo", "events");
    auto stream = FileSystemEventStream::create({path.empty() ? root.string() : path}, 3s, flags, loop,
                                                [this](std::vector<FileSystemEvent> b) { batches.push_back(std::move(b)); },
                                                std::move(options));
    if (stream) stream->start();
    return stream;
  }
  // The walks run on the background pool: serve the loop until they are done.
  void settle(const FileSystemEventStream& stream) {
    // The deadline uses real time, because the pool's threads do not follow the manual clock. It
    // keeps a walk that never ends from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (stream.isWalking() && std::chrono::steady_clock::now() < deadline) {
      loop.drain();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(stream.isWalking());
    // Serves whatever reached the loop between the last drain and the end of the walk.
    loop.drain();
  }
  // A walker that runs only when told, to place a change exactly between creation and walk.
  FileSystemEventStream::Options deferredWalks() {
    FileSystemEventStream::Options options;
    options.walker = [this](std::function<void()> walk) { walks.push_back(std::move(walk)); };
    return options;
  }
  void runWalks() {
    while (!walks.empty()) {
      // Taken out of the queue before it runs, since a walk may add another one to the same queue.
      auto walk = std::move(walks.front());
      walks.pop_front();
      walk();
    }
    loop.drain();
  }
  // File-system times may tick with the kernel's coarse clock: wait until it has passed now,
  // so that a change made next is later than anything the stream stamped before.
  static void letTheClockTick() {
    timespec start{}, now{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    // The coarse clock lags behind the precise one by up to a tick, so the loop waits for a coarse
    // time strictly later than the precise start. With a 4 ms tick and a start at 10.0035 s, a
    // coarse 10.000 is not enough and 10.004 is.
    do {
      std::this_thread::sleep_for(1ms);
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < start.tv_sec || (now.tv_sec == start.tv_sec && now.tv_nsec <= start.tv_nsec));
  }
  std::string at(const std::string& relative) const { return (root / relative).string(); }
  // Looks through all batches for an event at this path that has every bit of flag; further bits
  // do not matter. A flag of 0 matches any event there, which is how the tests check that a path
  // was never reported.
  bool reported(const std::string& path, std::uint32_t flag) const {
    for (const auto& b : batches)
      for (const auto& e : b)
        if (e.path == path && (e.flags & flag) == flag) return true;
    return false;
  }

  ManualClock clock;
  RunLoop loop;
  fs::path root;
  std::shared_ptr<MemoryLogSink> log;
  // One entry for each call of the callback, so the size counts deliveries and not events.
  std::vector<std::vector<FileSystemEvent>> batches;
  std::deque<std::function<void()>> walks;
};

TEST_F(EventStreamTest, ReportsOnlyLaterChangesWithTheirKindAndKeepsNewFoldersWatched) {
  std::ofstream(root / "a/before.txt") << "x";
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  EXPECT_EQ(stream->watchedFolderCount(), 3u);
  EXPECT_TRUE(batches.empty());  // what happened before creation is not reported

  fs::create_directory(root / "a/new");
  loop.drain();
  ASSERT_EQ(batches.size(), 1u);  // the first change after a quiet spell goes out at once
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a/new"), F::itemIsDir | F::itemCreated}}));
  // The new folder gets its watch from a walk of its own, which must be done before the file
  // inside is made.
  settle(*stream);

  std::ofstream(root / "a/new/inside.txt") << "y";
  fs::remove(root / "a/before.txt");
  loop.drain();
  EXPECT_EQ(batches.size(), 1u);  // inside the latency: gathered, not yet delivered
  clock.advance(3s);
  loop.drain();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_TRUE(reported(at("a/new/inside.txt"), F::itemIsFile | F::itemCreated));
  EXPECT_TRUE(reported(at("a/before.txt"), F::itemIsFile | F::itemRemoved));

  // Moved folders are watched under their new name, and vanished ones are no longer watched.
  fs::rename(root / "a/new", root / "moved");
  clock.advance(3s);
  loop.drain();
  settle(*stream);
  std::ofstream(root / "moved/later.txt") << "z";
  fs::remove_all(root / "a/b");
  // Two rounds, because the first drain may be the one that reads these changes and starts to
  // gather them; the second lets their latency run out.
  clock.advance(3s);
  loop.drain();
  clock.advance(3s);
  loop.drain();
  // A move is reported at both ends, under the old path and the new one.
  EXPECT_TRUE(reported(at("a/new"), F::itemIsDir | F::itemRenamed));
  EXPECT_TRUE(reported(at("moved"), F::itemIsDir | F::itemRenamed));
  EXPECT_TRUE(reported(at("moved/later.txt"), F::itemIsFile | F::itemCreated));
  EXPECT_TRUE(reported(at("a/b"), F::itemIsDir | F::itemRemoved));
  EXPECT_EQ(stream->watchedFolderCount(), 3u);  // root, a, moved
  EXPECT_TRUE(log->messages().empty());
}

TEST_F(EventStreamTest, ARootThatIsALinkIsFollowedAndReportedUnderItsOwnPath) {
  fs::create_directories(root / "real/sub");
  fs::create_directory_symlink(root / "real", root / "link");
  // Leads to a, which lies outside the linked folder. It counts neither as watched nor as
  // unwatched below.
  fs::create_directory_symlink(root / "a", root / "real/inner");  // links inside are not followed
  auto stream = open(F::noDefer | F::fileEvents, {}, at("link"));
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  EXPECT_EQ(stream->watchedFolderCount(), 2u);  // the folder the link leads to, and sub
  EXPECT_EQ(stream->unwatchedFolderCount(), 0u);
  EXPECT_TRUE(batches.empty());
  std::ofstream(root / "real/sub/x.txt") << "x";
  std::ofstream(root / "a/elsewhere.txt") << "x";
  loop.drain();
  clock.advance(3s);
  loop.drain();
  // The change was made through real/sub, yet the event has the path the stream was opened with.
  EXPECT_TRUE(reported(at("link/sub/x.txt"), F::itemIsFile | F::itemCreated));
  EXPECT_FALSE(reported(at("link/inner/elsewhere.txt"), 0));
}

TEST_F(EventStreamTest, AFolderThatCannotBeWatchedIsLoggedRetriedAndReportedOnlyWhenItChanged) {
  // Atomic because the walk asks the refusal function on another thread while the test changes the
  // value.
  std::atomic<bool> refusing{true};
  FileSystemEventStream::setWatchRefusal([&](const std::string& f) { return refusing && f == at("a/b"); });
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  // At creation an unwatchable folder is no change: nothing is reported, the log says why.
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(stream->unwatchedFolderCount(), 1u);
  ASSERT_EQ(log->messages("events").size(), 1u);
  EXPECT_NE(log->messages("events")[0].find(at("a/b")), std::string::npos);

  // Retried after the back-off, still refused: logged once only.
  clock.advance(5s);
  loop.drain();
  settle(*stream);
  EXPECT_EQ(stream->unwatchedFolderCount(), 1u);
  EXPECT_EQ(log->messages("events").size(), 1u);
  EXPECT_TRUE(batches.empty());

  // Now it can be watched, and it changed meanwhile: the next retry (the wait has doubled)
  // watches it and reports it.
  refusing = false;
  // The later retry can tell that the folder changed only if the change is newer than what the
  // stream noted before.
  letTheClockTick();
  std::ofstream(root / "a/b/meanwhile.txt") << "x";
  // The first retry came after 5 s and failed, so the next one is due 10 s after it. This step
  // covers the first half of that wait, the one below the second.
  clock.advance(5s);
  loop.drain();
  settle(*stream);
  EXPECT_EQ(stream->unwatchedFolderCount(), 1u) << "not yet: the back-off doubled";
  clock.advance(5s);
  loop.drain();
  settle(*stream);
  EXPECT_EQ(stream->unwatchedFolderCount(), 0u);
  EXPECT_EQ(stream->watchedFolderCount(), 3u);
  ASSERT_EQ(batches.size(), 1u);
  // The file's own creation went unseen, so the folder is reported with the request to scan it
  // again, not the file by name.
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a/b"), F::mustScanSubDirs | F::itemIsDir}}));
  std::ofstream(root / "a/b/later.txt") << "x";
  clock.advance(3s);
  loop.drain();
  EXPECT_TRUE(reported(at("a/b/later.txt"), F::itemIsFile | F::itemCreated));

  // While the stream runs, a new folder that cannot be watched makes the root be reported.
  FileSystemEventStream::setWatchRefusal([this](const std::string& f) { return f == at("a/late"); });
  clock.advance(3s);
  fs::create_directory(root / "a/late");
  loop.drain();
  settle(*stream);
  clock.advance(3s);
  loop.drain();
  EXPECT_TRUE(reported(at("a/late"), F::itemCreated));
  EXPECT_TRUE(reported(root.string(), F::mustScanSubDirs));
  EXPECT_EQ(stream->unwatchedFolderCount(), 1u);
}

TEST_F(EventStreamTest, TheWatchLimitIsLoggedOnceAndWhatItLeftOutIsWatchedWhenThereIsRoom) {
  // Makes eight folders with the three of the fixture: the root, a, a/b, c, c/d, e, e/f and g. A
  // limit of 3 leaves some out.
  for (const char* folder : {"c/d", "e/f", "g"}) fs::create_directories(root / folder);
  FileSystemEventStream::setWatchLimit(3);
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  EXPECT_EQ(stream->watchedFolderCount(), 3u);
  EXPECT_GT(stream->unwatchedFolderCount(), 0u);
  EXPECT_TRUE(batches.empty());
  auto lines = log->messages("events");
  ASSERT_EQ(lines.size(), 1u) << "once for the stream, not once per folder";
  // The line names the kernel setting that has to be raised for more watches.
  EXPECT_NE(lines[0].find("fs.inotify.max_user_watches"), std::string::npos);

  FileSystemEventStream::setWatchLimit(std::nullopt);
  // The retry after 5 s finds room for all eight. As nothing changed in between, it adds neither
  // an event nor a second log line.
  clock.advance(5s);
  loop.drain();
  settle(*stream);
  EXPECT_EQ(stream->watchedFolderCount(), 8u);
  EXPECT_EQ(stream->unwatchedFolderCount(), 0u);
  EXPECT_TRUE(batches.empty()) << "nothing changed while they were unwatched";
  EXPECT_EQ(log->messages("events").size(), 1u);
}

TEST_F(EventStreamTest, TheOwnerChoosesTheFoldersAndTheWalkRunsOffTheLoop) {
  for (const char* folder : {".git/objects", "node_modules/x", "src/lib"}) fs::create_directories(root / folder);
  // The folder question is asked on the walk's thread, so the set it fills is guarded against the
  // reads in the test.
  std::mutex mutex;
  std::set<std::thread::id> asked;
  FileSystemEventStream::Options options;
  options.watchesFolder = [&](const std::string& folder) {
    std::lock_guard lock(mutex);
    asked.insert(std::this_thread::get_id());
    auto name = fs::path(folder).filename().string();
    // Only the last part of the path is judged. "objects" and "x" would pass by name, so the count
    // of five below shows that a refused folder is not entered at all.
    return name != ".git" && name != "node_modules";
  };
  auto stream = open(F::noDefer | F::fileEvents, std::move(options));
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  EXPECT_EQ(stream->watchedFolderCount(), 5u);  // root, a, a/b, src, src/lib
  {
    std::lock_guard lock(mutex);
    // The test's own thread serves the loop; if it had been asked, the walk would have blocked the
    // loop.
    EXPECT_FALSE(asked.contains(std::this_thread::get_id()));
  }
  std::ofstream(root / ".git/objects/pack") << "x";
  std::ofstream(root / "src/lib/a.c") << "x";
  loop.drain();
  EXPECT_TRUE(reported(at("src/lib/a.c"), F::itemCreated));
  EXPECT_FALSE(reported(at(".git/objects/pack"), 0));
}

TEST_F(EventStreamTest, ChangesTheWalkHadNotReachedYetAreReported) {
  // The walk is held back in the queue, so no folder below has a watch until runWalks().
  auto stream = open(F::noDefer | F::fileEvents, deferredWalks());
  ASSERT_NE(stream, nullptr);
  // Made after creation, in a folder the walk has not watched yet.
  letTheClockTick();
  std::ofstream(root / "a/b/early.txt") << "x";
  runWalks();
  EXPECT_EQ(stream->watchedFolderCount(), 3u);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a/b"), F::mustScanSubDirs | F::itemIsDir}}));

  // In a new folder, what was made before its watch was set is reported as made.
  clock.advance(3s);
  fs::create_directory(root / "a/new");
  // Reads the creation of a/new and queues its walk without running it, so the file and folder
  // made next exist before the watch does.
  loop.drain();
  std::ofstream(root / "a/new/first.txt") << "x";
  fs::create_directory(root / "a/new/deeper");
  runWalks();
  clock.advance(3s);
  loop.drain();
  // Unlike a/b above, this folder is itself new, so everything the walk finds in it must be new
  // too and can be reported by name.
  EXPECT_TRUE(reported(at("a/new"), F::itemIsDir | F::itemCreated));
  EXPECT_TRUE(reported(at("a/new/first.txt"), F::itemIsFile | F::itemCreated));
  EXPECT_TRUE(reported(at("a/new/deeper"), F::itemIsDir | F::itemCreated));
  EXPECT_EQ(stream->watchedFolderCount(), 5u);
}

TEST_F(EventStreamTest, AQueueOverflowIsReportedAsTheRoot) {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long max = 0;
  // The loop below needs about half as many rounds as the limit is high, so a very high limit is
  // skipped.
  if (!(limit >> max) || max > 100000) GTEST_SKIP() << "queue limit too large to overflow quickly";
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  settle(*stream);
  // More changes than the kernel queues, with nobody reading: the queue overflows.
  for (long i = 0; i <= max / 2 + 10; ++i) {
    // Rounds are counted at two queued events each: a limit of 16384 gives 8203 rounds and at
    // least 16406 events. The names go round through 50 files, which keeps the folder small, and
    // neighbouring rounds differ in name, as the kernel merges identical events that follow each
    // other.
    std::ofstream(root / ("f" + std::to_string(i % 50))) << i;
  }
  loop.drain();
  clock.advance(3s);
  loop.drain();
  // An overflow loses the names of what changed, so only a new scan of the whole tree can catch
  // up.
  EXPECT_TRUE(reported(root.string(), F::mustScanSubDirs));
}

TEST_F(EventStreamTest, StoppedStreamsDeliverNothingAndRefusalsGiveNoStream) {
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  std::ofstream(root / "x") << "x";
  // The change is already made but not yet read by the loop; stopping drops it.
  stream->stop();
  loop.drain();
  EXPECT_TRUE(batches.empty());
  // An empty list of paths gives no stream, even without a refusal being set.
  EXPECT_EQ(FileSystemEventStream::create({}, 1s, 0, loop, [](auto) {}), nullptr);
  FileSystemEventStream::setCreationRefused(true);
  EXPECT_EQ(open(), nullptr);
}

TEST_F(EventStreamTest, WithoutFileEventsTheFolderIsNamed) {
  auto stream = open(F::noDefer);
  settle(*stream);
  std::ofstream(root / "a/one") << "1";
  std::ofstream(root / "a/two") << "2";
  loop.drain();
  ASSERT_EQ(batches.size(), 1u);
  // Two files changed, but there is a single event: it names their folder and carries no flags
  // about the items.
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a"), 0}}));
}

}  // namespace
}  // namespace platform
