/*
 * Drives the window switcher service from key event to activated window, with no real windows,
 * captures or clock. The Switcher fixture hands the service callbacks that answer from its own
 * fields, and tests feed it key events that carry a session number. Reading and capturing run in
 * the background and post back to the main queue, which moves only when a test drains it through
 * until() or advance(). The service's delays run on a manual clock, so a test first waits for the
 * windows with read() and then moves time. Gates made from futures hold a reading or a capture
 * back to force a particular order of events.
 */
#include "Kivo/windows/WindowSwitcherService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using WindowSwitcher::Window;

// The whole image has one colour, so a test can tell from any single pixel which capture a card
// shows.
platform::Image solid(double red, double green, double blue, int width, int height) {
  auto bitmap = platform::BitmapContext::make(width, height);
  bitmap->context().setFillColor(platform::Color::sRGB(red, green, blue));
  bitmap->context().fillAll();
  return *bitmap->makeImage();
}

struct Activation {
  std::int32_t pid;
  std::uint32_t window;
};

// The service on a manual main queue, with a reader, capture and front app of the test's own.
struct Switcher {
  platform::testing::UIEnvironment ui;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  WindowSwitcherReader::Result result;
  std::shared_future<void> readGate;        // when set, the reading waits for it
  std::shared_future<void> captureGate;  // guarded by the mutex, as is the colour of the captures
  bool redCaptures = false;
  // Stands for the keys physically down. It has to contain the chord's modifier for as long as a
  // test means the chord to be held, because the service takes a missing one for a lost release
  // and commits.
  std::uint64_t modifiers = SwitcherKeysBox::commandFlag;
  std::mutex mutex;
  std::vector<Activation> activations;
  platform::RunningApplicationRef front =
      std::make_shared<platform::RunningApplication>(platform::RunningApplicationFacts{.processIdentifier = 41},
                                                     std::weak_ptr<platform::RunningApplicationControl>{});
  std::unique_ptr<WindowSwitcherService> service;

  explicit Switcher(int windows = 3, bool skipFront = true) {
    for (int i = 0; i < windows; ++i) {
      auto id = static_cast<std::uint32_t>(100 + i);
      result.windows.push_back(Window{.id = id, .pid = 41, .serverTitle = "Vindue " + std::to_string(i + 1),
                                      .spaces = {1}, .accessibility = std::nullopt, .isOrderedIn = std::nullopt});
      // The sizes run 400x300, 500x300, 600x300 and so on, so the first three windows have aspects
      // 4/3, 5/3 and 2.
      result.sizes[id] = platform::Size{400.0 + 100 * i, 300};
    }
    result.skipFront = skipFront;
    WindowSwitcherService::Environment environment;
    // Answers with the prepared result whatever processes are asked for. The gate is read here
    // without the mutex, so a test sets it before the press that starts the reading.
    environment.read = [this](const std::vector<std::int32_t>&) {
      if (readGate.valid()) readGate.wait();
      return result;
    };
    // Only records the request. The lock pairs with the one in activated() and in the tests that
    // look at the list directly.
    environment.activate = [this](std::int32_t pid, std::uint32_t window, const std::vector<std::uint64_t>&,
                                  const SwitcherCounter&, int) {
      std::lock_guard lock(mutex);
      activations.push_back({pid, window});
    };
    // Gate and colour are copied together under the lock and the wait comes after it is released.
    // A capture held at the gate thus keeps the colour it began with, while the test can take the
    // lock and change both fields for later captures.
    environment.capture = [this](std::uint32_t window) -> std::optional<platform::Image> {
      std::shared_future<void> gate;
      bool red = false;
      {
        std::lock_guard lock(mutex);
        gate = captureGate;
        red = redCaptures;
      }
      if (gate.valid()) gate.wait();
      if (red) return solid(1, 0, 0, 800, 600);
      // Gives the first windows different colours: window 100 has shade 0 and red 0.2, window 101
      // has shade 0.25 and red 0.45, window 102 has shade 0.5 and red 0.7.
      double shade = (window - 100) / 4.0;
      return solid(0.2 + shade, 0.5, 0.8 - shade, 800, 600);
    };
    environment.frontmostApplication = [this] { return front; };
    environment.processesOf = [](const platform::RunningApplication& app) {
      return std::vector<std::int32_t>{app.processIdentifier()};
    };
    environment.iconOf = [](const platform::RunningApplication&) { return std::optional(solid(0.9, 0.3, 0.1, 64, 64)); };
    environment.screenWithMouse = [] {
      platform::Screen screen;
      screen.id = 1;
      screen.frame = {0, 0, 1440, 900};
      screen.visibleFrame = {0, 0, 1440, 875};
      return std::optional(screen);
    };
    environment.currentModifierFlags = [this] { return modifiers; };
    service = std::make_unique<WindowSwitcherService>(*defaults, std::move(environment));
    service->setShortcut(Shortcut{50, Shortcut::command});
  }
  // The service's callbacks point into this object, so it goes first, while the fields they use
  // are still alive.
  ~Switcher() { service.reset(); }

