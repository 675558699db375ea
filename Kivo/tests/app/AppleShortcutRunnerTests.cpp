/*
 * Runs the Apple shortcut runner against a shell script standing in for the Shortcuts tool, and
 * checks its listing, its judgement of the output file and its delivery of the result. Each test
 * gets a folder of its own with the script and an output folder, a memory log and a main loop on a
 * manual clock. The script picks its behaviour from the shortcut's identifier, so a test chooses
 * an outcome by the name it runs. Delivery is tested without the script, from endings built by
 * hand.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Kivo/app/AppleShortcutRunner.h"
#include "Kivo/services/ClipboardLoan.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using Kind = AppleShortcuts::Output::Kind;

// A Shortcuts tool of the test's own: a script that lists two shortcuts and runs each by what
// its identifier asks for.
const char* const fakeTool = R"(#!/bin/sh
if [ "$1" = list ]; then
  [ -n "$FAIL_LIST" ] && exit 2
  printf 'Morgen (0F5C1D7E-3B7A-4C8E-9A51-2D7B8E6F4A10)\nAften (9C2E4B61-7D3F-4A0B-8E19-5F6A7B8C9D02)\n'
  exit 0
fi
out="$4"
case "$2" in
  text) printf 'hej' > "$out" ;;
  none) ;;
  folder) mkdir "$out"; touch "$out/a" "$out/b" ;;
  link) printf 'x' > "$out.target"; ln -s "$out.target" "$out" ;;
  ten) printf '0123456789' > "$out" ;;
  eleven) printf '0123456789A' > "$out" ;;
  rich) printf '\377\376r\000' > "$out" ;;
  fail) printf 'hej' > "$out"; exit 3 ;;
esac
exit 0
)";

class AppleShortcutRunnerTest : public ::testing::Test {
 protected:
  // The process id and a counter make the folder name unique among parallel runs and among the
  // tests of one run. Whatever an earlier run left under the same name is removed first.
  void SetUp() override {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("kivo-shortcuts-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "out");
    tool_ = root_ / "shortcuts";
    std::ofstream(tool_) << fakeTool;
    // The runner starts the script as a program, so it needs the execute bit that a new file does
    // not get.
    std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
    platform::setLogSink(log_);
    platform::setMainQueue(&loop_);
  }
  void TearDown() override {
    ::unsetenv("FAIL_LIST");
    // The global loop and log sink are taken away here, before the members they refer to are
    // destroyed.
    platform::setMainQueue(nullptr);
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(root_);
  }
  std::vector<std::string> lines() const { return log_->messages("apple-shortcuts"); }

  std::filesystem::path root_, tool_;
  std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
  platform::ManualClock clock_;
  // Built from clock_, which must therefore stay declared above it.
  platform::RunLoop loop_{clock_};
};

// Tells two kinds of "no list" apart: a tool that is absent or cannot run is silent, while one
// that runs and fails leaves a log line.
TEST_F(AppleShortcutRunnerTest, ListsThroughTheToolWhenItIsThereAndNothingOtherwise) {
  auto listed = AppleShortcutRunner::list(tool_);
  ASSERT_TRUE(listed);
  EXPECT_EQ(AppleShortcuts::parseList(*listed).size(), 2u);
  // The system's path has no tool on this desktop; a file that cannot run is no tool either.
  EXPECT_EQ(AppleShortcutRunner::list(root_ / "missing"), std::nullopt);
  // Takes away the execute bit, so the file is there but cannot be started.
  std::filesystem::permissions(tool_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(AppleShortcutRunner::list(tool_), std::nullopt);
  std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
  EXPECT_TRUE(lines().empty());
  ::setenv("FAIL_LIST", "1", 1);
  // The script now leaves with status 2 before printing anything, and that status has to appear in
  // the log line.
  EXPECT_EQ(AppleShortcutRunner::list(tool_), std::nullopt);
  EXPECT_EQ(lines(), std::vector<std::string>{"shortcuts list sluttede med status 2 (grund 1)"});
}

TEST_F(AppleShortcutRunnerTest, ClassifiesWhatTheShortcutWroteAndLeavesNoOutputFile) {
  struct Case {
    std::string identifier;
    Kind kind;
    std::int32_t status = 0;
  };
  // The limit passed below is 10 bytes: "ten" writes exactly 10 and is still text, "eleven" writes
  // 11 and is too large. "link" has readable text behind it but is refused for being a link.
  // "fail" writes text and ends with 3, so both the output and the status must come through.
  const std::vector<Case> cases{
      {"text", Kind::text},          {"none", Kind::nothing},  {"folder", Kind::several},
      {"link", Kind::unreadable},    {"ten", Kind::text},      {"eleven", Kind::tooLarge},
      {"rich", Kind::richText},      {"fail", Kind::text, 3},
  };
  for (const auto& c : cases) {
    auto ending = AppleShortcutRunner::run(c.identifier, tool_, root_ / "out", 10);
    ASSERT_TRUE(ending) << c.identifier;
    EXPECT_EQ(ending->output.kind, c.kind) << c.identifier;
    EXPECT_EQ(ending->status, c.status) << c.identifier;
    // Whatever the shortcut put at the output path, a folder included, must be gone after each
    // run. The one file allowed to stay is the target the "link" case made beside it, which is
    // still there during the later cases.
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "out")) {
      EXPECT_TRUE(entry.path().string().ends_with(".target")) << c.identifier << ": " << entry.path();
    }
  }
  EXPECT_EQ(AppleShortcutRunner::run("text", root_ / "missing", root_ / "out"), std::nullopt);
}

TEST_F(AppleShortcutRunnerTest, DeliversTextOrCopiesItAndLogsWhatItDrops) {
  platform::SimulatedPasteboard pasteboard{"shortcuts-deliver"};
  platform::SimulatedWorkspace workspace;
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  ClipboardLoan loan{pasteboard, loop_};
  TextInsertion insertion{workspace, input, permissions, loan, loop_, ::getpid()};
  desktop.setTrusted(true);
  // Secure input makes every insertion fail, which forces the path where text is copied instead.
  permissions.setSecureInput(true);

  // Clears the log first and drains the loop after, so the lines returned belong to this delivery
  // alone, including any written by work it posted.
  auto deliver = [&](AppleShortcuts::Output output, std::int32_t status = 0) {
    log_->clear();
    AppleShortcutRunner::deliver({ChildProcess::Ending::Reason::exit, status, std::move(output)},
                                 TextInsertion::Destination::frontmost(), insertion, pasteboard);
    loop_.drain();
    return lines();
  };
  // Under secure input the text is copied instead of typed.
  EXPECT_EQ(deliver({Kind::text, AppleShortcuts::Output::Text{"hej"}}),
            std::vector<std::string>{"genvejens tekst blev kopieret i stedet for sat ind: secureInput"});
  EXPECT_EQ(pasteboard.string(), "hej");
  // A shortcut that ended with status 3 has its text dropped. The pasteboard still holding "hej"
  // and not "nej" shows that it was not copied either.
  EXPECT_EQ(deliver({Kind::text, AppleShortcuts::Output::Text{"nej"}}, 3),
            std::vector<std::string>{"genvejen sluttede med status 3 (grund 1)"});
  EXPECT_EQ(pasteboard.string(), "hej");
  // A shortcut without output is an ordinary ending, so nothing is logged.
  EXPECT_TRUE(deliver(AppleShortcuts::Output::of(Kind::nothing)).empty());
  EXPECT_EQ(deliver(AppleShortcuts::Output::of(Kind::tooLarge)),
            std::vector<std::string>{"genvejens output var over loftet på 50 MB og blev ikke læst"});
  EXPECT_EQ(deliver(AppleShortcuts::Output::of(Kind::several)),
            std::vector<std::string>{"genvejen gav flere ting, og Kivo afleverer kun én"});
  EXPECT_EQ(deliver(AppleShortcuts::Output::of(Kind::richText)),
            std::vector<std::string>{"genvejens output var rich text, som Kivo ikke sætter ind"});
  EXPECT_EQ(deliver(AppleShortcuts::Output::of(Kind::unreadable)),
            std::vector<std::string>{"genvejens output var hverken et billede eller UTF-8"});
}

}  // namespace
}  // namespace kivo
