#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/services/ClipboardHistoryKeychain.h"
#include "platform/graphics/Image.h"
#include "platform/ipc/testing/PrivateKeyring.h"
#include "platform/security/Keychain.h"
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


// A desktop whose keyring misbehaves around Kivo's start: locked, gone, unable to take a key, or
// there only from the second start on. The history is never emptied for it: its clips stay, the
// person is told why they cannot be read, and they open again with the same key.
class X11ClipboardKeyringTroubles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string failed = kivo.prepare("kivo-x11-keyring-troubles", false);
    ASSERT_TRUE(failed.empty()) << failed;
    kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
  }
  void TearDown() override { kivo.stop(); }

  fs::path data() const { return kivo.home / ".local/share"; }
  std::string shell(const std::string& command) {
    auto ran = kivo.xvfb->run("sh", {"-c", command});
    return ran && ran->status.succeeded() ? ran->standardOutput : std::string("failed");
  }
  bool copy(const std::string& text) {
    auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    return copied && copied->status.succeeded();
  }
  // The clips in the store, as another program reading the database counts them; -1 without one.
  int rows() {
    fs::path database = data() / "dk.brenvald.kivo/clipboard.sqlite";
    if (!fs::exists(database)) return -1;
    auto out = shell("sqlite3 -readonly '" + database.string() + "' 'SELECT count(*) FROM clips'");
    try {
      return std::stoi(out);
    } catch (...) {
      return -1;
    }
  }
  // Copies a text and waits until the store holds `expected` clips.
  bool copyAndSee(const std::string& text, int expected) {
    return copy(text) && KivoOnX11::waitFor([&] { return rows() == expected; }, 20s);
  }
  // The key's bytes in the keyring, in hexadecimal, as another program of the desktop finds them.
  std::string keyringKey() {
    auto out = shell("DBUS_SESSION_BUS_ADDRESS='" + kivo.session.address() +
                     "' secret-tool lookup service dk.brenvald.kivo.clipboard-history account history-key"
                     " | od -An -tx1 | tr -d ' \\n'");
    return out == "failed" ? "" : out;
  }
  // The key's bytes in Kivo's own file store, in hexadecimal; empty when it holds none.
  std::string fileKey() {
    auto keychain = platform::makeFileKeychain(data() / "keychain");
    auto bytes = keychain->copyPassword(HistoryKeychain::service, HistoryKeychain::account);
    if (!bytes) return "";
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (auto byte : *bytes) {
      hex.push_back(digits[byte >> 4]);
      hex.push_back(digits[byte & 15]);
    }
    return hex;
  }
  bool logged(const std::string& text) { return kivo.log().find(text) != std::string::npos; }
  std::string start() {
    fs::remove(kivo.home / "kivo.log");
    return kivo.start();
  }
  bool end() {
    if (kivo.pid() <= 0) return false;
    ::kill(kivo.pid(), SIGINT);
    return kivo.waitForExit(20s).has_value();
  }
  // The dark pixels of the screen's left half while the history shows, where its rows are.
  std::optional<int> historyInk(const std::string& name) {
    if (!kivo.key("ctrl+super+v") || !KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 10s)) return std::nullopt;
    (void)KivoOnX11::waitFor(
        [&] { return logged("Panelet fremme med udklipshistorikken"); }, 10s);
    std::this_thread::sleep_for(800ms);
    fs::path file = kivo.home / (name + ".png");
    auto taken = kivo.xvfb->run("import", {"-window", "root", file.string()});
    kivo.screenshot("kivo-x11-keyring-" + name);
    (void)kivo.key("Escape");
    (void)KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s);
    if (!taken || !taken->status.succeeded()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    int ink = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
      for (int x = 0; x < image->pixelWidth() / 2; ++x) {
        auto p = image->pixel(x, y);
        ink += p.red < 110 && p.green < 110 && p.blue < 130 && (p.red + p.green + p.blue) > 0;
      }
    }
    return ink;
  }

  // The person finds a clip in the history and copies it back (Control-Return): what is on the
  // clipboard then, as another program reads it.
  std::string copiedBack(const std::string& query) {
    if (!kivo.key("ctrl+super+v") || !KivoOnX11::waitFor([&] { return kivo.panelHasKeyboard(); }, 10s)) return "";
    if (!kivo.type(query)) return "";
    std::this_thread::sleep_for(500ms);
    kivo.screenshot("kivo-x11-keyring-found-" + query);
    if (!kivo.key("ctrl+Return")) return "";
    std::string text;
    (void)KivoOnX11::waitFor(
        [&] {
          text = shell("xclip -selection clipboard -o 2>/dev/null");
          return text == query;
        },
        8s);
    return text;
  }

  KivoOnX11 kivo;
};

