#include "Kivo/windows/WindowSwitcherReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedWindowServer.h"
#include "platform/system/SystemPlatform.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using platform::SimulatedWindow;

// One display with Spaces 11 (current), 12 and the full-screen 13; the app 41 under test and a
// stranger, 42.
class WindowSwitcherReaderTests : public ::testing::Test {
 protected:
  // An accessibility read of an earlier test may still be finishing on its background thread,
  // or still be waiting for a thread of the shared pool on a busy machine: the simulated
  // platform it reads must outlive it, so this waits for it to end rather than for a fixed time.
  static void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WindowSwitcherReader::accessibilityReadsInFlight() > 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(WindowSwitcherReader::accessibilityReadsInFlight(), 0u) << "a read never ended";
  }
  void SetUp() override {
    settle();
    platform::SimulatedDisplay display;
    display.description = {1, "UUID-1", platform::Rect{0, 0, 1440, 900}, platform::Rect{0, 25, 1440, 875}, true, 60};
    display.spaces = {{11, 0}, {12, 0}, {13, 4}};
    display.currentSpace = 11;
    desktop.removeDisplays();
    desktop.addDisplay(display);
    platform::SystemPlatform::install<platform::WindowServer>(std::make_unique<platform::SimulatedWindowServer>(desktop));
    platform::SystemPlatform::install<platform::AppAccessibility>(
        std::make_unique<platform::SimulatedAccessibility>(desktop));
    platform::setMainQueue(&loop);
    platform::setLogSink(logs);
  }
  void TearDown() override {
    settle();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
    platform::SystemPlatform::stop();
  }

  platform::WindowID add(SimulatedWindow window) {
    if (window.pid == 0) window.pid = 41;
    return desktop.addWindow(window);
  }
  std::vector<std::uint32_t> ids(const WindowSwitcherReader::Result& result) {
    std::vector<std::uint32_t> out;
    for (const auto& w : result.windows) out.push_back(w.id);
    return out;
  }
  std::vector<std::string> landingLines() {
    loop.drain();
    std::vector<std::string> lines;
    for (const auto& entry : logs->entries()) {
      if (entry.message.starts_with("Vinduet hentet")) lines.push_back(entry.message);
    }
    return lines;
  }

  platform::SimulatedDesktop desktop;
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::shared_ptr<platform::MemoryLogSink> logs = std::make_shared<platform::MemoryLogSink>();
};

TEST_F(WindowSwitcherReaderTests, ReadsListsAndLabelsTheAppsWindowsFrontToBack) {
  auto back = add({.bounds = {0, 0, 600, 300}, .title = "Back", .spaces = {11}});
  auto dialog = add({.bounds = {0, 0, 200, 100}, .title = "Save", .spaces = {11}, .subrole = "AXDialog"});
  auto elsewhere = add({.bounds = {0, 0, 400, 400}, .title = "Other desktop", .spaces = {12}});
  auto minimized = add({.bounds = {0, 0, 300, 300}, .title = "Tucked", .minimized = true, .spaces = {12}});
  auto untitled = add({.bounds = {0, 0, 300, 300}, .title = "", .spaces = {11}});
  add({.pid = 42, .bounds = {0, 0, 100, 100}, .title = "Stranger", .spaces = {11}});
  auto panel = add({.layer = platform::WindowLayer::floating, .bounds = {0, 0, 50, 50}, .title = "Palette", .spaces = {11}});
  auto front = add({.bounds = {0, 0, 800, 400}, .title = "Front", .spaces = {11}});

  auto result = WindowSwitcherReader::read(41);
  EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{front, minimized, elsewhere, back}));
  EXPECT_TRUE(result.skipFront);
  EXPECT_FALSE(result.accessibilityLate);
  EXPECT_EQ(result.places, (std::map<std::uint32_t, std::string>{{minimized, "Desktop 2 · Minimized"},
                                                                  {elsewhere, "Desktop 2"}}));
  // Sizes cover every ordinary window of the app, listed or not, and nothing else.
  EXPECT_EQ(result.sizes.size(), 6u);
  EXPECT_EQ(result.sizes.at(untitled), (platform::Size{300, 300}));
  EXPECT_EQ(result.sizes.at(dialog), (platform::Size{200, 100}));
  EXPECT_FALSE(result.sizes.contains(panel));
}

