/*
 * Checks how requests to keep the display or the system awake are carried out on Linux, with fake
 * services on a private D-Bus. A display hold asks the session's ScreenSaver service and otherwise
 * falls back on the X extension or on nudging a screen-saver program; if nothing answers it is
 * refused. A system-sleep hold keeps a descriptor obtained from logind. Timed releases, nudges and
 * bus checks run on the main queue, here a loop with a manual clock, so the tests advance the
 * clock and then drain the loop.
 */
#include "platform/system/FreedesktopPowerAssertions.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/ipc/testing/PrivateBus.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeBusService;
using testing::PrivateBus;

// Inhibit returns a number, the cookie, which UnInhibit must be given to end that same hold.
constexpr const char* screenSaverInterface = R"(<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method></interface></node>)";
// The type "h" is a file descriptor: logind has no call to end an inhibitor, which lasts until its
// descriptor is closed.
constexpr const char* loginInterface = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
  <arg type="s" direction="in"/><arg type="h" direction="out"/></method></interface></node>)";

// A timeout of 0 means that the hold has no end of its own and lasts until it is released.
PowerAssertionRequest request(std::string_view type, double timeout = 0) {
  return {std::string(type), "Kivo", "Reading", "Kivo is keeping this Mac awake.", timeout};
}

// Puts each call's name and its printed arguments into one string. A single argument is printed as
// a tuple with a trailing comma, as in "UnInhibit(41,)".
std::vector<std::string> methods(const FakeBusService& service) {
  std::vector<std::string> out;
  for (const auto& call : service.calls()) out.push_back(call.method + call.arguments);
  return out;
}

class FreedesktopPowerTest : public ::testing::Test {
 protected:
  FreedesktopPowerTest() : loop(clock) {
    // The assertions put their timed work on the main queue, so it has to be this loop before any
    // are made. It is unset again before the loop is destroyed.
    setMainQueue(&loop);
    setLogSink(logs);
  }
  ~FreedesktopPowerTest() override {
    setMainQueue(nullptr);
    setLogSink(nullptr);
  }

