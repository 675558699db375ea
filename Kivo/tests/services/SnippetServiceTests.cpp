/*
 * Checks that typing a snippet's prefix and trigger leads to one request to delete what was typed
 * and insert the expanded text, and that clicks, shortcuts, caret keys, settings and refreshes
 * prevent it. Each test saves snippets in memory defaults, builds the service with make, posts key
 * events to the simulated tap center and then drains the main loop with settle, because a match is
 * only delivered there. The fixture's send records requests instead of inserting, except in the
 * last test, which goes through real text insertion on the simulated desktop.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Kivo/services/SnippetService.h"
#include "core/clipboard/Snippets.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using platform::InputEvent;
using platform::InputEventType::keyDown;
using Destination = TextInsertion::Destination;

constexpr std::uint64_t shiftFlag = 0x20000, commandFlag = 0x100000;

// One call of the service's send, kept whole so that a test can compare text, caret, deletions and
// destination in one go.
struct Sent {
  SnippetExpansion expansion;
  std::int64_t deleting;
  Destination destination;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// The service on a simulated tap center (events are handled on the service's own tap thread
// before post returns), with a send that records what it is asked to insert.
struct SnippetServiceTests : ::testing::Test {
  platform::ManualClock clock{platform::PlistDate{800000000}};
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<platform::MemoryLogSink> logs = std::make_shared<platform::MemoryLogSink>();
  platform::SimulatedEventTapCenter taps;
  // The name carries the running test's name, so tests do not share a pasteboard. Fixture members
  // are constructed while a test is current, so current_test_info is not null here.
  platform::SimulatedPasteboard pasteboard{"snippets-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  std::vector<Sent> sent;
  // What the recorder reports back to the service; empty means the insertion succeeded.
  std::optional<TextInsertion::Failure> failure;
  // Optional because the tests first write the defaults, then build the service, and sometimes
  // destroy it early.
  std::optional<SnippetService> service;

  const Snippet signature{"Signature", "sig", "Med venlig hilsen"};

  // The main queue and the log sink are global, so they are set before a service exists. Both
  // switches are turned on because expansion needs them both, and no prefix is saved: the tests
  // that type ";sig" rely on the default one.
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(logs);
    Snippets::setEnabled(true, *defaults);
    Snippets::setExpansionEnabled(true, *defaults);
    Snippets::save({signature}, *defaults);
  }
  // The service goes first, while the loop, taps and pasteboard it was given are still there. The
  // globals are then cleared before the fixture's loop is destroyed.
  void TearDown() override {
    service.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
  }
  // The completion runs inside the call, with the value failure has at that moment, so a test may
  // set failure after make. The closure holds this, so the service must not outlive the fixture.
  SnippetService::Send recorder() {
    return [this](const SnippetExpansion& expansion, std::int64_t deleting, const Destination& destination,
                  SnippetService::Completion done) {
      sent.push_back({expansion, deleting, destination});
      done(failure);
    };
  }
  // A second call destroys the previous service before building the next, which is why the tap
  // counts below never include an older one. Settings belong before this call, or need a refresh
  // after it.
  void make() { service.emplace(*defaults, taps, pasteboard, loop, clock, recorder()); }
  // Repeats until a pass runs nothing, since work that is drained may queue more.
  void settle() {
    while (loop.drain() > 0) {
    }
  }
  // Sends one event per byte, so the text must be ASCII. The key code is 0 for each character,
  // which means a match can only come from the event's characters.
  void type(std::string_view text, std::uint64_t flags = 0) {
    for (char c : text) {
      InputEvent event = InputEvent::key(0, true, flags);
      event.characters = std::string(1, c);
      taps.post(event);
      taps.post(InputEvent::key(0, false, flags));  // releases are not watched
    }
  }
  void press(std::uint16_t code, std::uint64_t flags = 0) { taps.post(InputEvent::key(code, true, flags)); }
  void click(std::uint32_t type = platform::InputEventType::leftMouseDown) { taps.post(InputEvent::mouse(type, {10, 10})); }
};

// Runs each case on a fresh service. The expected deletion covers the prefix as well as the
// trigger: ";sig" is 1 + 3 = 4 characters.
TEST_F(SnippetServiceTests, ATypedTriggerIsDeletedAndExpanded) {
  struct Case {
    const char* what;
    std::string prefix;
    std::vector<Snippet> snippets;
    std::function<void(SnippetServiceTests&)> typing;
    // Empty when nothing may be sent.
    std::optional<std::pair<std::string, std::int64_t>> expected;  // text, characters deleted
  };
  const Snippet hilsen{"Hilsen", "hi", "Hej!"};
  const Case cases[] = {
      {"prefix and trigger", ";", {signature}, [](auto& t) { t.type(";sig"); }, {{"Med venlig hilsen", 4}}},
      {"the longer of two triggers", "", {{"Short", "b", "kort"}, {"Long", "ab", "lang"}},
       [](auto& t) { t.type("ab"); }, {{"lang", 2}}},
      {"a mistake taken back", ";", {signature},
       [](auto& t) {
         // Key 51 takes back the x, leaving ";s", and "ig" completes ";sig". The deletion is
         // therefore 4, what stands in the text, and not the number of keys pressed.
         t.type(";sx");
         t.press(51);
         t.type("ig");
       },
       {{"Med venlig hilsen", 4}}},
      {"shift is typing", ";", {{"Caps", "Ab", "store"}}, [](auto& t) {
         // The shift flag on the A must neither reset the match nor be taken for a shortcut: ";Ab"
         // gives 3.
         t.type(";");
         t.type("A", shiftFlag);
         t.type("b");
       },
       {{"store", 3}}},
      {"a click in the middle", ";", {signature},
       [](auto& t) {
         t.type(";si");
         t.click();
         t.type("g");
       },
       std::nullopt},
      {"a right click in the middle", ";", {signature},
       [](auto& t) {
         t.type(";si");
         t.click(platform::InputEventType::rightMouseDown);
         t.type("g");
       },
       std::nullopt},
      {"a shortcut", ";", {signature},
       [](auto& t) {
         // The g arrives with the right character but with Command held, so it does not count as
         // typed text.
         t.type(";si");
         t.type("g", commandFlag);
       },
       std::nullopt},
      {"another prefix", "!!", {hilsen}, [](auto& t) { t.type(";hi!!hi"); }, {{"Hej!", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snippets::setPrefix(c.prefix, *defaults);
    Snippets::save(c.snippets, *defaults);
    make();
    sent.clear();
    c.typing(*this);
    settle();
    if (!c.expected) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // An assertion, because sent[0] is read next; a failure here ends the whole test, including
    // the remaining cases.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].expansion.text, c.expected->first);
    EXPECT_EQ(sent[0].deleting, c.expected->second);
    EXPECT_EQ(sent[0].destination, Destination::frontmost());
  }
}

// Each key is pressed between ";si" and "g". Had the service kept the typed characters, the g
// would complete ";sig" at a place where the text no longer stands together.
TEST_F(SnippetServiceTests, KeysThatMoveTheCaretForgetTheTrigger) {
  make();
  for (std::uint16_t code : {36, 48, 53, 76, 115, 116, 117, 119, 121, 123, 124, 125, 126}) {
    SCOPED_TRACE(code);
    type(";si");
    press(code);
    type("g");
    settle();
    EXPECT_TRUE(sent.empty());
  }
  // The same service still expands, so the silence above came from the keys and not from a dead
  // watch.
  type(";sig");
  settle();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SnippetServiceTests, TheWatchRunsOnlyWhileSomethingCanExpand) {
  struct Case {
    const char* what;
    bool enabled, expansion;
    std::vector<Snippet> snippets;
    bool watches;
  };
  // A snippet counts only if it has both a trigger and a text; with either one empty there is
  // nothing to watch for.
  const Case cases[] = {
      {"all on", true, true, {signature}, true},
      {"expansion off", true, false, {signature}, false},
      {"snippets off", false, true, {signature}, false},
      {"no trigger", true, true, {{"Signature", "", "Med venlig hilsen"}}, false},
      {"no text", true, true, {{"Signature", "sig", ""}}, false},
      {"no snippets", true, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snippets::setEnabled(c.enabled, *defaults);
    Snippets::setExpansionEnabled(c.expansion, *defaults);
    Snippets::save(c.snippets, *defaults);
    make();
    // Asks both sides: the service holds a tap, and the tap center has exactly that one alive.
    EXPECT_EQ(service->tap() != nullptr, c.watches);
    EXPECT_EQ(taps.liveTapCount(), c.watches ? 1u : 0u);
  }
  // Switching off stops the watch; switching on again starts it.
  Snippets::save({signature}, *defaults);
  make();
  Snippets::setExpansionEnabled(false, *defaults);
  service->refresh();
  EXPECT_FALSE(service->tap());
  EXPECT_EQ(taps.liveTapCount(), 0u);
  Snippets::setExpansionEnabled(true, *defaults);
  service->refresh();
  EXPECT_TRUE(service->tap());
}

TEST_F(SnippetServiceTests, ARefreshForgetsWhatWasTyped) {
  make();
  type(";si");
  service->refresh();
  type("g");
  settle();
  EXPECT_TRUE(sent.empty());
  // The refresh must not leave a second tap beside the first, or each key would be seen twice.
  EXPECT_EQ(taps.liveTapCount(), 1u);
  type(";sig");
  settle();
  EXPECT_EQ(sent.size(), 1u);
}

// A refusal leaves the service usable without a tap and writes one line; the next refresh succeeds
// once the refusal is lifted.
TEST_F(SnippetServiceTests, ARefusedWatchIsLoggedAndTriedAgainAtTheNextRefresh) {
  taps.setRefused(true);
  make();
  EXPECT_FALSE(service->tap());
  EXPECT_EQ(logs->messages("snippets"),
            std::vector<std::string>{"tastaturvagten blev nægtet: mangler formentlig Accessibility"});
  taps.setRefused(false);
  service->refresh();
  EXPECT_TRUE(service->tap());
}

TEST_F(SnippetServiceTests, PlaceholdersAreFilledFromTheClipboardAndTheCaretIsPlaced) {
  pasteboard.copyFromOtherApp({platform::PasteboardItem{{{"public.utf8-plain-text", {'K', 'i', 'v', 'o'}}}}});
  Snippets::save({{"Tak", "tak", "Tak, {clipboard}{cursor}!"}}, *defaults);
  make();
  type(";tak");
  settle();
  ASSERT_EQ(sent.size(), 1u);
  // The clipboard's "Kivo" replaces its placeholder and the cursor mark disappears. The 1 is the
  // single character after that mark, the "!", which the caret has to move back over.
  EXPECT_EQ(sent[0].expansion, (SnippetExpansion{"Tak, Kivo!", 1}));
}

TEST_F(SnippetServiceTests, ARowFromTheLauncherGoesToThePreviousAppAndFailuresAreLogged) {
  make();
  failure = TextInsertion::Failure::secureInput;
  // Nothing was typed for a row chosen this way, so the number of characters to delete is 0.
  service->expand("Hej", 0, Destination::previousApp());
  settle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Sent{{"Hej", 0}, 0, Destination::previousApp()}));
  EXPECT_EQ(logs->messages("snippets"), std::vector<std::string>{"indsætning til previousApp fejlede: secureInput"});
}

TEST_F(SnippetServiceTests, AMatchThatOutlivesTheServiceDoesNothing) {
  make();
  type(";sig");
  // The match is already made but still waits on the main loop. Draining before this line would
  // deliver it and the test would prove nothing.
  service.reset();
  settle();
  EXPECT_TRUE(sent.empty());
}

// The whole way through text insertion on the simulation: four Delete presses take back the
// prefix and the trigger, then the paste.
TEST_F(SnippetServiceTests, TheTriggerIsTakenBackBeforeThePaste) {
  platform::SimulatedWorkspace workspace;
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  desktop.setTrusted(true);
  ClipboardLoan loan{pasteboard, loop};
  TextInsertion insertion{workspace, input, permissions, loan, loop, ::getpid()};
  // Replaces the recorder with the real insertion. That object is local to this test, so the
  // service must be gone before the test returns.
  service.emplace(*defaults, taps, pasteboard, loop, clock, SnippetService::inserting(insertion));
  type(";sig");
  settle();
  const std::vector<std::pair<std::uint16_t, std::uint64_t>> keys{
      {51, 0}, {51, 0}, {51, 0}, {51, 0}, {9, commandFlag}};
  EXPECT_EQ(input.keyDowns(), keys);
  // The clock has not moved since the paste, so the lent text is still on the pasteboard.
  EXPECT_EQ(pasteboard.string(), "Med venlig hilsen");
  // Ends the service, then lets the loan's delayed restore run while the loan and the insertion
  // still exist.
  service.reset();
  clock.advance(std::chrono::seconds(1));
  settle();
}

}  // namespace
}  // namespace kivo