  // Serves the main queue until the condition holds (background work posts to it).
  bool until(const std::function<bool()>& condition) {
    // This limit is real time, for the background threads. The manual clock stands still here, so
    // waiting for windows or previews does not bring the panel any closer to showing.
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!condition() && std::chrono::steady_clock::now() < end) {
      ui.loop.drain();
      std::this_thread::sleep_for(1ms);
    }
    // One last drain handles what was posted since the loop's last one, and the condition is then
    // asked again, so the answer holds for the state the caller goes on with.
    ui.loop.drain();
    return condition();
  }
  void advance(std::chrono::milliseconds by) {
    ui.clock.advance(by);
    ui.loop.drain();
  }
  // Waits for the first activation and returns a copy of the list, which is empty if none came in
  // time. The caller must not hold the mutex, since both the condition and the copy lock it.
  std::vector<Activation> activated() {
    until([&] {
      std::lock_guard lock(mutex);
      return !activations.empty();
    });
    std::lock_guard lock(mutex);
    return activations;
  }
  // The session exists only once the windows have arrived, whereas isShowing() is already true
  // while they are being read.
  bool read() {
    return until([&] { return service->session().has_value(); });
  }
  // Goes straight to the service, past the event taps. A later release or cancel must carry the
  // same session number to count for this showing.
  void press(int session, bool backwards = false) {
    service->handleKeyEvent(SwitcherKeyEvent::press(backwards, session));
  }
  bool panelVisible() const { return service->panel() != nullptr && service->panel()->isVisible(); }
};

TEST(WindowSwitcherServiceTests, AQuickPressAndReleaseSwitchesWithoutShowingThePanel) {
  {
    Switcher s;  // the windows are read before the release
    s.press(1);
    ASSERT_TRUE(s.read());
    EXPECT_EQ(s.service->session()->selection, 1) << "the front window shows already";
    s.advance(50ms);
    s.service->handleKeyEvent(SwitcherKeyEvent::release(1));
    auto activated = s.activated();
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].window, 101u);
    EXPECT_FALSE(s.service->isShowing());
    // 250 ms after the press, well past the 120 ms at which the panel would have appeared: the
    // release has called that off.
    s.advance(200ms);
    EXPECT_FALSE(s.panelVisible());
  }
  {
    Switcher s;  // released before the windows arrive
    std::promise<void> gate;
    // Set before the press, so the reading stops at the gate and the release is handled while
    // there is still nothing to choose from. The service has to remember it and commit once the
    // windows come.
    s.readGate = gate.get_future().share();
    s.press(1);
    s.service->handleKeyEvent(SwitcherKeyEvent::release(1));
    gate.set_value();
    auto activated = s.activated();
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].window, 101u);
    EXPECT_EQ(s.service->panel(), nullptr) << "no panel was ever laid out";
  }
}

TEST(WindowSwitcherServiceTests, PressesBeforeTheWindowsArriveStepInOrderWithWrapAround) {
  Switcher s;
  std::promise<void> gate;
  s.readGate = gate.get_future().share();
  s.press(1);
  s.press(1);        // 1 → 2
  s.press(1);        // 2 → 0
  s.press(1, true);  // 0 → 2
  gate.set_value();
  ASSERT_TRUE(s.read());
  // Three windows with the third selected. The first press starts at 1 because the front window is
  // skipped, and the three after it are replayed from there.
  EXPECT_EQ(s.service->session(), (SwitcherSession{3, 2}));
  EXPECT_EQ(s.service->panel()->view().selectedIndex(), 2);
  s.press(1);
  EXPECT_EQ(s.service->session()->selection, 0);
  EXPECT_EQ(s.service->panel()->view().selectedIndex(), 0);
}

TEST(WindowSwitcherServiceTests, ShiftOnTheFirstPressStartsAtTheLastCard) {
  Switcher s(3, false);
  // The first backwards press sets the start, index 2 of three cards; the next one steps from
  // there to 1.
  s.press(1, true);
  ASSERT_TRUE(s.read());
  EXPECT_EQ(s.service->session()->selection, 2);
  s.press(1, true);
  EXPECT_EQ(s.service->session()->selection, 1);
}

