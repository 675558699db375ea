#include "platform/system/FileSystemEvents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;
namespace F = FileSystemEventFlags;
using namespace std::chrono_literals;

class EventStreamTest : public ::testing::Test {
 protected:
  EventStreamTest() : loop(clock) {
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() / ("kivo-events-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root / "a/b");
  }
  ~EventStreamTest() override {
    FileSystemEventStream::setWatchRefusal({});
    FileSystemEventStream::setCreationRefused(false);
    fs::remove_all(root);
  }

  std::unique_ptr<FileSystemEventStream> open(std::uint32_t flags = F::noDefer | F::fileEvents) {
    auto stream = FileSystemEventStream::create({root.string()}, 3s, flags, loop,
                                                [this](std::vector<FileSystemEvent> b) { batches.push_back(std::move(b)); });
    if (stream) stream->start();
    return stream;
  }
  std::string at(const std::string& relative) const { return (root / relative).string(); }
  bool reported(const std::string& path, std::uint32_t flag) const {
    for (const auto& b : batches)
      for (const auto& e : b)
        if (e.path == path && (e.flags & flag) == flag) return true;
    return false;
  }

  ManualClock clock;
  RunLoop loop;
  fs::path root;
  std::vector<std::vector<FileSystemEvent>> batches;
};

TEST_F(EventStreamTest, ReportsOnlyLaterChangesWithTheirKindAndKeepsNewFoldersWatched) {
  std::ofstream(root / "a/before.txt") << "x";
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->watchedFolderCount(), 3u);
  loop.drain();
  EXPECT_TRUE(batches.empty());  // what happened before creation is not reported

  fs::create_directory(root / "a/new");
  loop.drain();
  ASSERT_EQ(batches.size(), 1u);  // the first change after a quiet spell goes out at once
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a/new"), F::itemIsDir | F::itemCreated}}));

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
  std::ofstream(root / "moved/later.txt") << "z";
  fs::remove_all(root / "a/b");
  clock.advance(3s);
  loop.drain();
  clock.advance(3s);
  loop.drain();
  EXPECT_TRUE(reported(at("a/new"), F::itemIsDir | F::itemRenamed));
  EXPECT_TRUE(reported(at("moved"), F::itemIsDir | F::itemRenamed));
  EXPECT_TRUE(reported(at("moved/later.txt"), F::itemIsFile | F::itemCreated));
  EXPECT_TRUE(reported(at("a/b"), F::itemIsDir | F::itemRemoved));
  EXPECT_EQ(stream->watchedFolderCount(), 3u);  // root, a, moved
}

TEST_F(EventStreamTest, AnUnwatchableFolderIsReportedAsTheRoot) {
  FileSystemEventStream::setWatchRefusal([this](const std::string& f) { return f == at("a/b") || f == at("a/late"); });
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  loop.drain();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{root.string(), F::mustScanSubDirs | F::itemIsDir}}));
  clock.advance(3s);
  fs::create_directory(root / "a/late");
  loop.drain();
  EXPECT_TRUE(reported(root.string(), F::mustScanSubDirs));
  EXPECT_TRUE(reported(at("a/late"), F::itemCreated));
}

TEST_F(EventStreamTest, AQueueOverflowIsReportedAsTheRoot) {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long max = 0;
  if (!(limit >> max) || max > 100000) GTEST_SKIP() << "queue limit too large to overflow quickly";
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  // More changes than the kernel queues, with nobody reading: the queue overflows.
  for (long i = 0; i <= max / 2 + 10; ++i) {
    std::ofstream(root / ("f" + std::to_string(i % 50))) << i;
  }
  loop.drain();
  clock.advance(3s);
  loop.drain();
  EXPECT_TRUE(reported(root.string(), F::mustScanSubDirs));
}

TEST_F(EventStreamTest, StoppedStreamsDeliverNothingAndRefusalsGiveNoStream) {
  auto stream = open();
  ASSERT_NE(stream, nullptr);
  std::ofstream(root / "x") << "x";
  stream->stop();
  loop.drain();
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(FileSystemEventStream::create({}, 1s, 0, loop, [](auto) {}), nullptr);
  FileSystemEventStream::setCreationRefused(true);
  EXPECT_EQ(open(), nullptr);
}

TEST_F(EventStreamTest, WithoutFileEventsTheFolderIsNamed) {
  auto stream = open(F::noDefer);
  std::ofstream(root / "a/one") << "1";
  std::ofstream(root / "a/two") << "2";
  loop.drain();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<FileSystemEvent>{{at("a"), 0}}));
}

}  // namespace
}  // namespace platform
