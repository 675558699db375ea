#include "Kivo/services/ScreenshotService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <thread>

#include "Kivo/services/PasteboardWriting.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/FileSystemEvents.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Destination = ScreenshotsSettings::Destination;

std::vector<std::uint8_t> pngBytes() {
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                         '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  return pasteboardImage(gif)->first;
}

// Real folders watched through inotify, real files with the screenshot flag as an extended
// attribute, the simulated pasteboard, and a history door that writes down what it is given.
// The loop runs on a manual clock, so the stream's latency and the service's retries pass as
// the test says; the watch's start is real time, which the files' stamps are compared with.
class ScreenshotServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kivo-shots-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    shots = root / "Shots";
    fs::create_directories(shots);
    fs::create_directories(root / "staging");
    platform::setMainQueue(&loop);
    platform::setLogSink(log);
    Screenshots::setEnabled(true, *defaults);
    ScreenshotHistory history;
    history.accepts = [this] { return historyOn.load(); };
    history.record = [this](const NewClip& clip) {
      std::lock_guard guard(mutex);
      recorded.push_back(clip);
    };
    service.emplace(*defaults, pasteboard, workspace, history, [this] { return location; }, std::nullopt, loop);
  }
  void TearDown() override {
    platform::FileSystemEventStream::setCreationRefused(false);
    service.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
    fs::remove_all(root);
  }

  // A screenshot as a capture tool saves one: written aside with its flag, then moved in.
  fs::path takeScreenshot(const std::string& name, const std::vector<std::uint8_t>& bytes, bool flagged = true,
                          const fs::path& into = {}) {
    fs::path staged = root / "staging" / name;
    std::ofstream(staged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (flagged) {
      auto flag = *platform::PropertyList::encode(platform::PlistValue(true), platform::PropertyList::Format::binary);
      EXPECT_EQ(::setxattr(staged.c_str(), ScreenshotCopier::captureAttributeName, flag.data(), flag.size(), 0), 0);
    }
    fs::path target = (into.empty() ? shots : into) / name;
    fs::rename(staged, target);
    return target;
  }
  // inotify instances are shared by every program of the user on the machine: when none is
  // free the service tries again later, and the loop's clock is moved through those waits
  // while real time lets the other programs give theirs back.
  bool watching() {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!service->running() && std::chrono::steady_clock::now() < deadline) {
      clock.advance(ScreenshotService::longestRetry);
      loop.runUntil([&] { return service->running().has_value(); }, 1ms);
    }
    return service->running().has_value();
  }
  // The file system stamps files from a coarse clock that may lag the watch's start by a few
  // milliseconds: wait until a file made now is born after it, as any real screenshot is.
  void refresh() {
    service->refresh();
    if (Screenshots::isEnabled(*defaults)) {
      EXPECT_TRUE(watching());
    }
    waitForFreshStamps();
  }
  void waitForFreshStamps() {
    if (!service->running()) return;
    auto started = service->running()->copier->watch()->started;
    ScreenshotCopier probe(pasteboard, workspace, std::nullopt, ScreenshotWatch(shots.string(), started, 1),
                           Destination::clipboard);
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
      fs::path file = root / "staging" / "probe";
      { std::ofstream(file) << "x"; }
      std::optional<ScreenshotFile> facts;
      probe.queue().sync([&] { facts = probe.fileFacts(file.string()); });
      fs::remove(file);
      if (facts && facts->born.secondsSinceReferenceDate >= started.secondsSinceReferenceDate) return;
      std::this_thread::sleep_for(1ms);
    }
  }
  // Serves the main loop (the stream reads there) until the copier has had time to act; each
  // round lets one latency pass, and a root the kernel would not watch at first is retried.
  bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      clock.advance(100ms);
      loop.runUntil([&] { return false; }, 20ms);
      if (service->running()) service->running()->copier->waitUntilIdle();
      if (done()) return true;
    }
    return done();
  }
  void settle() { serveUntil([] { return false; }, 400ms); }
  std::vector<std::string> lines() { return log->messages("screenshots"); }
  std::size_t recordedCount() {
    std::lock_guard guard(mutex);
    return recorded.size();
  }

  fs::path root;
  fs::path shots;
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::SimulatedPasteboard pasteboard{"screenshots"};
  platform::SimulatedWorkspace workspace;
  std::optional<std::string> location;
  std::atomic<bool> historyOn{true};
  std::mutex mutex;
  std::vector<NewClip> recorded;
  std::optional<ScreenshotService> service;
};

