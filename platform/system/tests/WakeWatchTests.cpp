/*
 * Runs WakeWatch and the AtspiMenus bus check against private D-Bus daemons. The tests send
 * signals over connections of their own with emit, and since delivery is asynchronous they poll
 * with eventually until the counters or the listening state have changed. A signal is not kept for
 * late listeners, so each test makes sure the watch listens before it emits.
 */
#include "platform/system/WakeWatch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system/AtspiMenus.h"
#include "platform/system/MessageBuses.h"
#include "platform/ipc/testing/PrivateBus.h"

namespace platform {
namespace {

using testing::FakeBusService;
using testing::PrivateBus;

// Asks once more after the deadline, so a condition that came true during the last sleep still
// counts.
bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A failed ASSERT here leaves only this helper; the calling test runs on.
void emit(const std::string& address, const char* path, const char* interface, const char* signal, bool value) {
  GDBusConnection* connection = MessageBuses::connect(address);
  ASSERT_NE(connection, nullptr);
  g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, g_variant_new("(b)", value), nullptr);
  // Emitting only queues the message, so it is written out before the connection is let go.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

TEST(WakeWatchTests, TheMachineAndTheScreensWakingAreHeardAndGoingToSleepIsNot) {
  PrivateBus system, session;
  ASSERT_TRUE(system.running() && session.running());
  // Declared before the watch and so destroyed after it, because its callbacks hold references to
  // them.
  std::atomic<int> wakes{0}, screens{0};
  WakeWatch watch({[&] { ++wakes; }, [&] { ++screens; }}, system.address(), session.address());
  ASSERT_TRUE(watch.listensToSystem());
  ASSERT_TRUE(watch.listensToSession());

  // In login1, true announces sleep and false the return from it, so the pair must count as one
  // wake.
  emit(system.address(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
  emit(system.address(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
  ASSERT_TRUE(eventually([&] { return wakes == 1; }));
  EXPECT_TRUE(eventually([&] { return screens == 1; })) << "the screens wake with the machine";
  emit(session.address(), "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
  emit(session.address(), "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
  // One from the machine's wake and one from the saver ending; the saver starting adds none.
  EXPECT_TRUE(eventually([&] { return screens == 2; }));
  EXPECT_EQ(wakes, 1);
}

// The session's bus ends and a new one starts at its address, as when the session's bus was
// restarted: the screens waking is heard again on the new bus.
TEST(WakeWatchTests, TheScreensWakingIsHeardAgainOnceTheSessionBusIsBack) {
  PrivateBus session;
  ASSERT_TRUE(session.running());
  std::atomic<int> screens{0};
  // The system address leads nowhere, so only the session side is in play.
  WakeWatch watch({nullptr, [&] { ++screens; }}, "unix:path=/nonexistent/bus", session.address());
  ASSERT_TRUE(watch.listensToSession());
  session.end();
  // The loss must be noticed first, or the loop below could end on the old bus's state and the
  // signal go out before the watch listens to the new one.
  ASSERT_TRUE(eventually([&] { return !watch.listensToSession(); }));
  ASSERT_TRUE(session.startAgain());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!watch.listensToSession() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(watch.listensToSession());
  emit(session.address(), "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
  EXPECT_TRUE(eventually([&] { return screens == 1; }));
}

TEST(WakeWatchTests, WithoutBusesNothingListensAndItStillEnds) {
  WakeWatch watch({nullptr, nullptr}, "unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus");
  EXPECT_FALSE(watch.listensToSystem());
  EXPECT_FALSE(watch.listensToSession());
}

TEST(AccessibilityBusTests, TheTrustCheckAnswersWhetherTheAccessibilityBusAnswers) {
  PrivateBus session;
  ASSERT_TRUE(session.running());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, since the setenv below may invalidate the pointer getenv returned.
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
  {
    AtspiMenus silent;
    EXPECT_FALSE(silent.busAnswers()) << "nobody owns org.a11y.Bus yet";
    // The address it hands out leads nowhere, yet the check succeeds: it is the reply to
    // GetAddress that counts.
    FakeBusService launcher(session.address(), "org.a11y.Bus", "/org/a11y/bus",
                            R"(<node><interface name="org.a11y.Bus"><method name="GetAddress">
                               <arg type="s" direction="out"/></method></interface></node>)",
                            [](const FakeBusService::Call&) { return FakeBusService::Answer{"('unix:path=/nowhere',)"}; });
    ASSERT_TRUE(launcher.ready());
    AtspiMenus menus;
    EXPECT_TRUE(menus.busAnswers());
  }
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace platform