TEST(WindowSwitcherServiceTests, ThePanelShowsAfterAnEighthOfASecondWithPreviewsAndEscapeDismissesIt) {
  Switcher s;
  s.press(1);
  ASSERT_TRUE(s.read());
  ASSERT_TRUE(s.until([&] {
    for (int i = 0; i < 3; ++i) {
      if (!s.service->panel()->view().hasThumbnail(i)) return false;
    }
    return true;
  }));
  // All three previews came while the clock stood at 0, before the panel was due.
  EXPECT_EQ(s.service->earlyPreviews(), 3);
  EXPECT_FALSE(s.panelVisible());
  // The delay is exactly 120 ms: nothing at 119, shown with one more.
  s.advance(119ms);
  EXPECT_FALSE(s.panelVisible());
  s.advance(1ms);
  EXPECT_TRUE(s.panelVisible());
  EXPECT_TRUE(s.service->isShown());
  platform::HeadlessDisplay::writeArtifact(*s.service->panel(), "switcher-service-three-windows");

  // A release of an older key session, and its cancel, are not this showing's.
  s.service->handleKeyEvent(SwitcherKeyEvent::release(0));
  s.service->handleKeyEvent(SwitcherKeyEvent::cancel(0));
  EXPECT_TRUE(s.panelVisible());

  s.service->handleKeyEvent(SwitcherKeyEvent::cancel(1));
  EXPECT_FALSE(s.panelVisible());
  EXPECT_FALSE(s.service->isShowing());
  // The panel object outlives the showing, but its cards are cleared.
  EXPECT_TRUE(s.service->panel()->view().cards().empty());
  s.advance(300ms);
  std::lock_guard lock(s.mutex);
  EXPECT_TRUE(s.activations.empty());
}

TEST(WindowSwitcherServiceTests, ALateCaptureOfADismissedShowingDrawsNothing) {
  Switcher s;
  std::promise<void> gate;
  {
    std::lock_guard lock(s.mutex);
    s.captureGate = gate.get_future().share();
    s.redCaptures = true;
  }
  s.press(1);
  ASSERT_TRUE(s.read());
  s.service->handleKeyEvent(SwitcherKeyEvent::cancel(1));
  {
    // The cancelled showing's captures that already took the gate stay red and waiting; those
    // started from here on run at once in the windows' own colours.
    std::lock_guard lock(s.mutex);
    s.captureGate = {};
    s.redCaptures = false;
  }
  s.press(2);  // a new showing of the same windows
  ASSERT_TRUE(s.read());
  gate.set_value();
  // The old showing's red capture of the selected window is dropped on the way; the new
  // showing's own previews fill every card.
  ASSERT_TRUE(s.until([&] {
    return s.service->panel()->view().hasThumbnail(0) && s.service->panel()->view().hasThumbnail(1) &&
           s.service->panel()->view().hasThumbnail(2);
  }));
  auto selected = s.service->panel()->view().thumbnail(1);
  // Window 101's own capture has red 0.45, about 115 of 255, while a red one would give 255.
  EXPECT_LT(selected->pixel(5, 5).red, 200);
  EXPECT_EQ(s.service->earlyPreviews(), 3);
}

TEST(WindowSwitcherServiceTests, ALostReleaseIsFoundByTheWatchAndCommits) {
  Switcher s;
  s.press(1);
  ASSERT_TRUE(s.read());
  s.advance(100ms);
  EXPECT_TRUE(s.service->isShowing()) << "the chord is still held";
  // No release event is sent. The service finds the modifier gone by asking for the current flags
  // as the clock moves on, and commits the selected window as a release would.
  s.modifiers = 0;
  s.advance(100ms);
  auto activated = s.activated();
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0].window, 101u);
  EXPECT_FALSE(s.service->isShowing());
}

TEST(WindowSwitcherServiceTests, NothingShowsWithoutAFrontAppOrWithoutWindows) {
  {
    Switcher s;
    s.front = nullptr;
    s.press(1);
    EXPECT_FALSE(s.service->isShowing());
    s.front = std::make_shared<platform::RunningApplication>(
        platform::RunningApplicationFacts{.processIdentifier = ::getpid()}, std::weak_ptr<platform::RunningApplicationControl>{});
    s.press(2);
    EXPECT_FALSE(s.service->isShowing()) << "Kivo itself in front";
  }
  {
    Switcher s(0);
    s.press(1);
    // With no windows the showing still begins, since that is known only after the reading; the
    // empty list then ends it before a panel is made.
    EXPECT_TRUE(s.service->isShowing());
    EXPECT_TRUE(s.until([&] { return !s.service->isShowing(); }));
    EXPECT_EQ(s.service->panel(), nullptr);
  }
}