TEST_F(ScreenshotServiceTest, ANewScreenshotGoesOnThePasteboardOnceUnderTheScreenshotApp) {
  location = shots.string();
  refresh();
  ASSERT_TRUE(service->running());
  // Files that are no screenshots: no flag, no image, older than the watch.
  takeScreenshot("plain.png", pngBytes(), false);
  takeScreenshot("notes.txt", {'h', 'i'});
  auto first = pasteboard.changeCount();
  fs::path shot = takeScreenshot("Screenshot 1.png", pngBytes());
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != first; }));
  auto items = pasteboard.items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].flavours.size(), 2u);
  EXPECT_EQ(items[0].flavours[0].type, "org.nspasteboard.source");
  EXPECT_EQ(std::string(items[0].flavours[0].data.begin(), items[0].flavours[0].data.end()), Screenshots::sourceApp);
  EXPECT_EQ(items[0].flavours[1].type, "public.png");
  EXPECT_EQ(items[0].flavours[1].data, pngBytes());
  // The history takes screenshots, so the copied one is a clip of the screenshot app as well.
  ASSERT_TRUE(serveUntil([&] { return recordedCount() == 1; }));
  {
    std::lock_guard guard(mutex);
    EXPECT_EQ(recorded[0].summary.source.bundleID, std::string(Screenshots::sourceApp));
    EXPECT_EQ(recorded[0].summary.kind, ClipKind::image);
  }

  // Reported again (its attributes touched): not copied twice.
  auto after = pasteboard.changeCount();
  ::chmod(shot.c_str(), 0600);
  settle();
  EXPECT_EQ(pasteboard.changeCount(), after);
  EXPECT_EQ(recordedCount(), 1u);
  EXPECT_EQ(lines(), (std::vector<std::string>{"et skærmbillede blev lagt på udklipsholderen som public.png",
                                               "et skærmbillede blev gemt i udklipshistorikken som public.png"}));

  // With the history off (or the screenshot app among its ignored apps) only the clipboard has it.
  historyOn = false;
  auto before = pasteboard.changeCount();
  takeScreenshot("Screenshot 2.png", pngBytes());
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != before; }));
  settle();
  EXPECT_EQ(recordedCount(), 1u);
}

// A screenshot folder that does not exist yet is followed from the moment it is made, with the
// screenshot saved into it as it was made.
TEST_F(ScreenshotServiceTest, AScreenshotFolderMadeLaterIsFollowed) {
  fs::path later = root / "Pictures" / "Screenshots";
  location = later.string();
  refresh();
  ASSERT_TRUE(service->running());
  EXPECT_EQ(service->running()->folder, later.string());
  // Another folder made on the way is no screenshot folder.
  fs::create_directories(root / "Pictures" / "Holiday");
  takeScreenshot("elsewhere.png", pngBytes(), true, root / "Pictures" / "Holiday");
  auto count = pasteboard.changeCount();
  fs::create_directories(later);
  settle();
  takeScreenshot("Screenshot 1.png", pngBytes(), true, later);
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != count; }));
  settle();
  auto copied = std::ranges::count(lines(), std::string("et skærmbillede blev lagt på udklipsholderen som public.png"));
  EXPECT_EQ(copied, 1) << "only the screenshot in the screenshot folder";
}

// A tool that saves in place creates the file first and writes it afterwards: nothing is taken
// while it writes, and the screenshot is copied whole, once, when its writer closes it.
TEST_F(ScreenshotServiceTest, AScreenshotWrittenInPlaceIsCopiedWholeWhenItsWriterClosesIt) {
  historyOn = false;  // the clipboard alone, as its lines are counted
  location = shots.string();
  refresh();
  ASSERT_TRUE(service->running());
  auto png = pngBytes();
  auto first = pasteboard.changeCount();
  int file = ::open((shots / "Screenshot from 2025-03-14 09-26-53.png").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  settle();
  ASSERT_EQ(::write(file, png.data(), png.size() / 2), static_cast<ssize_t>(png.size() / 2));
  settle();
  EXPECT_EQ(pasteboard.changeCount(), first);
  EXPECT_TRUE(lines().empty()) << lines().front();
  ASSERT_EQ(::write(file, png.data() + png.size() / 2, png.size() - png.size() / 2),
            static_cast<ssize_t>(png.size() - png.size() / 2));
  ::close(file);
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != first; }));
  EXPECT_EQ(pasteboard.items().at(0).flavours.at(1).data, png);
  settle();
  EXPECT_EQ(lines(), std::vector<std::string>{"et skærmbillede blev lagt på udklipsholderen som public.png"});
}

