/*
 * Brings the services up together over simulated system areas and checks what runs, judged by the
 * snippet tap, the termination observer, the assertions held and the status items shown. Settings
 * are written to in-memory defaults; the services take them up at start() or when
 * settingsDidChange() is called, and stop() ends them. The last test goes through the bridge hooks
 * that connectServices() ties to the services instead of calling the services directly.
 */
#include "Kivo/services/KivoServices.h"

#include "Kivo/app/AppEnvironment.h"

#include <gtest/gtest.h>

#include "Kivo/services/CaffeineService.h"
#include "Kivo/services/ClipboardArchive.h"
#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/services/FocusTimerService.h"
#include "Kivo/services/MenuSearchService.h"
#include "Kivo/services/SnippetService.h"
#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/clipboard/Snippets.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/sources/MenuSearch.h"
#include "platform/security/Keychain.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedDisplays.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"
#include "Kivo/tests/support/SimulatedServiceAreas.h"
#include "platform/system/SystemSounds.h"
#include "platform/ui/StatusBar.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Start-up and shutdown of every service over the simulated system areas, with the stored
// settings deciding what runs.
class KivoServicesTest : public ::testing::Test, protected testing::SimulatedServiceAreas {
 protected:
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::StatusBar::resetForTesting();
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a string that
    // can be changed. Each test gets a folder of its own, removed in TearDown.
    std::string pattern = (fs::temp_directory_path() / "kivo-services-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    areas = SimulatedServiceAreas::areas(*defaults, workspace, pasteboard, loop, clock, root);
  }
  void TearDown() override {
    platform::StatusBar::resetForTesting();
    platform::setMainQueue(nullptr);
    fs::remove_all(root);
  }

  platform::ManualClock clock{platform::PlistDate{800000000}};
  platform::RunLoop loop{clock};
  fs::path root;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard{"services"};
  KivoServices::Areas areas;
};

TEST_F(KivoServicesTest, NothingRunsWhileTheFeaturesAreOff) {
  // Nothing has been stored, so this is also the behaviour with fresh settings; stop() has to cope
  // with features that never got going.
  KivoServices services(areas);
  services.start();
  EXPECT_EQ(services.snippets().tap(), nullptr);
  EXPECT_FALSE(services.menus().isObservingTerminations());
  EXPECT_FALSE(services.caffeine().heldPreset());
  EXPECT_TRUE(assertions.held().empty());
  services.stop();
}

TEST_F(KivoServicesTest, TheStoredSwitchesStartTheirServicesAndStopEndsThem) {
  // Stored before the services exist, so start() alone has to find them; settingsDidChange() is
  // not called in this test.
  Snippets::setEnabled(true, *defaults);
  Snippets::setExpansionEnabled(true, *defaults);
  Snippets::save({{"Signature", "sig", "Med venlig hilsen"}}, *defaults);
  MenuSearch::setEnabled(true, *defaults);
  FocusTimer::setEnabled(*defaults, true);

  KivoServices services(areas);
  services.start();
  EXPECT_NE(services.snippets().tap(), nullptr) << "the keyboard watch runs";
  EXPECT_TRUE(services.menus().isObservingTerminations());

  // A focus run shows its countdown and ends in the history when the program does.
  services.focusTimer().start({"Deep work", 1500, 300, std::nullopt, 1}, "");
  // Two minutes into a work phase of 1500 seconds; once the loop is drained, the countdown takes
  // one place in the status bar.
  clock.advance(std::chrono::seconds(120));
  loop.drain();
  EXPECT_EQ(platform::StatusBar::system().items().size(), 1u);
  // stop() ends the run without losing it: its 120 seconds reach the history, and no assertion or
  // status item is left behind.
  services.stop();
  EXPECT_EQ(services.snippets().tap(), nullptr);
  EXPECT_FALSE(services.focusTimer().running());
  ASSERT_EQ(FocusTimer::history(*defaults).size(), 1u);
  EXPECT_EQ(FocusTimer::history(*defaults)[0].workedSeconds, 120);
  EXPECT_TRUE(assertions.held().empty());
  EXPECT_TRUE(platform::StatusBar::system().items().empty());
}

TEST_F(KivoServicesTest, ChangedSettingsReachEveryService) {
  KivoServices services(areas);
  services.start();
  Snippets::setEnabled(true, *defaults);
  Snippets::setExpansionEnabled(true, *defaults);
  Snippets::save({{"Signature", "sig", "Med venlig hilsen"}}, *defaults);
  MenuSearch::setEnabled(true, *defaults);
  // The services are already running, so the stored switches reach them through this call, which
  // has to work for turning off as well.
  services.settingsDidChange();
  EXPECT_NE(services.snippets().tap(), nullptr);
  EXPECT_TRUE(services.menus().isObservingTerminations());
  MenuSearch::setEnabled(false, *defaults);
  // Snippets themselves stay enabled; turning off expansion is enough to take the tap away.
  Snippets::setExpansionEnabled(false, *defaults);
  services.settingsDidChange();
  EXPECT_EQ(services.snippets().tap(), nullptr);
  EXPECT_FALSE(services.menus().isObservingTerminations());
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

TEST_F(KivoServicesTest, TheBridgesHooksReachTheServicesAfterWhatTheLauncherDoes) {
  KivoServices services(areas);
  services.start();
  BridgeDispatcher::Parts parts;
  std::vector<std::string> order;
  parts.launcher.reloadSnippets = [&] { order.push_back("launcher"); };
  // The launcher's own hook is set beforehand because connectServices() builds on what it finds:
  // calling the hook then runs the launcher's part and brings the snippet service up to date. A
  // hook assigned afterwards would replace the combined one.
  connectServices(parts, services);

  Snippets::setEnabled(true, *defaults);
  Snippets::setExpansionEnabled(true, *defaults);
  Snippets::save({{"Signature", "sig", "Med venlig hilsen"}}, *defaults);
  parts.launcher.reloadSnippets();
  EXPECT_EQ(order, std::vector<std::string>{"launcher"});
  EXPECT_NE(services.snippets().tap(), nullptr);

  Caffeine::setEnabled(*defaults, true);
  parts.services.caffeineSettingsDidChange();
  // Written straight to the defaults, to give the clearing hook something to remove.
  FocusTimer::setHistory(*defaults, {{"Deep work", "", 60, false, {}}});
  parts.launcher.clearFocusHistory();
  EXPECT_TRUE(FocusTimer::history(*defaults).empty());
  EXPECT_FALSE(parts.launcher.focusNotificationAuthorized().has_value()) << "not known before the bus answered";
  // Erasing the history opens its store (a new key is made) and empties it.
  EXPECT_TRUE(parts.services.clearClipboard());
  services.stop();
}

}  // namespace
}  // namespace kivo
