#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"
#include "KivoSettings/client/SettingsClient.h"
#include "KivoSettings/pages/ClipboardHistoryOverlay.h"
#include "KivoSettings/pages/SnippetOverlay.h"
#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextView.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The window's channel to the running Kivo. The pages' tests run on a manual clock, on which a
// wait for another program's reply gives up after a moment of real time; Kivo answers in its own
// time, so each exchange waits on a loop of the real clock.
class RealTimeClient final : public SettingsChannel {
 public:
  std::optional<SettingsReply> send(SettingsBridge::Message message, const SettingsRequest& request) override {
    platform::RunLoop* pages = &platform::mainQueue();
    platform::setMainQueue(&loop_);
    auto reply = client_.send(message, request);
    platform::setMainQueue(pages);
    return reply;
  }

 private:
  platform::RunLoop loop_;
  SettingsClient client_{SettingsBridge::portName(SettingsBridge::bundleIdentifier)};
};

// The built Kivo on an X server of the test's own, with its settings program running, and the
// settings window's pages talking to it over the real bridge: what a page sends must change what
// Kivo does for the person.
class X11PagesWithKivoTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-pages-e2e");
    ASSERT_TRUE(prepared.empty()) << prepared;
    // Other tests' Kivos, run from the shared bundle, end the settings program they find there.
    kivo.useOwnBundle();
    kivo.storeSettings(
        "<key>snippetsEnabled</key><true/><key>snippetExpansion</key><true/>"
        "<key>clipboardHistoryEnabled</key><true/>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    // The window's client finds Kivo's port in Kivo's runtime folder.
    if (const char* before = std::getenv("KIVO_RUNTIME_DIR")) runtimeBefore = before;
    ::setenv("KIVO_RUNTIME_DIR", (kivo.home / "runtime").c_str(), 1);
    client = std::make_shared<RealTimeClient>();
    ASSERT_TRUE(settingsProgramRuns()) << "Kivo's port did not open\n" << kivo.log();
    pages = std::make_unique<testing::PageWindowFixture>();
    pages->window->setClient(client);
  }

  // Kivo keeps its bridge's port open only while its settings program runs, and the settings
  // program ends when Kivo misses the answer to its first question by three seconds (a loaded
  // machine can make it): whenever the port does not answer, the settings program is opened
  // again from the panel, as a person would, until Kivo answers or a minute has passed. A program
  // opened so is ready once its window is on screen too: a window that maps later takes the
  // keyboard from whatever the test types into next.
  [[nodiscard]] bool settingsProgramRuns() {
    return kivo.waitFor(
        [&] {
          if (client->send(SettingsBridge::Message::state, {})) return true;
          if (!kivo.panelShown()) {
            (void)kivo.key("ctrl+space");
            if (!kivo.waitFor([&] { return kivo.panelShown(); }, 5s)) return false;
          }
          (void)kivo.key("ctrl+comma");
          return kivo.waitFor([&] { return client->send(SettingsBridge::Message::state, {}).has_value(); }, 10s) &&
                 kivo.waitFor([&] { return kivo.settingsWindowShown(); }, 10s);
        },
        60s);
  }
  void TearDown() override {
    recorder.reset();
    pages.reset();
    if (runtimeBefore) {
      ::setenv("KIVO_RUNTIME_DIR", runtimeBefore->c_str(), 1);
    } else {
      ::unsetenv("KIVO_RUNTIME_DIR");
    }
    kivo.stop();
  }

  // The number of clips in Kivo's store, read as another program would (none while it has no
  // store, or while a read catches a write half done). Kivo is the store's only user and gives up
  // a write that finds the file locked, so the test reads without taking SQLite's locks: a
  // reader holding one while Kivo clears the history would make the clear fail.
  std::optional<int> storedClips() {
    std::error_code error;
    for (fs::recursive_directory_iterator it(kivo.home / ".local/share", error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename() != "clipboard.sqlite") continue;
      sqlite3* db = nullptr;
      std::optional<int> count;
      std::string uri = "file:";
      for (char c : it->path().string()) {
        uri += (c == '?' || c == '#' || c == '%') ? fmt::format("%{:02X}", static_cast<unsigned char>(c)) : std::string(1, c);
      }
      uri += "?immutable=1";
      if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM clips", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
          count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
      }
      sqlite3_close(db);
      return count;
    }
    return std::nullopt;
  }
  void copy(const std::string& text) {
    auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    ASSERT_TRUE(copied && copied->status.succeeded());
  }

  testing::KivoOnX11 kivo;
  std::optional<std::string> runtimeBefore;
  std::shared_ptr<RealTimeClient> client;
  std::unique_ptr<testing::PageWindowFixture> pages;
  std::unique_ptr<platform::testing::RecordingClient> recorder;
};