TEST_F(ScreenshotServiceTest, TheDesktopsToolsScreenshotsAreKnownByTheirNamesWithoutAMark) {
  location = shots.string();
  refresh();
  ASSERT_TRUE(service->running());
  // Pictures saved to the same folder by other means stay where they are.
  auto first = pasteboard.changeCount();
  takeScreenshot("holiday.png", pngBytes(), false);
  settle();
  EXPECT_EQ(pasteboard.changeCount(), first);
  // The desktop's tools mark nothing; their names say what the files are.
  for (const char* name : {"Screenshot from 2025-03-14 09-26-53.png", "Skærmbillede fra 2025-03-14 09-27-01.png",
                           "Screenshot_20250314_092712.png", "2025-03-14_09-28.png"}) {
    auto before = pasteboard.changeCount();
    takeScreenshot(name, pngBytes(), false);
    EXPECT_TRUE(serveUntil([&] { return pasteboard.changeCount() != before; })) << name;
  }
}

TEST_F(ScreenshotServiceTest, TheDestinationChangesInPlaceAndTheHistoryCanRefuse) {
  location = shots.string();
  refresh();
  auto* copier = service->running()->copier.get();
  Screenshots::setDestination(Destination::history, *defaults);
  refresh();
  EXPECT_EQ(service->running()->copier.get(), copier);
  EXPECT_EQ(copier->destination(), Destination::history);

  auto count = pasteboard.changeCount();
  takeScreenshot("one.png", pngBytes());
  ASSERT_TRUE(serveUntil([&] { return recordedCount() == 1; }));
  {
    std::lock_guard guard(mutex);
    EXPECT_EQ(recorded[0].summary.source.bundleID, std::string(Screenshots::sourceApp));
    EXPECT_EQ(recorded[0].summary.kind, ClipKind::image);
  }
  historyOn = false;
  takeScreenshot("two.png", pngBytes());
  ASSERT_TRUE(serveUntil([&] { return lines().size() == 2; }));
  EXPECT_EQ(recordedCount(), 1u);
  EXPECT_EQ(pasteboard.changeCount(), count);
  EXPECT_EQ(lines()[1], "et skærmbillede blev ikke gemt, fordi historikken er slået fra eller springer det over");
}

TEST_F(ScreenshotServiceTest, ANewLocationIsResolvedThroughLinksAndStartsAFreshWatch) {
  fs::path other = root / "Other";
  fs::create_directories(other);
  fs::create_directory_symlink(other, root / "link");
  location = shots.string();
  refresh();
  auto old = service->running()->copier;
  location = (root / "link").string();
  refresh();
  ASSERT_TRUE(service->running());
  EXPECT_EQ(service->running()->folder, fs::canonical(other).string());
  EXPECT_FALSE(old->watch()) << "the old copier ignores what is still queued";
  EXPECT_TRUE(service->running()->copier->watch()->inodes.empty());

  auto count = pasteboard.changeCount();
  takeScreenshot("linked.png", pngBytes(), true, other);
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != count; }));

  Screenshots::setEnabled(false, *defaults);
  refresh();
  EXPECT_FALSE(service->running());
}

TEST_F(ScreenshotServiceTest, AScreenshotOverTheLimitIsNotRead) {
  location = shots.string();
  refresh();
  fs::path staged = root / "staging" / "huge.png";
  { std::ofstream(staged) << "x"; }
  fs::resize_file(staged, 60 * 1048576);  // sparse: the size counts, not the disk
  auto flag = *platform::PropertyList::encode(platform::PlistValue(true), platform::PropertyList::Format::binary);
  ASSERT_EQ(::setxattr(staged.c_str(), ScreenshotCopier::captureAttributeName, flag.data(), flag.size(), 0), 0);
  auto count = pasteboard.changeCount();
  fs::rename(staged, shots / "huge.png");
  ASSERT_TRUE(serveUntil([&] { return !lines().empty(); }));
  EXPECT_EQ(lines(), std::vector<std::string>{"et skærmbillede var over loftet på 50 MB og blev ikke læst"});
  EXPECT_EQ(pasteboard.changeCount(), count);
}