TEST_F(WindowSwitcherReaderTests, WindowsElsewhereNeedNoFactsAndAnUnresponsiveAppIsReadByOrder) {
  auto a = add({.title = "A", .spaces = {12}});
  auto b = add({.title = "B", .spaces = {12}});
  desktop.setUnresponsive(41, true);
  auto result = WindowSwitcherReader::read(41);
  EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{b, a}));
  EXPECT_FALSE(result.accessibilityLate);
  EXPECT_FALSE(result.skipFront);

  // A window on the visible Space needs the facts; without them it is listed by its order.
  auto here = add({.title = "Here", .spaces = {11}});
  add({.title = "Hidden", .spaces = {11}, .orderedIn = false});
  result = WindowSwitcherReader::read(41);
  EXPECT_TRUE(result.accessibilityLate);
  EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{here, b, a}));
}

TEST_F(WindowSwitcherReaderTests, ProcessesOfOneProgramAreReadTogether) {
  auto first = add({.pid = 41, .title = "xterm 1", .spaces = {11}});
  auto second = add({.pid = 43, .title = "xterm 2", .spaces = {11}});
  add({.pid = 42, .title = "xlogo", .spaces = {11}});
  auto result = WindowSwitcherReader::read(std::vector<std::int32_t>{41, 43});
  EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{second, first}));
  EXPECT_EQ(result.windows[0].pid, 43);
}

// An app whose accessibility hangs until the test lets it answer: its window list waits at a gate.
class HangingAccessibility final : public platform::AppAccessibility {
 public:
  HangingAccessibility(platform::SimulatedDesktop& desktop, std::shared_future<void> gate)
      : inner_(desktop), gate_(std::move(gate)) {}
  std::atomic<int> windowLists{0};

  bool isProcessTrusted(bool prompt) override { return inner_.isProcessTrusted(prompt); }
  platform::AppElement systemWide() override { return inner_.systemWide(); }
  platform::AppElement application(pid_t pid) override { return inner_.application(pid); }
  std::expected<platform::AXValue, platform::AXError> copyAttributeValue(const platform::AppElement& element,
                                                                         std::string_view attribute) override {
    if (attribute == platform::AXName::windows) {
      ++windowLists;
      gate_.wait();
    }
    return inner_.copyAttributeValue(element, attribute);
  }
  std::expected<std::vector<platform::AXValue>, platform::AXError> copyAttributeValues(
      const platform::AppElement& element, const std::vector<std::string>& attributes, bool stopOnError) override {
    return inner_.copyAttributeValues(element, attributes, stopOnError);
  }
  std::expected<platform::AXValue, platform::AXError> copyParameterizedAttributeValue(
      const platform::AppElement& element, std::string_view attribute, const platform::AXValue& parameter) override {
    return inner_.copyParameterizedAttributeValue(element, attribute, parameter);
  }
  platform::AXError setAttributeValue(const platform::AppElement& element, std::string_view attribute,
                                      const platform::AXValue& value) override {
    return inner_.setAttributeValue(element, attribute, value);
  }
  platform::AXError performAction(const platform::AppElement& element, std::string_view action) override {
    return inner_.performAction(element, action);
  }
  platform::AXError setMessagingTimeout(const platform::AppElement& element, float seconds) override {
    return inner_.setMessagingTimeout(element, seconds);
  }
  std::expected<platform::AppElement, platform::AXError> elementAtPosition(const platform::AppElement& application,
                                                                          float x, float y) override {
    return inner_.elementAtPosition(application, x, y);
  }
  std::expected<pid_t, platform::AXError> processIdentifier(const platform::AppElement& element) override {
    return inner_.processIdentifier(element);
  }
  std::expected<std::uint32_t, platform::AXError> windowID(const platform::AppElement& element) override {
    return inner_.windowID(element);
  }

 private:
  platform::SimulatedAccessibility inner_;
  std::shared_future<void> gate_;
};