// Three clips under a key in the login keyring; Kivo starts while the keyring is locked. Nothing
// is deleted, the history says it cannot be read, and once the keyring is unlocked the same key
// reads the three clips and capture goes on.
TEST_F(X11ClipboardKeyringTroubles, AStartWithTheKeyringLockedKeepsTheHistoryAndReadsItOnceUnlocked) {
  platform::testing::PrivateKeyring keyring(kivo.session.address(), kivo.home);
  ASSERT_TRUE(keyring.running()) << keyring.error();
  ASSERT_TRUE(start().empty()) << kivo.log();
  auto empty = historyInk("empty");
  ASSERT_TRUE(copyAndSee("Første", 1)) << kivo.log();
  ASSERT_TRUE(copyAndSee("Anden", 2)) << kivo.log();
  ASSERT_TRUE(copyAndSee("Tredje", 3)) << kivo.log();
  const std::string key = keyringKey();
  ASSERT_EQ(key.size(), 64u) << "the key is in the keyring";
  ASSERT_TRUE(end());

  ASSERT_TRUE(keyring.lock());
  ASSERT_TRUE(start().empty()) << kivo.log();
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("nøglen kunne ikke læses"); }, 20s)) << kivo.log();
  ASSERT_TRUE(copy("Mens den er låst"));
  auto locked = historyInk("locked");
  EXPECT_EQ(rows(), 3) << "the locked keyring emptied the history\n" << kivo.log();
  ASSERT_TRUE(empty && locked);
  EXPECT_GT(*locked, *empty + 150) << "the history showed no notice";

  ASSERT_TRUE(keyring.unlock());
  EXPECT_EQ(copiedBack("Anden"), "Anden") << "the clips are read again\n" << kivo.log();
  EXPECT_TRUE(copyAndSee("Efter oplåsning", 4)) << kivo.log();
  EXPECT_EQ(keyringKey(), key) << "the same key";
  EXPECT_EQ(fileKey(), "") << "and no copy of it in a file";
}

// The keyring's daemon is gone when Kivo starts (and no bus starts it): its key is out of reach,
// not lost. When the keyring runs again the history opens with it.
TEST_F(X11ClipboardKeyringTroubles, AStartWithTheKeyringGoneKeepsTheHistoryUntilItIsBack) {
  auto keyring = std::make_unique<platform::testing::PrivateKeyring>(kivo.session.address(), kivo.home);
  ASSERT_TRUE(keyring->running()) << keyring->error();
  ASSERT_TRUE(start().empty()) << kivo.log();
  auto empty = historyInk("empty-before-gone");
  ASSERT_TRUE(copyAndSee("Første", 1)) << kivo.log();
  ASSERT_TRUE(copyAndSee("Anden", 2)) << kivo.log();
  const std::string key = keyringKey();
  ASSERT_EQ(key.size(), 64u);
  ASSERT_TRUE(end());

  keyring.reset();
  ASSERT_TRUE(start().empty()) << kivo.log();
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("nøglen er i en nøglering, der ikke kører"); }, 20s))
      << kivo.log();
  ASSERT_TRUE(copy("Uden nøglering"));
  auto gone = historyInk("gone");
  EXPECT_EQ(rows(), 2) << "the history was emptied\n" << kivo.log();
  EXPECT_EQ(fileKey(), "") << "no new key was made";

  keyring = std::make_unique<platform::testing::PrivateKeyring>(kivo.session.address(), kivo.home);
  ASSERT_TRUE(keyring->running()) << keyring->error();
  EXPECT_EQ(copiedBack("Anden"), "Anden") << "the clips are read once the keyring is back\n" << kivo.log();
  ASSERT_TRUE(empty && gone);
  EXPECT_GT(*gone, *empty + 150) << "the history showed no notice";
  EXPECT_TRUE(copyAndSee("Nøgleringen er tilbage", 3)) << kivo.log();
  EXPECT_EQ(keyringKey(), key);
}

