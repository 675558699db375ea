#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/ipc/MessagePortClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The built Kivo on an X server with openbox; the test is the settings program and asks over
// Kivo's real bridge what the setup window and the Bookmarks page show about reading files.
class X11SettingsAccessTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-settings-access");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.useOwnBundle();
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override { kivo.stop(); }

  std::optional<SettingsReply> ask(SettingsBridge::Message message) {
    platform::MessagePortClient port(SettingsBridge::portName(SettingsBridge::bundleIdentifier), kivo.home / "runtime");
    auto answer = port.send(SettingsBridge::rawValue(message), SettingsRequest{}.encode(), 3s, 3s);
    if (!answer) return std::nullopt;
    return SettingsReply::decode(*answer);
  }

  // Kivo opens its bridge only while its settings program runs: the person opens it from the
  // panel (again, should a loaded machine make the program give up on its first answer).
  [[nodiscard]] bool settingsProgramRuns() {
    return kivo.waitFor(
        [&] {
          if (ask(SettingsBridge::Message::state)) return true;
          if (!kivo.panelShown()) {
            (void)kivo.key("ctrl+space");
            if (!kivo.waitFor([&] { return kivo.panelShown(); }, 5s)) return false;
          }
          (void)kivo.key("ctrl+comma");
          return kivo.waitFor([&] { return ask(SettingsBridge::Message::state).has_value(); }, 10s);
        },
        60s);
  }

  testing::KivoOnX11 kivo;
};

// Linux has no Full Disk Access: every file Kivo may read is open to it already. Kivo once never
// answered the question, so the setup window and the Bookmarks page showed the permission as
// missing, with a button that led nowhere.
TEST_F(X11SettingsAccessTests, FilesReadAsOpenToKivo) {
  ASSERT_TRUE(settingsProgramRuns()) << "Kivo's port did not open\n" << kivo.log();
  auto setup = ask(SettingsBridge::Message::setupAccessStatus);
  ASSERT_TRUE(setup) << kivo.log();
  EXPECT_EQ(setup->hasFullDiskAccess, true);
  auto bookmarks = ask(SettingsBridge::Message::bookmarksStatus);
  ASSERT_TRUE(bookmarks) << kivo.log();
  EXPECT_EQ(bookmarks->hasFullDiskAccess, true);
}

}  // namespace
}  // namespace kivo
