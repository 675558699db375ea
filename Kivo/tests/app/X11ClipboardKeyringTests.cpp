#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/ipc/testing/PrivateKeyring.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::KivoOnX11;

// A desktop with a keyring, the usual case: gnome-keyring's Secret Service on the session's bus,
// its login keyring unlocked. Kivo seals the clipboard history's key there, not in a file of its
// own, and after a restart reads it back, so the clips kept before open again.
TEST(X11ClipboardKeyring, TheHistorysKeyIsKeptInTheKeyringAndReadBackAfterARestart) {
  KivoOnX11 kivo;
  std::string failed = kivo.prepare("kivo-x11-keyring", false);
  ASSERT_TRUE(failed.empty()) << failed;
  platform::testing::PrivateKeyring keyring(kivo.session.address(), kivo.home);
  ASSERT_TRUE(keyring.running()) << keyring.error();
  kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
  const fs::path data = kivo.home / ".local/share";
  auto copy = [&](const std::string& text) {
    auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    return copied && copied->status.succeeded();
  };
  // What another program of the desktop finds in the keyring under the history's item.
  auto keyInKeyring = [&] {
    auto found = kivo.xvfb->run("sh", {"-c", "DBUS_SESSION_BUS_ADDRESS='" + kivo.session.address() +
                                                 "' secret-tool lookup service dk.brenvald.kivo.clipboard-history "
                                                 "account history-key | wc -c"});
    return found && found->status.succeeded() ? std::stoi(found->standardOutput) : -1;
  };

  pid_t first = KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), kivo.session.address());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return kivo.log().find("Katalog klart") != std::string::npos; }, 30s)) << kivo.log();
  ASSERT_TRUE(copy("Første klip i nøgleringen"));
  bool sealed = KivoOnX11::waitFor([&] { return keyInKeyring() == 32; }, 20s);
  // A later clip, so that the first is one the history alone still has after the restart.
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(copy("Andet klip"));
  bool stored = KivoOnX11::waitFor([&] { return fs::exists(data / "dk.brenvald.kivo/clipboard.sqlite"); }, 10s);
  std::this_thread::sleep_for(1s);
  ::kill(first, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(sealed) << "the key is not in the keyring (" << keyInKeyring() << " bytes)\n" << kivo.log();
  ASSERT_TRUE(stored) << kivo.log();
  EXPECT_FALSE(fs::exists(data / "keychain") && !fs::is_empty(data / "keychain")) << "the key is also in a file";
  EXPECT_TRUE(fs::exists(keyring.keyringFile()));

  // Started again, Kivo opens the history with the key it kept: the first clip is pasted.
  // The first run's log would say the new one had started before it has.
  fs::remove(kivo.home / "kivo.log");
  failed = kivo.start();
  ASSERT_TRUE(failed.empty()) << failed;
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto recorder = std::move(*client);
  ASSERT_TRUE(kivo.key("ctrl+super+v"));
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] { return kivo.log().find("Panelet fremme med udklipshistorikken") != std::string::npos; }, 10s))
      << "clipboard mode did not come:\n" << kivo.log();
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return kivo.panelHasKeyboard(); }, 10s)) << kivo.log();
  // Letters of the keyboard's own layout: an "ø" is typed through a key lent for an instant,
  // which a loaded machine can let pass unread, and the query is what is tested here, not that.
  ASSERT_TRUE(kivo.type("rste klip"));
  std::this_thread::sleep_for(500ms);
  kivo.screenshot("kivo-x11-keyring-history-after-restart");
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::find(events.begin(), events.end(), "paste:Første klip i nøgleringen") != events.end();
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << kivo.log();
  EXPECT_EQ(keyInKeyring(), 32);
  recorder.reset();
}

}  // namespace
}  // namespace kivo