TEST_F(WindowSwitcherReaderTests, AHungAccessibilityReadIsNotStartedTwiceAndItsLateAnswerServesTheNextRead) {
  std::promise<void> gate;
  auto& hanging = platform::SystemPlatform::install<platform::AppAccessibility>(
      std::make_unique<HangingAccessibility>(desktop, gate.get_future().share()));
  auto here = add({.title = "Here", .spaces = {11}});

  auto first = WindowSwitcherReader::read(41);  // waits out the deadline
  EXPECT_TRUE(first.accessibilityLate);
  EXPECT_EQ(ids(first), std::vector<std::uint32_t>{here}) << "listed by its ordered-in state meanwhile";
  // The hung read's thread may start well after its deadline on a busy machine.
  const auto started = std::chrono::steady_clock::now() + 30s;
  while (hanging.windowLists.load() == 0 && std::chrono::steady_clock::now() < started) {
    std::this_thread::sleep_for(1ms);
  }
  auto second = WindowSwitcherReader::read(41);  // the first read still hangs: no second one
  EXPECT_TRUE(second.accessibilityLate);
  EXPECT_EQ(hanging.windowLists.load(), 1);

  gate.set_value();
  // Once the hung read has returned, the app's facts are read again and arrive in time. Reads
  // made before the released thread has run start nothing and wait for nothing, so on a busy
  // machine any number of them come back late in a moment: the test waits for that thread to
  // end, and a fresh read that misses its 40 ms is tried again until a time-out, not a count.
  settle();
  WindowSwitcherReader::Result third = WindowSwitcherReader::read(41);
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (third.accessibilityLate && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
    third = WindowSwitcherReader::read(41);
  }
  EXPECT_FALSE(third.accessibilityLate);
  ASSERT_EQ(ids(third), std::vector<std::uint32_t>{here});
  EXPECT_EQ(third.windows[0].accessibility->subrole, "AXStandardWindow");
}

// Time in an activation runs on a clock of the test's own: each sleep moves it.
struct FakeTime {
  std::chrono::nanoseconds now{0};
  std::vector<std::chrono::nanoseconds> sleeps;
  std::function<void()> onSleep;
  WindowSwitcherReader::Timing timing() {
    return {.now = [this] { return now; },
            .sleep = [this](std::chrono::nanoseconds d) {
              sleeps.push_back(d);
              now += d;
              if (onSleep) onSleep();
            }};
  }
};

TEST_F(WindowSwitcherReaderTests, ActivationJumpsToTheSpaceUnminimizesRaisesAndLogsTheLanding) {
  auto target = add({.bounds = {0, 0, 300, 200}, .title = "Away", .minimized = true, .spaces = {12}});
  add({.pid = 42, .title = "Front", .spaces = {11}});
  desktop.setFrontmostProcess(42);
  SwitcherCounter counter;
  int token = counter.advance();
  FakeTime time;
  WindowSwitcherReader::activate(41, target, {12}, counter, token, time.timing());

  EXPECT_EQ(desktop.currentSpaces(), (std::set<platform::SpaceID>{12}));
  EXPECT_FALSE(desktop.window(target)->minimized);
  EXPECT_EQ(desktop.frontmostProcess(), 41);
  EXPECT_EQ(WindowSwitcherReader::frontWindowID(), target);
  EXPECT_EQ(time.sleeps, (std::vector<std::chrono::nanoseconds>{120ms}));
  auto lines = landingLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(sprang, landede efter 0.0 ms, fundet)"), std::string::npos) << lines[0];
}

TEST_F(WindowSwitcherReaderTests, ASupersededActivationTouchesNoWindowAndSaysSo) {
  auto target = add({.title = "Away", .spaces = {12}});
  add({.pid = 42, .title = "Front", .spaces = {11}});
  SwitcherCounter counter;
  int token = counter.advance();
  FakeTime time;
  WindowSwitcherReader::activate(41, target, {99, 12}, counter, token, time.timing());
  // Space 99 is unknown: no jump, the window is off the visible Space and is looked up once.
  auto lines = landingLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("blev paa skrivebordet, fundet"), std::string::npos) << lines[0];

  // Now a window element that never shows, on the visible Space: polled until superseded.
  auto ghost = add({.title = "Ghost", .spaces = {11}, .accessible = false});
  token = counter.advance();
  FakeTime polling;
  polling.onSleep = [&] {
    if (polling.sleeps.size() == 3) counter.advance();
  };
  WindowSwitcherReader::activate(41, ghost, {11}, counter, token, polling.timing());
  lines = landingLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("ikke fundet, forældet"), std::string::npos) << lines[1];
  EXPECT_EQ(polling.sleeps, (std::vector<std::chrono::nanoseconds>{20ms, 20ms, 20ms}));
}

TEST(WindowSwitcherLandingTests, NoteParts) {
  using L = WindowSwitcherReader::Landing;
  EXPECT_EQ(WindowSwitcherReader::landingNote(L{.jumped = true, .spaceLanding = 3'250'000ns, .found = true,
                                                .retried = true}),
            "sprang, landede efter 3.2 ms, fundet, prøvet igen");
  EXPECT_EQ(WindowSwitcherReader::landingNote(L{.jumped = true, .spaceLanding = std::nullopt, .found = false, .retried = false, .skipped = true}),
            "sprang, landede ikke, ikke fundet, forældet");
}

}  // namespace
}  // namespace kivo