TEST_F(X11PagesWithKivoTests, ASnippetAddedOnThePageExpandsWhenItsTriggerIsTyped) {
  auto* page = pages->open<SnippetOverlay>(KivoModule::snippets);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(pages->shows(KivoModule::snippets));
  ASSERT_TRUE(page->isLive()) << "Kivo answered snippetsStatus\n" << kivo.log();
  EXPECT_TRUE(page->snippets().empty());

  // Add…, then the editor filled from the keyboard and ended with Escape, as Done.
  page->addButton().performClick();
  auto* sheet = pages->window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  auto typeInto = [&](platform::View& view, const std::string& text) {
    sheet->makeFirstResponder(&view);
    auto* field = dynamic_cast<platform::TextField*>(&view);
    platform::TextView* editor = field ? field->currentEditor() : dynamic_cast<platform::TextView*>(&view);
    ASSERT_NE(editor, nullptr);
    editor->insertText(text);
  };
  std::function<platform::View*(platform::View&, const std::string&)> find = [&](platform::View& view,
                                                                                const std::string& id) -> platform::View* {
    if (view.identifier() == id) return &view;
    for (auto& child : view.subviews()) {
      if (auto* found = find(*child, id)) return found;
    }
    return nullptr;
  };
  for (auto [id, text] : {std::pair{"kivo.snippetOverlay.editor.name", "Hilsen"},
                          std::pair{"kivo.snippetOverlay.editor.trigger", "hej"},
                          std::pair{"kivo.snippetOverlay.editor.text", "Mange hilsner fra Kivo"}}) {
    auto* view = find(*sheet->contentView(), id);
    ASSERT_NE(view, nullptr) << id;
    typeInto(*view, text);
  }
  ASSERT_TRUE(settingsProgramRuns()) << kivo.log();
  sheet->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  pages->env.advance(0.5);
  ASSERT_EQ(pages->window->attachedSheet(), nullptr);
  // Kivo's answer to setSnippets is the list it keeps now.
  ASSERT_EQ(page->snippets().size(), 1u) << kivo.log();
  EXPECT_EQ(page->snippets()[0], (Snippet{"Hilsen", "hej", "Mange hilsner fra Kivo"}));

  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  recorder = std::move(*client);
  ASSERT_TRUE(kivo.type("Tak ;hej"));
  EXPECT_TRUE(recorder->waitForText("Tak Mange hilsner fra Kivo", 10s))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << kivo.log();
}

TEST_F(X11PagesWithKivoTests, ClearingTheHistoryOnThePageEmptiesKivosStore) {
  copy("Første klip");
  ASSERT_TRUE(kivo.waitFor([&] { return storedClips().value_or(0) >= 1; }, 10s)) << kivo.log();
  copy("Andet klip");
  ASSERT_TRUE(kivo.waitFor([&] { return storedClips().value_or(0) >= 2; }, 10s)) << kivo.log();

  ASSERT_TRUE(settingsProgramRuns()) << kivo.log();
  auto* page = pages->open<ClipboardHistoryOverlay>(KivoModule::clipboardHistory);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isLive()) << "Kivo answered clipboardHistoryStatus\n" << kivo.log();
  page->clearButton().performClick();
  auto* sheet = pages->window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  // The warning's first button, by Return as a person confirms it.
  ASSERT_TRUE(settingsProgramRuns()) << kivo.log();
  sheet->sendEvent(platform::Event::keyDown(platform::KeyCode::returnKey, "\r"));
  pages->env.advance(0.5);
  EXPECT_EQ(pages->window->attachedSheet(), nullptr);
  EXPECT_TRUE(kivo.waitFor([&] { return storedClips() == 0; }, 10s))
      << "the store still holds " << storedClips().value_or(-1) << " clips\n" << kivo.log();
  EXPECT_EQ(kivo.log().find("kunne ikke slettes"), std::string::npos) << kivo.log();
}

}  // namespace
}  // namespace kivo