// A keyring with no login keyring, and no prompt that could make one: it will not take a new key.
// The key is kept in Kivo's own 0600 file, as where there is no keyring, and the history works.
TEST_F(X11ClipboardKeyringTroubles, AKeyringThatWillNotTakeTheKeyLeavesItInTheFileAndTheHistoryWorks) {
  platform::testing::PrivateKeyring keyring(kivo.session.address(), kivo.home, {}, /*unlockAtLogin=*/false);
  ASSERT_TRUE(keyring.running()) << keyring.error();
  ASSERT_TRUE(start().empty()) << kivo.log();
  EXPECT_TRUE(copyAndSee("Første", 1)) << kivo.log();
  EXPECT_TRUE(copyAndSee("Anden", 2)) << kivo.log();
  EXPECT_EQ(fileKey().size(), 64u);
  EXPECT_EQ(keyringKey(), "");
  for (const auto& item : fs::directory_iterator(data() / "keychain")) {
    EXPECT_EQ(fs::status(item).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A desktop with no login keyring yet, whose keyring can ask for a new one's password (the
// desktop's prompter runs on the session's display). Kivo's first key asks for a keyring that the
// prompt names as being for Kivo's clipboard history key; the person cancels, and the key is kept
// in Kivo's file, the history working all the same.
TEST_F(X11ClipboardKeyringTroubles, TheKeyringsPromptNamesKivosHistoryKeyAndCancellingItKeepsTheHistory) {
  platform::testing::PrivateKeyring keyring(kivo.session.address(), kivo.home, {}, /*unlockAtLogin=*/false);
  ASSERT_TRUE(keyring.running()) << keyring.error();
  fs::create_directories(kivo.home / ".prompter-runtime");
  fs::permissions(kivo.home / ".prompter-runtime", fs::perms::owner_all);
  pid_t prompter = ::fork();
  if (prompter == 0) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kivo.session.address().c_str(), 1);
    ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
    ::setenv("HOME", kivo.home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (kivo.home / ".prompter-runtime").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    if (FILE* quiet = std::fopen("/dev/null", "w")) ::dup2(::fileno(quiet), STDERR_FILENO);
    ::execl("/usr/libexec/gcr-prompter", "gcr-prompter", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(prompter, 0);
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ended{prompter};
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] { return shell("gdbus call --address '" + kivo.session.address() +
                         "' -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "
                         "org.gnome.keyring.SystemPrompter").find("true") != std::string::npos; },
      20s))
      << "the prompter is not on the bus";

  ASSERT_TRUE(start().empty()) << kivo.log();
  auto promptWindow = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--class", "gcr-prompter"});
    return found && !found->standardOutput.empty() ? found->standardOutput.substr(0, found->standardOutput.find('\n'))
                                                   : std::string();
  };
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return !promptWindow().empty(); }, 30s)) << "no prompt showed\n" << kivo.log();
  std::this_thread::sleep_for(1s);
  kivo.screenshot("kivo-x11-keyring-new-keyring-prompt");
  const std::string window = promptWindow();
  (void)kivo.xvfb->run("xdotool", {"windowactivate", "--sync", window});
  ASSERT_TRUE(kivo.key("Escape"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return promptWindow().empty(); }, 20s));
  EXPECT_TRUE(copyAndSee("Efter prompten", 1)) << kivo.log();
  EXPECT_EQ(fileKey().size(), 64u) << "the key is in the file";
  EXPECT_EQ(keyringKey(), "");
}

// Clips made where no keyring ran, their key in Kivo's file; then a start with an unlocked
// keyring. The key moves into the keyring, the file goes, and the clips stay readable.
TEST_F(X11ClipboardKeyringTroubles, AKeyringThatAppearsLaterTakesTheKeyFromTheFileAndKeepsTheHistory) {
  ASSERT_TRUE(start().empty()) << kivo.log();
  ASSERT_TRUE(copyAndSee("Første", 1)) << kivo.log();
  ASSERT_TRUE(copyAndSee("Anden", 2)) << kivo.log();
  ASSERT_TRUE(end());
  const std::string key = fileKey();
  ASSERT_EQ(key.size(), 64u) << "the key is in the file";

  platform::testing::PrivateKeyring keyring(kivo.session.address(), kivo.home);
  ASSERT_TRUE(keyring.running()) << keyring.error();
  ASSERT_TRUE(start().empty()) << kivo.log();
  EXPECT_TRUE(copyAndSee("Tredje", 3)) << "the history was emptied\n" << kivo.log();
  EXPECT_EQ(keyringKey(), key) << "the file's key moved into the keyring";
  EXPECT_EQ(fileKey(), "") << "and left no unsealed copy behind";
  EXPECT_EQ(copiedBack("Anden"), "Anden") << "a clip made under the file's key is read";
}

// Another program reads the history's database (sqlite3, holding its read for a moment, as a
// backup or a person counting rows does) while a copy is made: the copy waits and is kept.
TEST_F(X11ClipboardKeyringTroubles, ACopyMadeWhileAnotherProgramReadsTheHistoryIsKept) {
  ASSERT_TRUE(start().empty()) << kivo.log();
  ASSERT_TRUE(copyAndSee("Første", 1)) << kivo.log();
  const fs::path database = data() / "dk.brenvald.kivo/clipboard.sqlite";
  const fs::path counted = kivo.home / "counted";
  // The reader leaves a mark once its read has begun, then holds the read for a while.
  pid_t reader = ::fork();
  if (reader == 0) {
    std::string script = "{ echo 'BEGIN;'; echo 'SELECT count(*) FROM clips;'; echo \".shell touch '" +
                         counted.string() + "'\"; sleep 3; echo 'COMMIT;'; } | sqlite3 '" + database.string() +
                         "' > /dev/null";
    ::execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(reader, 0);
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return fs::exists(counted); }, 10s));
  ASSERT_TRUE(copy("Mens en anden læser"));
  ::waitpid(reader, nullptr, 0);
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return rows() == 2; }, 20s)) << "the copy was dropped\n" << kivo.log();
  EXPECT_EQ(kivo.log().find("udklippet kunne ikke gemmes"), std::string::npos) << kivo.log();
}

}  // namespace
}  // namespace kivo