  std::unique_ptr<FakeBusService> screenSaver() {
    // The counter is raised before it is answered, so the first cookie of each service is 41 and
    // the next 42. It is shared with the answering function, which lives on after this method
    // returns.
    auto cookie = std::make_shared<std::atomic<unsigned>>(40);
    return std::make_unique<FakeBusService>(
        bus.address(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", screenSaverInterface,
        [cookie](const FakeBusService::Call& call) -> FakeBusService::Answer {
          if (call.method == "Inhibit") return {"(uint32 " + std::to_string(++*cookie) + ",)"};
          return {};
        });
  }
  FreedesktopPowerAssertions::Options options() {
    // The one private bus is given for both addresses. The function stands for the X extension: it
    // notes every request to suspend or resume and answers whether the server complied, as
    // serverSuspends says.
    return {bus.address(), bus.address(), [this](bool suspend) {
              suspends.push_back(suspend);
              return serverSuspends;
            },
            1000ms, {}, 4000ms, 5000ms};
  }

  std::shared_ptr<MemoryLogSink> logs = std::make_shared<MemoryLogSink>();
  PrivateBus bus;
  ManualClock clock;
  RunLoop loop;
  std::vector<bool> suspends;
  bool serverSuspends = true;
};

TEST_F(FreedesktopPowerTest, TheDisplayIsKeptAwakeByTheSessionsScreenSaverInhibitorUntilReleased) {
  ASSERT_TRUE(bus.running());
  auto service = screenSaver();
  ASSERT_TRUE(service->ready());
  FreedesktopPowerAssertions power(options());
  auto first = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  auto second = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(power.release(*first), PowerAssertionStatus::success);
  EXPECT_EQ(power.release(*first), PowerAssertionStatus::notFound);
  // Each hold has its own inhibitor, even for equal requests. The second release of the same hold
  // finds nothing and sends nothing, so UnInhibit appears once and the other hold stays.
  EXPECT_EQ(methods(*service), (std::vector<std::string>{"Inhibit('Kivo', 'Kivo is keeping this Mac awake.')",
                                                          "Inhibit('Kivo', 'Kivo is keeping this Mac awake.')",
                                                          "UnInhibit(41,)"}));
  EXPECT_TRUE(suspends.empty()) << "the screen-saver extension is only the fall-back";
}

TEST_F(FreedesktopPowerTest, WhatIsStillHeldIsReleasedWhenTheAssertionsGoAwayAndTimedOnesWhenTheirTimeIsUp) {
  auto service = screenSaver();
  {
    FreedesktopPowerAssertions power(options());
    // This hold gets cookie 41 and ends after 600 s; the next gets 42 and has no time limit.
    ASSERT_TRUE(power.create(request(PowerAssertionType::preventUserIdleDisplaySleep, 600)));
    ASSERT_TRUE(power.create(request(PowerAssertionType::preventUserIdleDisplaySleep)));
    clock.advance(600s);
    loop.drain();
    EXPECT_EQ(methods(*service).back(), "UnInhibit(41,)");
  }
  EXPECT_EQ(methods(*service).back(), "UnInhibit(42,)");
  // Two Inhibit and two UnInhibit calls: the hold that had run out was not released a second time
  // at the end of the scope.
  EXPECT_EQ(methods(*service).size(), 4u);
}

TEST_F(FreedesktopPowerTest, WithoutAScreenSaverServiceTheXExtensionSuspendsItAndWithNeitherTheAssertionFails) {
  // No service has been put on the bus, so both kinds of hold find nobody there.
  FreedesktopPowerAssertions power(options());
  auto held = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  ASSERT_TRUE(held);
  EXPECT_EQ(power.release(*held), PowerAssertionStatus::success);
  // Suspended when the hold was made and resumed when it was released.
  EXPECT_EQ(suspends, (std::vector<bool>{true, false}));
  serverSuspends = false;
  EXPECT_EQ(power.create(request(PowerAssertionType::preventUserIdleDisplaySleep)).error(),
            PowerAssertionStatus::notPermitted);
  EXPECT_EQ(power.create(request(PowerAssertionType::preventUserIdleSystemSleep)).error(),
            PowerAssertionStatus::notPermitted);
  auto errors = logs->entries();
  // Keeps errors only, one for each of the two refused holds, so that messages of other levels do
  // not disturb the count.
  std::erase_if(errors, [](const LogEntry& e) { return e.level != LogLevel::error; });
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message, "nothing answered to keep the display awake for Kivo");
  // Disks have no inhibitor on Linux: nothing to hold, nothing to refuse.
  EXPECT_TRUE(power.create(request(PowerAssertionType::preventDiskIdle)));
  // An unknown type is the caller's mistake and is told apart from a known one that nothing can
  // hold.
  EXPECT_EQ(power.create(request("PreventEverything")).error(), PowerAssertionStatus::badArgument);
}

// xscreensaver answers on no bus and does not see the X extension's suspension: it is told the
// person is there, again and again, for as long as the display is held, and no longer.
TEST_F(FreedesktopPowerTest, AScreenSaverProgramOffTheBusIsNudgedWhileTheDisplayIsHeld) {
  auto settings = options();
  int nudges = 0;
  bool saverRuns = true;
  // The answer tells whether a saver program is there, and only then is the nudge counted.
  settings.nudgeScreenSaver = [&] {
    if (saverRuns) ++nudges;
    return saverRuns;
  };
  // With the extension refusing and no service on the bus, the nudge is all that can hold the
  // display.
  serverSuspends = false;
  FreedesktopPowerAssertions power(settings);
  auto held = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  ASSERT_TRUE(held) << "a running xscreensaver is something that holds";
  EXPECT_EQ(nudges, 1);
  for (int i = 0; i < 3; ++i) {
    // One interval at a time with a drain after each: one nudge at creation and three here make
    // the four expected below.
    clock.advance(settings.screenSaverNudgeInterval);
    loop.drain();
  }
  EXPECT_EQ(nudges, 4);
  EXPECT_EQ(power.release(*held), PowerAssertionStatus::success);
  clock.advance(settings.screenSaverNudgeInterval * 3);
  loop.drain();
  EXPECT_EQ(nudges, 4) << "nudged after the hold ended";
  // With neither a saver program nor the extension, nothing holds, and the hold is refused.
  saverRuns = false;
  EXPECT_EQ(power.create(request(PowerAssertionType::preventUserIdleDisplaySleep)).error(),
            PowerAssertionStatus::notPermitted);
}

