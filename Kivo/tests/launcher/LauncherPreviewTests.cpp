#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/services/FileThumbnail.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A picture file selected in the list shows itself in the result card once its thumbnail is
// read; a file that does not decode keeps the icon.
TEST(LauncherPanelRenderTests, PreviewPaneShowsTheSelectedPicture) {
  platform::testing::UIEnvironment ui;
  fs::path folder = fs::temp_directory_path() / ("kivo-preview-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto bitmap = platform::BitmapContext::make(120, 80);
  ASSERT_TRUE(bitmap);
  bitmap->context().setFillColor(platform::Color::rgb255(230, 120, 40));
  bitmap->context().fill(platform::Path::ellipse({10, 5, 100, 70}));
  ASSERT_TRUE(bitmap->makeImage()->writePNG(folder / "sunset.png"));
  std::ofstream(folder / "broken.png") << "not a picture";
  EXPECT_FALSE(FileThumbnail::make((folder / "broken.png").string(), 100));
  EXPECT_FALSE(FileThumbnail::make((folder / "missing.png").string(), 100));

  platform::SimulatedWorkspace workspace;
  LauncherController::Environment env;
  env.dataFolder = folder / "data";
  env.isTestRun = true;
  env.workspace = &workspace;
  std::vector<AppEntry> apps{AppEntry("sunset.png", (folder / "sunset.png").string())};
  env.loadApps = [apps](const AppPreferences&) { return apps; };
  env.thumbnail = FileThumbnail::make;
  LauncherController controller(env);
  controller.start();
  controller.finishSaves();
  ui.loop.drain();

  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    controller.toggleLauncher();
    controller.field().setStringValue("sunset");
    controller.keystroke();
    ASSERT_TRUE(ui.loop.runUntil([&] { return controller.content().resultPane().hasPreview(); },
                                 std::chrono::seconds(5)));
    controller.panel().setAppearance(platform::Appearance::named(appearance));
    ui.advance(1);
    platform::HeadlessDisplay::writeArtifact(
        controller.panel(), std::string("launcher-panel-preview-") + (appearance == platform::Appearance::aqua ? "light" : "dark"));
    controller.close(LauncherController::ClosingStyle::cancel);
    ui.advance(1);
    ui.loop.drain();
  }
  fs::remove_all(folder);
}

// A picture still being read when the controller ends answers nobody: its result is not posted
// to the main queue, which in a test is about to go with the controller.
TEST(LauncherPreviewTests, APreviewReadAfterTheControllerEndedIsNotPosted) {
  platform::testing::UIEnvironment ui;
  platform::SimulatedWorkspace workspace;
  fs::path folder = fs::temp_directory_path() / ("kivo-preview-late-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  auto controller = [&] {
    LauncherController::Environment env;
    env.dataFolder = folder / "data";
    env.isTestRun = true;
    env.workspace = &workspace;
    std::vector<AppEntry> apps{AppEntry("sunset.png", (folder / "sunset.png").string())};
    env.loadApps = [apps](const AppPreferences&) { return apps; };
    // The reader holds the gate; once every copy of it is gone the read has ended.
    env.thumbnail = [gate](const std::string&, double) -> std::optional<platform::Image> {
      std::unique_lock lock(gate->mutex);
      gate->reading = true;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
      return platform::BitmapContext::make(8, 8)->makeImage();
    };
    return std::make_unique<LauncherController>(env);
  }();
  controller->start();
  controller->finishSaves();
  ui.loop.drain();
  controller->toggleLauncher();
  controller->field().setStringValue("sunset");
  controller->keystroke();
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->reading; }));
  }
  controller->close(LauncherController::ClosingStyle::cancel);
  ui.advance(1);
  ui.loop.drain();
  // The controller's end waits for its own queues (a catalog rescan the showing started); what
  // they posted meanwhile is served here, before the held read may finish.
  controller.reset();
  ui.loop.drain();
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
  EXPECT_EQ(ui.loop.drain(), 0u) << "nothing was posted for a controller that is gone";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kivo
