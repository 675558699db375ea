#include "Kivo/services/MenuSearchService.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "Kivo/tests/support/SimulatedMenuApps.h"
#include "core/sources/MenuSearch.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
using Mode = LauncherController::Mode;
using platform::AppElement;
using platform::AXValue;
using platform::SimulatedElementContent;

// The launcher over the menu search service of a simulated desktop: an app in front with a
// "File" menu, read for real by the core's reader.
// The desktop outlives the launcher's workspace, which is linked to it.
struct MenusDesktop {
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
};

struct Menus : MenusDesktop, ModesLauncher {
  std::unique_ptr<MenuSearchService> service;
  bool trusted = true;
  pid_t app = 0;

  Menus() : ModesLauncher(Deferred{}) {
    desktop.setTrusted(true);
    workspace.linkDesktop(desktop);
    MenuSearch::setEnabled(true, *defaults);
    service = std::make_unique<MenuSearchService>(
        *defaults, workspace, accessibility,
        [this](platform::RunningApplicationRef front, std::function<void(bool)> done) {
          done(workspace.frontmostApplication() == front);
        },
        ui.loop, 77);
    service->settingsDidChange();
    app = launch("org.example.Editor", {"Save", "Export"});
    begin([this](LauncherController::Environment& env) {
      env.menus = service.get();
      env.isAccessibilityTrusted = [this] { return trusted; };
    });
  }
  ~Menus() {
    controller.reset();
    service.reset();
  }
  pid_t launch(const std::string& bundle, const std::vector<std::string>& titles) {
    std::vector<SimulatedElementContent> items;
    for (const auto& title : titles) items.push_back({{{"AXTitle", AXValue(title)}}});
    pid_t pid = testing::launchWithFileMenu(workspace, desktop, bundle, std::move(items)).pid;
    workspace.setFrontmost(pid);
    return pid;
  }
  // The reader's waits run on the main queue's clock, which is the test's: time moves here.
  bool readUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      ui.advance(0.05);
      ui.loop.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  bool hasRow(const std::string& name) {
    auto names = rowNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST(LauncherMenusTests, TheFirstShowReadsThenTheItemsShowAndTheSecondShowsTheCacheAtOnce) {
  Menus m;
  m.controller->toggleMenus();
  EXPECT_EQ(m.controller->mode(), Mode::menus);
  EXPECT_EQ(m.rowNames(), std::vector<std::string>{"Reading menus\u2026"});
  ASSERT_TRUE(m.readUntil([&] { return m.hasRow("File \u2192 Save"); })) << (m.rowNames().empty() ? "none" : m.rowNames().front());
  EXPECT_TRUE(m.hasRow("File \u2192 Export"));
  m.type("exp");
  EXPECT_EQ(m.rowNames().front(), "File \u2192 Export");
  // The shortcut again closes the palette; the next show has the cached rows at once.
  m.controller->toggleMenus();
  m.ui.advance(1);
  EXPECT_FALSE(m.controller->isPanelShown());
  m.controller->toggleMenus();
  EXPECT_TRUE(m.hasRow("File \u2192 Save")) << "the cache answers before the read";
}

// The menu shortcut looks at what the panel shows: over an action panel opened from the menus
// it closes the panel; during a layout preview (the apps rows) it shows the menus.
TEST(LauncherMenusTests, TheMenuShortcutAnswersToTheModeAPersonSees) {
  Menus m;
  m.controller->previewLayout(m.controller->savedLayout());
  m.controller->toggleMenus();
  EXPECT_EQ(m.controller->mode(), Mode::menus);
  EXPECT_FALSE(m.controller->isPreviewingLayout());
  ASSERT_TRUE(m.readUntil([&] { return m.hasRow("File \u2192 Save"); }));
  ASSERT_GE(m.selectRow("File \u2192 Save"), 0);
  ASSERT_TRUE(m.controller->showActions());
  ASSERT_EQ(m.controller->mode(), Mode::actions);
  m.controller->toggleMenus();
  EXPECT_TRUE(m.controller->isClosing()) << "the panel stayed up over the menu item's actions";
}

TEST(LauncherMenusTests, WithoutAccessibilityNothingIsReadAndALateReadIsDropped) {
  Menus m;
  m.trusted = false;
  m.controller->toggleMenus();
  EXPECT_EQ(m.rowNames(), std::vector<std::string>{"Menu Search needs Accessibility access"});
  EXPECT_EQ(m.service->pendingCount(), 0u);
  m.controller->close(LauncherController::ClosingStyle::cancel);
  m.ui.advance(1);
  // A read that ends after the panel closed changes nothing.
  m.trusted = true;
  m.controller->toggleMenus();
  m.controller->close(LauncherController::ClosingStyle::cancel);
  m.ui.advance(1);
  m.readUntil([&] { return m.service->pendingCount() == 0; });
  EXPECT_FALSE(m.controller->menuPalette());
}

TEST(LauncherMenusTests, FocusHistoryOpensWithAnEmptyList) {
  Menus m;
  m.controller->showFocusHistory();
  EXPECT_EQ(m.controller->mode(), Mode::focusHistory);
  EXPECT_TRUE(m.rowNames().empty());
  EXPECT_TRUE(m.controller->isPanelShown());
}

}  // namespace
}  // namespace kivo
