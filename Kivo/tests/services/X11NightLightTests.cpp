#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb_aux.h>

#include <cstdlib>

#include "Kivo/services/FluxWatch.h"
#include "Kivo/services/NightLightService.h"
#include "core/models/NightLight.h"
#include "platform/foundation/FileManager.h"
#include "platform/system/X11Displays.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

// Night light on a real X server of the test's own: the RandR gamma table of its screen.
struct X11NightLightTests : ::testing::Test {
  std::unique_ptr<platform::testing::XvfbServer> server;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::ManualClock clock;
  std::filesystem::path folder;

  void SetUp() override {
    auto started = platform::testing::XvfbServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    auto made = platform::defaultFileManager().makeTemporaryDirectory("kivo-nightlight");
    ASSERT_TRUE(made);
    folder = *made;
    // Xvfb starts with an empty ramp; a desktop shows a straight one.
    straightRamp();
    NightLight::setEnabled(true, *defaults);
    NightLightSettings settings;
    settings.mode = NightLightSettings::Mode::times;
    settings.save(*defaults);
    // 21:00 UTC: after the evening's ramp, 3400 K.
    clock.setNow(*platform::Calendar("UTC").date(2026, 6, 10, 21, 0));
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    server.reset();
  }
  // Every CRTC's gamma set to the straight ramp, behind the displays area's back.
  void straightRamp() {
    xcb_connection_t* c = xcb_connect(server->displayName().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* resources = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    ASSERT_TRUE(resources);
    xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources); ++i) {
      auto* size = xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, crtcs[i]), nullptr);
      if (!size) continue;
      std::vector<std::uint16_t> ramp(size->size);
      for (std::size_t j = 0; j < ramp.size(); ++j) ramp[j] = static_cast<std::uint16_t>(65535 * j / (ramp.size() - 1));
      xcb_randr_set_crtc_gamma(c, crtcs[i], size->size, ramp.data(), ramp.data(), ramp.data());
      std::free(size);
    }
    std::free(resources);
    xcb_aux_sync(c);
    xcb_disconnect(c);
  }
  std::unique_ptr<platform::X11Connection> connect() {
    auto opened = platform::X11Connection::open(server->displayName());
    EXPECT_TRUE(opened);
    return opened ? std::move(*opened) : nullptr;
  }
  NightLightService::World world(platform::Displays& displays) {
    auto w = NightLightService::World::system(displays, FluxWatch::shared(), clock);
    w.calendar = [] { return platform::Calendar("UTC"); };
    return w;
  }
  // The top of the blue channel, as another client of the server reads it.
  float blueTop() {
    auto connection = connect();
    platform::X11Displays reader(*connection);
    platform::GammaChannels table;
    EXPECT_EQ(reader.transferTable(reader.activeDisplays().front(), table), 0);
    return table.blue.back();
  }
};

TEST_F(X11NightLightTests, TheTintWarmsTheScreenAndIsTakenBackWhenKivoEnds) {
  const float untinted = blueTop();
  ASSERT_GT(untinted, 0.9f);
  {
    auto connection = connect();
    platform::RunLoop loop(clock);
    platform::X11Displays displays(*connection, folder / "gamma.plist");
    NightLightService service(*defaults, world(displays), loop);
    service.refresh();
    ASSERT_TRUE(service.isTinted());
    EXPECT_LT(blueTop(), untinted * 0.8f);
    service.pauseForHour();
    EXPECT_NEAR(blueTop(), untinted, 1e-3);
    service.resume();
    EXPECT_LT(blueTop(), untinted * 0.8f);
    // Kivo ends here, tinted: the displays area puts the original back.
  }
  EXPECT_NEAR(blueTop(), untinted, 1e-3);
}

TEST_F(X11NightLightTests, ATintLeftByAKilledKivoIsTakenBackAtTheNextStart) {
  const float untinted = blueTop();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The killed run: tints through its own connection, then dies without a word.
    auto opened = platform::X11Connection::open(server->displayName());
    if (!opened) ::_exit(2);
    platform::RunLoop loop(clock);
    platform::X11Displays displays(**opened, folder / "gamma.plist");
    NightLightService service(*defaults, world(displays), loop);
    service.refresh();
    ::_exit(service.isTinted() ? 3 : 4);  // no destructors run: as good as a kill
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 3);
  EXPECT_LT(blueTop(), untinted * 0.8f);
  ASSERT_TRUE(std::filesystem::exists(folder / "gamma.plist"));

  auto connection = connect();
  platform::X11Displays next(*connection, folder / "gamma.plist");
  EXPECT_NEAR(blueTop(), untinted, 1e-3);
  EXPECT_FALSE(std::filesystem::exists(folder / "gamma.plist"));
}

}  // namespace
}  // namespace kivo