// A watch the system refuses is said once and tried again, after 5 s, then twice as long each
// time; a refresh in between tries at once.
TEST_F(ScreenshotServiceTest, AWatchTheSystemRefusesIsTriedAgainWithBackOff) {
  historyOn = false;  // the clipboard alone, as its lines are counted
  location = shots.string();
  platform::FileSystemEventStream::setCreationRefused(true);
  service->refresh();
  EXPECT_FALSE(service->running());
  EXPECT_EQ(lines(), std::vector<std::string>{"skærmbilledmappen kunne ikke vogtes, fordi FSEventStreamCreate svarede nil"});
  clock.advance(5s);  // the first retry, refused too
  loop.drain();
  EXPECT_FALSE(service->running());
  platform::FileSystemEventStream::setCreationRefused(false);
  clock.advance(9900ms);
  loop.drain();
  EXPECT_FALSE(service->running()) << "the second retry waits 10 s";
  clock.advance(100ms);
  ASSERT_TRUE(watching());
  EXPECT_EQ(lines().size(), 1u) << "the retries are not logged again";
  waitForFreshStamps();
  auto count = pasteboard.changeCount();
  takeScreenshot("late.png", pngBytes());
  ASSERT_TRUE(serveUntil([&] { return pasteboard.changeCount() != count; }));

  // Another folder refused is said again; switched off, nothing is retried.
  platform::FileSystemEventStream::setCreationRefused(true);
  location = (root / "Other").string();
  fs::create_directories(root / "Other");
  service->refresh();
  EXPECT_FALSE(service->running());
  Screenshots::setEnabled(false, *defaults);
  service->refresh();
  platform::FileSystemEventStream::setCreationRefused(false);
  clock.advance(ScreenshotService::longestRetry);
  loop.drain();
  EXPECT_FALSE(service->running());
  EXPECT_EQ(lines().size(), 3u);
}

// What is read is what was judged: a file swapped for a link, a pipe or a bigger file since is
// refused on the open descriptor, and never more than the limit is read.
TEST_F(ScreenshotServiceTest, ReadingRefusesLinksPipesAndFilesPastTheLimit) {
  ScreenshotWatch watch(shots.string(), platform::PlistDate{}, 100);
  ScreenshotCopier copier(pasteboard, workspace, std::nullopt, watch, Destination::clipboard);
  fs::path real = root / "real.png";
  {
    auto png = pngBytes();
    std::ofstream(real, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  fs::create_symlink(real, root / "link.png");
  ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
  { std::ofstream(root / "big.png") << std::string(200, 'x'); }

  std::optional<std::pair<std::vector<std::uint8_t>, std::string>> read;
  copier.queue().sync([&] { read = copier.readImage(real.string()); });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->second, "public.png");
  for (const char* name : {"link.png", "pipe.png", "big.png"}) {
    SCOPED_TRACE(name);
    copier.queue().sync([&] { read = copier.readImage((root / name).string()); });
    EXPECT_FALSE(read);
  }
  EXPECT_EQ(lines(), (std::vector<std::string>{"et skærmbillede kunne ikke læses: NSPOSIXErrorDomain 40",
                                               "et skærmbillede kunne ikke læses: NSPOSIXErrorDomain 22",
                                               "et skærmbillede var over loftet på 0 MB og blev ikke læst"}));

  // Only a refusal of permission is worth a line, and only the first one.
  copier.queue().sync([&] {
    copier.deny("lstat", ENOENT);
    copier.deny("getxattr", EACCES);
    copier.deny("lstat", EPERM);
  });
  EXPECT_EQ(copier.denial(), (ScreenshotCopier::Denial{"getxattr", EACCES}));
  EXPECT_EQ(lines().back(), "skærmbilledmappen kunne ikke læses: getxattr gav errno 13");
}

}  // namespace
}  // namespace kivo
