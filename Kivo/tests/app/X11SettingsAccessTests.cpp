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



  testing::KivoOnX11 kivo;
};

// Linux has no Full Disk Access: every file Kivo may read is open to it already. Kivo once never
// answered the question, so the setup window and the Bookmarks page showed the permission as
// missing, with a button that led nowhere.
TEST_F(X11SettingsAccessTests, FilesReadAsOpenToKivo) {
  ASSERT_TRUE(kivo.openSettingsProgram()) << "the settings program did not open\n" << kivo.log();
  auto setup = kivo.ask(SettingsBridge::Message::setupAccessStatus);
  ASSERT_TRUE(setup) << kivo.log();
  EXPECT_EQ(setup->hasFullDiskAccess, true);
  auto bookmarks = kivo.ask(SettingsBridge::Message::bookmarksStatus);
  ASSERT_TRUE(bookmarks) << kivo.log();
  EXPECT_EQ(bookmarks->hasFullDiskAccess, true);
}

}  // namespace
}  // namespace kivo