// The session bus ends (and the screen saver's service with it) and comes back: the display's
// inhibitor is asked for again, of the service that answers then.
TEST_F(FreedesktopPowerTest, TheScreenSaverInhibitorIsTakenAgainWhenTheSessionBusComesBack) {
  auto service = screenSaver();
  ASSERT_TRUE(service->ready());
  auto settings = options();
  FreedesktopPowerAssertions power(settings);
  auto held = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  ASSERT_TRUE(held);
  service.reset();
  bus.end();
  // The bus's end reaches the connection a moment later; meanwhile nothing answers.
  for (int i = 0; i < 20; ++i) {
    // The manual clock makes the bus checks due, while the real sleep gives the connection time to
    // notice that the bus has ended.
    clock.advance(settings.busCheckInterval);
    loop.drain();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(bus.startAgain());
  auto again = screenSaver();
  ASSERT_TRUE(again->ready());
  // Waits up to about 2 s of real time, but stops as soon as the new service has been asked.
  for (int i = 0; i < 200 && methods(*again).empty(); ++i) {
    clock.advance(settings.busCheckInterval);
    loop.drain();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(methods(*again), (std::vector<std::string>{"Inhibit('Kivo', 'Kivo is keeping this Mac awake.')"}));
  // The caller's handle from before the break is still good; releasing it ends the inhibitor taken
  // from the new service, whose own count also began with 41.
  EXPECT_EQ(power.release(*held), PowerAssertionStatus::success);
  EXPECT_EQ(methods(*again).back(), "UnInhibit(41,)");
}

TEST_F(FreedesktopPowerTest, SystemSleepIsHeldByALogindInhibitorWhoseDescriptorIsClosedOnRelease) {
  // The write end serves as logind's inhibitor, and the test watches the read end. The pipe
  // reports its end only when every copy of the write end is closed, so an open descriptor
  // anywhere would show.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  FakeBusService logind(bus.address(), "org.freedesktop.login1", "/org/freedesktop/login1", loginInterface,
                        [&](const FakeBusService::Call&) { return FakeBusService::Answer{"", pipe[1]}; });
  ASSERT_TRUE(logind.ready());
  FreedesktopPowerAssertions power(options());
  auto held = power.create(request(PowerAssertionType::preventUserIdleSystemSleep));
  ASSERT_TRUE(held);
  EXPECT_EQ(methods(logind),
            std::vector<std::string>{"Inhibit('idle:sleep', 'Kivo', 'Kivo is keeping this Mac awake.', 'block')"});
  pollfd end{pipe[0], POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 0), 0) << "the inhibitor is open while held";
  EXPECT_EQ(power.release(*held), PowerAssertionStatus::success);
  // A closed write end wakes poll() even though only POLLIN was asked for. Up to 2 s are allowed
  // for the last copy to close.
  ASSERT_EQ(::poll(&end, 1, 2000), 1);
  char byte;
  // Nothing was ever written, so a result of 0 is the end of the pipe and not data.
  EXPECT_EQ(::read(pipe[0], &byte, 1), 0) << "logind sees the inhibitor end";
  ::close(pipe[0]);
}

}  // namespace
}  // namespace platform
