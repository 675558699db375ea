/*
 * Checks how a selection is classified as text, one file, several files or nothing, how web
 * addresses are recognised, which panel rows come out, and how the copy fallback borrows the
 * clipboard. The first three tests pass plain values to static functions. The last drives
 * InstantSend::copy with FakePasteboard, whose clock moves only when the sleep callback runs, so
 * timeouts are exact and take no real time. The fake logs its calls in order, changeCount apart,
 * and the assertions compare that log as well as the outcome.
 */
#include "core/clipboard/InstantSend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kivo::InstantSend;
using namespace std::chrono_literals;

TEST(InstantSend, SelectionPrefersKeptFilesThenCleanText) {
  // The predicate decides which paths are kept, so no real files are needed: "all" keeps every
  // path and "none" drops every one.
  auto all = [](const std::string&) { return true; };
  auto none = [](const std::string&) { return false; };
  // The trailing slash goes before duplicates are merged, so two spellings of one folder give a
  // single File, not Files. The text "x" loses to the kept path.
  EXPECT_EQ(InstantSend::selection("x", {"/a/Docs/", "/a/Docs"}, all), InstantSend::Selection{InstantSend::File{"/a/Docs"}});
  EXPECT_EQ(InstantSend::selection(std::nullopt, {"/x", "/y/", "/z"}, all),
            (InstantSend::Selection{InstantSend::Files{{"/x", "/y", "/z"}}}));
  // With its only path dropped, the selection falls back to the text, trimmed at both ends.
  EXPECT_EQ(InstantSend::selection(" hi ", {"/x"}, none), InstantSend::Selection{InstantSend::Text{"hi"}});
  EXPECT_EQ(InstantSend::selection(" \n\t ", {}, all), InstantSend::Selection{InstantSend::Nothing{}});
  // The root is the exception to slash removal, since stripping it would leave an empty path.
  EXPECT_EQ(InstantSend::selection(std::nullopt, {"/"}, all), InstantSend::Selection{InstantSend::File{"/"}});
  // The input has 1501 characters and the result 1000, which pins the length limit.
  EXPECT_EQ(InstantSend::cleanText(std::string(1500, 'a') + " "), std::string(1000, 'a'));
  // The pair \r\n counts as one break and yields one space, not two. U+2028, the Unicode line
  // separator, is a break as well.
  EXPECT_EQ(InstantSend::cleanText("a\r\nb\u2028c"), "a b c");
  EXPECT_EQ(InstantSend::cleanText("é😀\nx"), "é😀 x");
}

TEST(InstantSend, OnlyAWholeWebAddressLandsWithATarget) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/a?b=1", true}, {"  http://example.com  ", true}, {"example.com/path", true},
      {"HTTPS://Example.com", true},       {"example.com and more", false},   {"someone@example.com", false},
      {"mailto:someone@example.com", false}, {"file:///etc/passwd", false},  {"ftp://example.com", false},
      {"hello", false},                    {"", false},
      // A host is a name under a top-level domain the public-suffix list holds: numbers,
      // versions and file names are dotted words, not web addresses.
      {"3.14", false},                     {"v1.2.3", false},                 {"report.pdf", false},
      {"192.168.1.1", false},              {"co.uk", false},                  {"example.com", true},
      {"www.dr.dk", true},                 {"sub.example.co.uk", true},       {"Example.COM:8080/x", true},
  };
  for (const auto& [text, found] : cases) EXPECT_EQ(InstantSend::detectAddress(text).has_value(), found) << text;
  InstantSend::Landing landing(InstantSend::Text{"https://example.com"}, "https://example.com");
  ASSERT_TRUE(landing.address);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // tolerates a normalised URL with something appended, such as a final slash.
  EXPECT_EQ(landing.address->url.rfind("https://example.com", 0), 0u);
  // A file selection gets no address even when the second argument is a valid one.
  EXPECT_EQ(InstantSend::Landing(InstantSend::File{"/x"}, "https://example.com").address, std::nullopt);
  EXPECT_FALSE(InstantSend::isFinder(std::nullopt));
  EXPECT_TRUE(InstantSend::isFinder("com.apple.finder"));
  // The fallback needs both conditions: nothing was selected and the flag is true.
  EXPECT_TRUE(InstantSend::wantsCopyFallback(InstantSend::Nothing{}, true));
  EXPECT_FALSE(InstantSend::wantsCopyFallback(InstantSend::Nothing{}, false));
  EXPECT_FALSE(InstantSend::wantsCopyFallback(InstantSend::Text{"x"}, true));
}

