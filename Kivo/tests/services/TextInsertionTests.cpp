/*
 * Checks that text insertion lends the text to the pasteboard, posts the delete, paste and caret
 * keys, and puts the earlier contents back after 250 ms. It also covers overlapping loans, copies
 * made meanwhile, refusals, and bringing the destination app to the front. Time stands still until
 * a test calls advance, which moves the clock and then runs what has come due, so delays are
 * checked to the millisecond. The fixture's insert returns after one drain, usually before the
 * insertion has reported, while prepare keeps advancing until there is a result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Kivo/services/ClipboardOwnWrites.h"
#include "Kivo/services/TextInsertion.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using platform::PasteboardItem;
using Keys = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

// Copies the bytes as they are; "ét" becomes three, as é takes two in UTF-8.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Text insertion on the simulation, on a main queue of the test's own that runs on a manual clock.
struct TextInsertionTests : ::testing::Test {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  // ClipboardOwnWrites is shared by the whole process and is asked by pasteboard name, so a name
  // per test keeps one test's writes out of another's checks.
  platform::SimulatedPasteboard pasteboard{"insertion-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  platform::SimulatedWorkspace workspace;
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  std::shared_ptr<platform::MemoryLogSink> logs = std::make_shared<platform::MemoryLogSink>();
  ClipboardLoan loan{pasteboard, loop};
  // Takes the loan and the simulations declared above by name, so it has to come after them. The
  // process id tells it which app is its own.
  TextInsertion insertion{workspace, input, permissions, loan, loop, ::getpid()};

  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(logs);
    desktop.setTrusted(true);
    // Two flavours, so that a restore which only brought back the plain text would be noticed.
    pasteboard.copyFromOtherApp({PasteboardItem{{{"public.utf8-plain-text", bytes("users")}, {"public.html", bytes("<i>users</i>")}}}});
  }
  void TearDown() override {
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    loop.drain();
  }
  // The outer optional is empty while nothing has been reported; the inner one is empty on success
  // and otherwise holds the failure.
  std::optional<std::optional<TextInsertion::Failure>> insert(std::string text, int left, int deleting,
                                                              TextInsertion::Destination destination) {
    // Shared with the callback, because a successful insertion reports 250 ms later, when this
    // function has long returned. The caller gets a copy of the state after the first drain.
    auto result = std::make_shared<std::optional<std::optional<TextInsertion::Failure>>>();
    insertion.insert(std::move(text), left, deleting, destination, [result](auto failure) { *result = failure; });
    loop.drain();
    return *result;
  }
  // Runs an insertion until it reports; the result and the time it took.
  std::pair<std::optional<TextInsertion::Failure>, std::chrono::milliseconds> prepare(TextInsertion::Destination destination) {
    std::optional<std::optional<TextInsertion::Failure>> result;
    insertion.prepareDestination(destination, [&](auto failure) { result = failure; });
    std::chrono::milliseconds waited{0};
    // Drains before any time passes, so a destination that is ready at once gives a wait of 0.
    loop.drain();
    // Two seconds of simulated time is the limit. Without a report by then, value() below throws
    // and the test fails.
    while (!result && waited < std::chrono::seconds(2)) {
      advance(std::chrono::milliseconds(25));
      waited += std::chrono::milliseconds(25);
    }
    return {result.value(), waited};
  }
};

// The three deletions come before the paste and the two caret moves after it: moving the caret
// first would put the text in the wrong place. Negative counts press nothing, so the last case
// gives the same keys as the first.
TEST_F(TextInsertionTests, KeysFollowTheLoanAndTheContentsComeBackAfterAQuarterSecond) {
  struct Case {
    int deleting, left;
    Keys keys;
  };
  const Case cases[] = {
      {0, 0, {{9, 0x100000}}},
      {3, 2, {{51, 0}, {51, 0}, {51, 0}, {9, 0x100000}, {123, 0x800000}, {123, 0x800000}}},
      {-1, -4, {{9, 0x100000}}},
  };
  const auto before = pasteboard.items();
  for (const auto& c : cases) {
    // The simulation collects keys across rounds, so each case starts from an empty list.
    input.clear();
    std::optional<std::optional<TextInsertion::Failure>> result;
    insertion.insert("ét", c.left, c.deleting, TextInsertion::Destination::frontmost(), [&](auto f) { result = f; });
    loop.drain();
    EXPECT_EQ(input.keyDowns(), c.keys);
    auto lent = pasteboard.items();
    // The loan replaces the whole contents with one item; the user's HTML must not be pasted in
    // place of the lent text.
    ASSERT_EQ(lent.size(), 1u);
    EXPECT_EQ(lent[0].flavours[0], (platform::PasteboardFlavour{"public.utf8-plain-text", bytes("ét")}));
    // These two marks accompany the text, telling clipboard tools that it is temporary and not to
    // be shown.
    EXPECT_TRUE(lent[0].find("org.nspasteboard.TransientType"));
    EXPECT_TRUE(lent[0].find("org.nspasteboard.ConcealedType"));
    // At 249 ms nothing is reported. The last millisecond brings both the restore and the success,
    // so the completion also means that the pasteboard is back.
    advance(std::chrono::milliseconds(249));
    EXPECT_FALSE(result);
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(pasteboard.items(), before);
    // The restore is ours: the watcher must not take it for a copy.
    EXPECT_EQ(ClipboardOwnWrites::shared().withState([&](auto& state) {
                return state.check(pasteboard.name(), pasteboard.changeCount());
              }),
              ClipboardOwnWrites::Check::own);
  }
}

// The first loan starts at 0 ms and the second at 100 ms, so their restores fall due at 250 and
// 350 ms. Only the later one acts, and it brings back the user's contents and not "one", which the
// second loan found on the pasteboard.
TEST_F(TextInsertionTests, OverlappingLoansRestoreTheFirstSnapshotOnce) {
  const auto before = pasteboard.items();
  (void)insert("one", 0, 0, TextInsertion::Destination::frontmost());
  advance(std::chrono::milliseconds(100));
  (void)insert("two", 0, 0, TextInsertion::Destination::frontmost());
  advance(std::chrono::milliseconds(150));  // the first restore: not the latest loan, nothing
  EXPECT_EQ(pasteboard.string(), "two");
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(pasteboard.items(), before);
}

TEST_F(TextInsertionTests, ACopyDuringTheLoanStaysAndAnEmptyPasteboardStaysEmpty) {
  (void)insert("lent", 0, 0, TextInsertion::Destination::frontmost());
  advance(std::chrono::milliseconds(100));
  pasteboard.copyFromOtherApp({PasteboardItem{{{"public.utf8-plain-text", bytes("new copy")}}}});
  // This is 300 ms after the loan, past its restore time. The pasteboard has changed since the
  // loan, so the restore leaves the new copy alone.
  advance(std::chrono::milliseconds(200));
  EXPECT_EQ(pasteboard.string(), "new copy");

  // With nothing to give back, the restore has to clear the lent text, and that clearing is also
  // registered as an own write.
  pasteboard.copyFromOtherApp({});
  (void)insert("lent", 0, 0, TextInsertion::Destination::frontmost());
  advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(pasteboard.items().empty());
  EXPECT_EQ(ClipboardOwnWrites::shared().withState([&](auto& state) {
              return state.check(pasteboard.name(), pasteboard.changeCount());
            }),
            ClipboardOwnWrites::Check::own);
}

TEST_F(TextInsertionTests, RefusalsWriteNothingAndSayWhy) {
  const auto before = pasteboard.items();
  permissions.setSecureInput(true);
  // Equal only if the insertion has already reported and reported this failure: a refusal does not
  // wait for the restore delay.
  EXPECT_EQ(insert("x", 0, 0, TextInsertion::Destination::frontmost()), TextInsertion::Failure::secureInput);
  EXPECT_EQ(pasteboard.items(), before);
  EXPECT_TRUE(input.keyDowns().empty());
  EXPECT_EQ(logs->messages("insert"), (std::vector<std::string>{"indsætning droppet: secure input"}));
}

TEST_F(TextInsertionTests, TypingNeedsNoAccessibilityBus) {
  // Keys are posted through XTest, which asks for no permission: without the bus it still types.
  desktop.setTrusted(false);
  auto result = insert("x", 0, 0, TextInsertion::Destination::frontmost());
  // Still true when nothing has been reported, which is normal here since the clock has not moved;
  // only an actual failure counts.
  EXPECT_FALSE(result && *result) << "no refusal";
  EXPECT_FALSE(input.keyDowns().empty()) << "the paste key was posted";
}

TEST_F(TextInsertionTests, DestinationsAreResolvedAndAwaited) {
  auto editor = workspace.launch({.processIdentifier = 4101, .bundleIdentifier = "org.example.editor"});
  auto stubborn = workspace.launch({.processIdentifier = 4102, .bundleIdentifier = "org.example.stubborn"});
  // Carries the process id given to the insertion, so this is the app it treats as its own.
  auto own = workspace.launch({.processIdentifier = ::getpid(), .bundleIdentifier = "dk.brenvald.kivo"});
  workspace.setFrontmost(4102);

  // Nothing remembered: success at once, into whatever is in front.
  auto [nothing, nothingWaited] = prepare(TextInsertion::Destination::previousApp());
  EXPECT_EQ(nothing, std::nullopt);
  EXPECT_EQ(nothingWaited.count(), 0);

  // Remembering while Kivo is in front keeps the app remembered before.
  workspace.setFrontmost(4101);
  insertion.rememberFrontmostApp();
  // Now the own app is in front, as when its window is open. Remembering it would send the text
  // back to Kivo and lose the editor.
  workspace.setFrontmost(::getpid());
  insertion.rememberFrontmostApp();
  EXPECT_EQ(insertion.previousApp(), editor);

  // Activated and in front at once: no wait.
  auto [activated, activatedWaited] = prepare(TextInsertion::Destination::previousApp());
  EXPECT_EQ(activated, std::nullopt);
  EXPECT_EQ(activatedWaited.count(), 0);
  EXPECT_EQ(workspace.frontmostApplication(), editor);

  // An app that never comes forward: given up after 40 sleeps of 25 ms, one log line.
  workspace.refuseActivation(4102);
  auto [refused, refusedWaited] = prepare(TextInsertion::Destination::app(stubborn));
  EXPECT_EQ(refused, TextInsertion::Failure::noTarget);
  EXPECT_EQ(refusedWaited, std::chrono::milliseconds(1000));
  EXPECT_EQ(logs->messages("insert"), (std::vector<std::string>{"appen blev ikke forrest i tide"}));

  // One that comes forward a little later.
  std::optional<bool> front;
  // Calls the wait directly, without an activation, so the test decides when the app comes
  // forward. The check after the next 25 ms finds it and reports true.
  insertion.waitUntilFrontmost(stubborn, [&](bool ok) { front = ok; });
  advance(std::chrono::milliseconds(100));
  workspace.setFrontmost(4102);
  advance(std::chrono::milliseconds(25));
  EXPECT_EQ(front, true);

  // An app that quit while still referenced.
  workspace.endProcess(4101);
  // The test still holds the editor's handle, but its process has ended. That is reported at once,
  // without the one-second wait.
  auto [gone, goneWaited] = prepare(TextInsertion::Destination::app(editor));
  EXPECT_EQ(gone, TextInsertion::Failure::noTarget);
  EXPECT_EQ(goneWaited.count(), 0);
  (void)own;
}

}  // namespace
}  // namespace kivo
