#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/services/FileThumbnail.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/files/FileSearch.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/HeadlessDisplay.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ModesLauncher;

// A launcher whose resting files are the given files of its home, opened a minute apart with
// the first of them the latest, so that the prefix alone lists them as file rows in that order.
struct PictureLauncher {
  ModesLauncher l{ModesLauncher::Deferred{}};
  std::vector<std::string> paths;

  PictureLauncher(const std::vector<std::string>& files,
                  const std::function<void(LauncherController::Environment&)>& adjust = {}) {
    LaunchHistory history;
    for (std::size_t i = 0; i < files.size(); ++i) {
      paths.push_back(l.file(files[i]));
      history.record(paths.back(), platform::PlistDate{-60.0 * static_cast<double>(i + 1)});
    }
    std::ofstream(l.folder / "data" / LaunchHistoryStore::fileName) << history.toJson().dump();
    FileSearch::setEnabled(true, *l.defaults);
    FileSearch::setPrefixEnabled(true, *l.defaults);
    l.begin([&](LauncherController::Environment& env) {
      // An index that finds nothing: the rows are the resting files.
      env.fileSearch = [] { return PanelResults::FileSearch{}; };
      if (adjust) adjust(env);
    });
  }
  void picture(const std::string& path, int width, int height) {
    auto bitmap = platform::BitmapContext::make(width, height);
    ASSERT_TRUE(bitmap);
    bitmap->context().setFillColor(platform::Color::rgb255(230, 120, 40));
    bitmap->context().fill(platform::Path::ellipse({10, 5, width - 20.0, height - 10.0}));
    ASSERT_TRUE(bitmap->makeImage()->writePNG(path));
  }
  // The panel with the prefix alone typed, once the resting rows are there.
  void showResting() {
    l.controller->toggleLauncher();
    ASSERT_TRUE(l.waitFor([&] { return l.controller->restingFiles().size() == paths.size(); }));
    l.type("'");
    ASSERT_EQ(l.controller->content().results().rows().size(), paths.size());
  }
  ResultPaneView& pane() { return l.controller->content().resultPane(); }
};

// A picture file selected in the list shows itself in the result card, drawn for the pane less
// its margins at the panel's pixels; a file that is no picture keeps its icon.
TEST(LauncherPanelRenderTests, PreviewPaneShowsTheSelectedPicture) {
  PictureLauncher t({"Pictures/sunset.png", "Documents/notes.txt", "Pictures/broken.png"});
  t.picture(t.paths[0], 1200, 800);
  std::ofstream(t.paths[2]) << "not a picture";
  // The machine's thumbnailers, with the fixture home's cache.
  const FileThumbnail::Source source{platform::ThumbnailCache(t.l.home / ".cache/thumbnails"),
                                     platform::Thumbnailers::scan(platform::Languages::processEnvironment())};
  EXPECT_FALSE(FileThumbnail::make(source, t.paths[2], 100));
  EXPECT_FALSE(FileThumbnail::make(source, t.paths[0] + ".missing", 100));

  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    t.showResting();
    ASSERT_TRUE(t.l.waitFor([&] { return t.pane().hasPreview(); }));
    double side = t.l.controller->content().shape().paneHeight() - 28;
    double scale = t.l.controller->panel().backingScaleFactor();
    auto preview = t.l.controller->content().resultPane().preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pixelWidth(), std::lround(side * scale)) << "scaled down, not kept whole";
    EXPECT_DOUBLE_EQ(preview->size().width, preview->pixelWidth() / scale);
    t.l.render(std::string("launcher-panel-preview-") + (appearance == platform::Appearance::aqua ? "light" : "dark"),
               appearance);
    for (int row : {1, 2}) {
      t.l.controller->content().results().select(row);
      t.l.settle();
      std::this_thread::sleep_for(50ms);
      t.l.settle();
      EXPECT_FALSE(t.pane().hasPreview()) << t.paths[static_cast<std::size_t>(row)];
    }
    t.l.controller->close(LauncherController::ClosingStyle::cancel);
    t.l.ui.advance(1);
    t.l.settle();
  }
}

// Moving to another file stops the request of the one before, and so does closing: the request
// is asked to stop, not only outrun.
TEST(LauncherPreviewTests, AnotherSelectionOrACloseStopsTheRunningRequest) {
  struct Requests {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::stop_token>> started;
  };
  auto requests = std::make_shared<Requests>();
  PictureLauncher t({"Pictures/a.png", "Pictures/b.png"}, [requests](LauncherController::Environment& env) {
    // Each request waits until it is stopped, as a slow decode of a large file would.
    env.thumbnail = [requests](const std::string& path, double, double, std::stop_token stop) {
      {
        std::lock_guard lock(requests->mutex);
        requests->started.emplace_back(path, stop);
      }
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
      return std::optional<platform::Image>();
    };
  });
  auto startedCount = [&] {
    std::lock_guard lock(requests->mutex);
    return requests->started.size();
  };
  auto stopped = [&](std::size_t i) {
    std::lock_guard lock(requests->mutex);
    return requests->started[i].second.stop_requested();
  };
  t.showResting();
  ASSERT_TRUE(t.l.waitFor([&] { return startedCount() == 1; }));
  EXPECT_FALSE(stopped(0));
  t.l.controller->content().results().select(1);
  ASSERT_TRUE(t.l.waitFor([&] { return startedCount() == 2; }));
  EXPECT_TRUE(stopped(0)) << "the first file's request was stopped";
  EXPECT_FALSE(stopped(1));
  // The same file selected again starts nothing new.
  t.l.controller->selectionDidChange();
  t.l.settle();
  EXPECT_EQ(startedCount(), 2u);
  t.l.controller->close(LauncherController::ClosingStyle::cancel);
  EXPECT_TRUE(stopped(1)) << "closing stops the request at once";
  t.l.ui.advance(1);
  t.l.settle();
  {
    std::lock_guard lock(requests->mutex);
    EXPECT_EQ(requests->started[0].first, t.paths[0]);
    EXPECT_EQ(requests->started[1].first, t.paths[1]);
  }
}

// A picture still being read when the controller ends answers nobody: its result is not posted
// to the main queue, which in a test is about to go with the controller.
TEST(LauncherPreviewTests, APreviewReadAfterTheControllerEndedIsNotPosted) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  PictureLauncher t({"Pictures/sunset.png"}, [gate](LauncherController::Environment& env) {
    // The reader holds the gate; once every copy of it is gone the read has ended. It ignores
    // the stop, as a decode that has started cannot be stopped half-way.
    env.thumbnail = [gate](const std::string&, double, double, std::stop_token) -> std::optional<platform::Image> {
      std::unique_lock lock(gate->mutex);
      gate->reading = true;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
      return platform::BitmapContext::make(8, 8)->makeImage();
    };
  });
  t.showResting();
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->reading; }));
  }
  // The controller's end waits for its own queues; what they posted meanwhile is served here,
  // before the held read may finish.
  t.l.controller.reset();
  t.l.ui.loop.drain();
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gate.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(gate.use_count(), 1) << "the read has ended";
  EXPECT_EQ(t.l.ui.loop.drain(), 0u) << "nothing was posted for a controller that is gone";
  // The fixture ends without a controller.
  t.l.controller = nullptr;
}

}  // namespace
}  // namespace kivo