TEST(InstantSend, PanelRowsAndSelectionRows) {
  auto reading = InstantSend::panelRows(InstantSend::Reading{"/opt/App"}, "/icon");
  EXPECT_EQ(reading.at(0).entry.name, "Reading Selection…");
  EXPECT_TRUE(reading[0].entry.opens.isNotice());
  // The bool says whether the copy fallback is on. When false, the row explains this in its
  // subtitle and leads to the setting; when true, as checked below, there is no subtitle.
  auto off = InstantSend::panelRows(InstantSend::NothingFound{"/opt/App", false}, "/icon").at(0);
  EXPECT_EQ(off.entry.name, "Nothing Selected");
  EXPECT_EQ(off.subtitle, kivo::Subtitle::label("Copy fallback is off"));
  EXPECT_EQ(off.entry.opens, kivo::Opening::settings(kivo::SettingsDestination::instantSend));
  EXPECT_EQ(InstantSend::panelRows(InstantSend::NothingFound{"/opt/App", true}, "/icon").at(0).subtitle, std::nullopt);
  // NeedsAccess carries no path of its own, so the row takes the icon path given as the second
  // argument.
  auto access = InstantSend::panelRows(InstantSend::NeedsAccess{}, "/icon").at(0);
  EXPECT_EQ(access.entry.path, "/icon");
  EXPECT_EQ(access.entry.opens, kivo::Opening::settings(kivo::SettingsDestination::features));

  auto file = InstantSend::row(InstantSend::File{"/srv/a/notes.txt"});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->entry.name, "notes.txt");
  EXPECT_EQ(file->subtitle, kivo::Subtitle::path("/srv/a"));
  auto files = InstantSend::row(InstantSend::Files{{"/a", "/b"}});
  ASSERT_TRUE(files);
  EXPECT_EQ(files->entry.name, "2 Files");
  EXPECT_EQ(files->entry.opens, kivo::Opening(kivo::Opening::Files{{"/a", "/b"}}));
  // An empty Files and a Text both yield no row, so callers must handle nullopt.
  EXPECT_EQ(InstantSend::row(InstantSend::Files{}), std::nullopt);
  EXPECT_EQ(InstantSend::row(InstantSend::Text{"x"}), std::nullopt);
}

// A pasteboard on a manual clock: the front app copies `copiesAfter` after Copy is pressed.
struct FakePasteboard {
  using Snapshot = std::string;
  std::chrono::steady_clock::duration clock{};
  // Left unset, the front app never copies and the change count never moves.
  std::optional<std::chrono::steady_clock::duration> copiesAfter;
  std::optional<std::chrono::steady_clock::duration> pressedAt;
  bool canSnapshot = true;
  bool canPress = true;
  std::vector<std::string> calls;

  // The count goes from 1 to 2 once the delay has passed since the press. With copiesAfter at
  // 100ms and a press at 0, a clock of 99ms gives 1 and 100ms gives 2.
  int changeCount() const { return pressedAt && copiesAfter && clock - *pressedAt >= *copiesAfter ? 2 : 1; }
  std::optional<Snapshot> snapshot() {
    calls.push_back("snapshot");
    return canSnapshot ? std::optional<Snapshot>("saved") : std::nullopt;
  }
  void beforeCopy() { calls.push_back("before"); }
  bool pressCopy() {
    calls.push_back("press");
    // The time is recorded even when the press is refused; the return value alone reports the
    // refusal.
    pressedAt = clock;
    return canPress;
  }
  std::pair<std::optional<std::string>, std::vector<std::string>> readCopied() {
    calls.push_back("read");
    return {"copied text", {}};
  }
  void restore(Snapshot snapshot) { calls.push_back("restore " + snapshot); }
  void afterCopy() { calls.push_back("after"); }
};

TEST(InstantSend, CopyFallbackRestoresTheClipboardAndGivesUpInTime) {
  auto run = [](FakePasteboard& board, int& slowCalls) {
    // The callbacks are, in order, the current time, the sleep, which just advances the fake
    // clock, and the notice that copying is slow.
    return InstantSend::copy(
        board, [&] { return board.clock; }, [&](std::chrono::steady_clock::duration d) { board.clock += d; },
        [&] { ++slowCalls; });
  };
  int slow = 0;
  FakePasteboard quick;
  quick.copiesAfter = 100ms;
  EXPECT_EQ(run(quick, slow), (InstantSend::CopyOutcome{InstantSend::Copied{"copied text", {}}}));
  // The copied text must be read before the restore, which would otherwise overwrite it, and
  // "after" closes what "before" opened.
  EXPECT_EQ(quick.calls, (std::vector<std::string>{"snapshot", "before", "press", "read", "restore saved", "after"}));
  EXPECT_EQ(slow, 0);

  FakePasteboard late;
  late.copiesAfter = 400ms;
  // A copy arriving at 400ms comes too late to be delivered, but it has replaced the user's
  // clipboard, so the saved contents must still be put back.
  EXPECT_EQ(run(late, slow), InstantSend::CopyOutcome{InstantSend::RestoredLate{}});
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(late.calls.back(), "after");
  EXPECT_EQ(late.calls[late.calls.size() - 2], "restore saved");

  slow = 0;
  FakePasteboard never;
  EXPECT_EQ(run(never, slow), InstantSend::CopyOutcome{InstantSend::TimedOut{}});
  EXPECT_EQ(slow, 1);
  // The wait lasts at least one second and overshoots by less than 20ms, which also bounds the
  // polling step near the end.
  EXPECT_GE(never.clock, 1000ms);
  EXPECT_LT(never.clock, 1020ms);
  // The clipboard never changed, so there is nothing to put back.
  EXPECT_EQ(std::count(never.calls.begin(), never.calls.end(), "restore saved"), 0);

  FakePasteboard noSnapshot;
  noSnapshot.canSnapshot = false;
  EXPECT_EQ(run(noSnapshot, slow), InstantSend::CopyOutcome{InstantSend::NotSent{}});
  // Without a snapshot the old contents could not be restored, so Copy is not pressed at all.
  EXPECT_EQ(noSnapshot.calls, std::vector<std::string>{"snapshot"});
  FakePasteboard refused;
  refused.canPress = false;
  EXPECT_EQ(run(refused, slow), InstantSend::CopyOutcome{InstantSend::NotSent{}});
  // A refused press still runs "after" to balance "before", but neither reads nor restores.
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"snapshot", "before", "press", "after"}));
}

}  // namespace
