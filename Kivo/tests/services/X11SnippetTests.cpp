#include <gtest/gtest.h>

#include <algorithm>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kivo with snippet expansion switched on in its stored settings. The person types with xdotool
// into another program (the recording client); what that program ends up showing is the answer.
class X11SnippetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-snippets");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(
        "<key>snippetsEnabled</key><true/><key>snippetExpansion</key><true/>"
        "<key>snippets</key><array><dict><key>name</key><string>Signature</string>"
        "<key>trigger</key><string>sig</string><key>text</key><string>Med venlig hilsen, Åse</string></dict>"
        "</array>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
    ASSERT_TRUE(client) << client.error();
    recorder = std::move(*client);
  }
  void TearDown() override {
    recorder.reset();
    kivo.stop();
  }

  void type(const std::string& text) {
    auto result = kivo.xvfb->run("xdotool", {"type", "--delay", "30", text});
    ASSERT_TRUE(result && result->status.succeeded());
  }
  bool clipboardHolds(const std::string& text) {
    auto now = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return now && now->standardOutput == text;
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::testing::RecordingClient> recorder;
};

TEST_F(X11SnippetTest, ATypedTriggerEndsAsItsExpansionInTheOtherProgram) {
  // The person's clipboard before: the loan gives it back afterwards.
  auto copied = kivo.xvfb->run("sh", {"-c", "printf 'mine' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  // xclip's background half takes the selection a moment after its foreground one ends.
  ASSERT_TRUE(kivo.waitFor([&] { return clipboardHolds("mine"); }, 5000ms));
  type("Hej ;sig");
  ASSERT_TRUE(recorder->waitForText("Hej Med venlig hilsen, Åse", 8000ms))
      << "the field shows \"" << recorder->text() << "\"\nKivo's log:\n" << kivo.log();
  // The trigger was taken back with BackSpace and the expansion pasted, not typed.
  const auto& events = recorder->events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "backspace"), 4);
  EXPECT_EQ(events.back(), "paste:Med venlig hilsen, Åse");
  EXPECT_TRUE(kivo.waitFor([&] { return clipboardHolds("mine"); }, 3000ms)) << "the clipboard was not given back";

  // Typing goes on after the expansion as before.
  type(" x");
  EXPECT_TRUE(recorder->waitForText("Hej Med venlig hilsen, Åse x", 5000ms)) << recorder->text();
}

}  // namespace
}  // namespace kivo