TEST(WindowSwitcherServiceTests, TheChordReachesTheServiceThroughItsTaps) {
  auto& taps = platform::SystemPlatform::install<platform::EventTapCenter>(
      std::make_unique<platform::SimulatedEventTapCenter>());
  {
    Switcher s;
    s.service->setShortcut(Shortcut{50, Shortcut::command | Shortcut::shift});  // refused
    // The refusal also drops the Command chord the fixture had set, rather than keeping it.
    EXPECT_FALSE(s.service->held());
    s.service->isEnabled = true;
    s.service->setShortcut(Shortcut{50, Shortcut::command | Shortcut::option});
    EXPECT_EQ(s.service->held(), SwitcherKeysBox::commandFlag | SwitcherKeysBox::optionFlag);
    ASSERT_TRUE(s.service->hasTap());

    const auto chord = SwitcherKeysBox::commandFlag | SwitcherKeysBox::optionFlag;
    EXPECT_FALSE(taps.post(platform::InputEvent::key(50, true, chord))) << "the chord is swallowed";
    ASSERT_TRUE(s.until([&] { return s.service->isShowing(); }));
    platform::InputEvent up;
    up.type = platform::InputEventType::flagsChanged;
    // Option is up and Command still down: losing one modifier of the chord is enough to commit.
    up.flags = SwitcherKeysBox::commandFlag;
    EXPECT_TRUE(taps.post(up)) << "the modifier change still reaches the front app";
    auto activated = s.activated();
    ASSERT_EQ(activated.size(), 1u);

    s.service->removeTap();
    EXPECT_FALSE(s.service->hasTap());
    EXPECT_TRUE(taps.post(platform::InputEvent::key(50, true, chord)));

    taps.setRefused(true);
    s.service->installTap();
    EXPECT_FALSE(s.service->hasTap());
  }
  // Comes after the inner block, so the service and its tap are gone before the platform is
  // stopped.
  platform::SystemPlatform::stop();
}

TEST(WindowSwitcherServiceTests, ANewChordDismissesTheShowingAndItsSessionIsForgotten) {
  Switcher s;
  s.press(1);
  ASSERT_TRUE(s.read());
  // The chord changes in mid-showing, so the release of session 1 that follows belongs to nothing
  // and must activate no window.
  s.service->setShortcut(Shortcut{48, Shortcut::option});
  EXPECT_FALSE(s.service->isShowing());
  EXPECT_EQ(s.service->held(), SwitcherKeysBox::optionFlag);
  s.service->handleKeyEvent(SwitcherKeyEvent::release(1));
  s.advance(300ms);
  std::lock_guard lock(s.mutex);
  EXPECT_TRUE(s.activations.empty());
}

TEST(WindowSwitcherServiceTests, MoreWindowsThanFitKeepTheFrontOnesAndSaySo) {
  auto logs = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(logs);
  {
    Switcher s(60, false);
    s.press(1);
    ASSERT_TRUE(s.read());
    // 1440 wide: cards of aspect 4/3 to 2 at 40 points or more, 28 points of inset and gap each.
    const auto shown = s.service->panel()->view().cards().size();
    // Even at 40 points wide plus 28 for each card, 60 cards would need 4080 points of the 1440
    // there are.
    EXPECT_LT(shown, 60u);
    // The session counts only the cards shown, so stepping wraps at the last visible one.
    EXPECT_EQ(s.service->session()->count, static_cast<int>(shown));
    auto lines = logs->messages("switcher");
    EXPECT_NE(std::ranges::find(lines, "Skifteren viser " + std::to_string(shown) +
                                           " af 60 vinduer; de bageste er der ikke plads til"),
              lines.end());
  }
  platform::setLogSink(nullptr);
}

TEST(WindowSwitcherServiceTests, ThumbnailsShrinkToTheirBoxAndAreNeverEnlarged) {
  struct Case {
    int width, height;
    double maxWidth, maxHeight;
    std::optional<std::pair<int, int>> expected;
  };
  // The scale is the smaller of the two ratios and at most 1. 1000x1000 in 480x300 takes 0.3 and
  // gives 300x300; 200x100 would fit at 2.4 and stays as it is. 3x1000 in a height of 1 takes
  // 0.001, which leaves a width of 0.003, raised to one pixel.
  const Case cases[] = {
      {1600, 1000, 480, 300, std::pair{480, 300}},
      {1000, 1000, 480, 300, std::pair{300, 300}},
      {200, 100, 480, 300, std::pair{200, 100}},
      {3, 1000, 480, 1, std::pair{1, 1}},
  };
  for (const auto& c : cases) {
    auto scaled = WindowSwitcherService::scaledThumbnail(solid(0, 0, 1, c.width, c.height), c.maxWidth, c.maxHeight);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(std::pair(scaled->pixelWidth(), scaled->pixelHeight()), *c.expected) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace kivo
