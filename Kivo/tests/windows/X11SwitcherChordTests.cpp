#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Connection.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using testing::KivoOnX11;

// Whether another client holds Super+` on the root window: a grab of our own is refused.
bool superGraveHeld(platform::X11Connection& x) {
  xcb_connection_t* c = x.xcb();
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto mapping = x.reply(xcb_get_keyboard_mapping(c, setup->min_keycode,
                                                  static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
                         xcb_get_keyboard_mapping_reply);
  if (!mapping) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
  int perCode = (*mapping)->keysyms_per_keycode;
  int codes = setup->max_keycode - setup->min_keycode + 1;
  for (int i = 0; i < codes; ++i) {
    if (syms[i * perCode] != 0x60) continue;  // grave
    auto code = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    bool refused = !x.check(xcb_grab_key_checked(c, 0, x.root(), XCB_MOD_MASK_4, code, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC))
                        .has_value();
    if (!refused) xcb_ungrab_key(c, code, x.root(), XCB_MOD_MASK_4);
    x.flush();
    return refused;
  }
  return false;
}

// metacity binds Super+` to its own switcher of an application's windows and holds the chord
// before Kivo starts: Kivo's switcher cannot have it, and the Window switcher page says so as the
// other pages say it of a shortcut another program uses.
TEST(X11SwitcherChordTests, AChordTheWindowManagerHoldsIsToldAsTaken) {
  KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-switcher-taken"), "");
  kivo.storeSettings("<key>windowManagementEnabled</key><true/><key>windowSwitcherEnabled</key><true/>");
  pid_t metacity = ::fork();
  if (metacity == 0) {
    ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
    ::setenv("HOME", kivo.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (kivo.home / ".config").c_str(), 1);
    // Its own settings at their defaults, none of the machine's.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kivo.session.address().c_str(), 1);
    FILE* log = std::fopen((kivo.home / "metacity.log").c_str(), "w");
    if (log != nullptr) {
      ::dup2(::fileno(log), STDOUT_FILENO);
      ::dup2(::fileno(log), STDERR_FILENO);
    }
    ::execlp("metacity", "metacity", "--replace", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(metacity, 0);
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ending{metacity};
  auto opened = platform::X11Connection::open(kivo.xvfb->displayName());
  ASSERT_TRUE(opened);
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return superGraveHeld(**opened); }, 30s))
      << "metacity did not take Super+`\n" << KivoOnX11::read(kivo.home / "metacity.log");

  ASSERT_EQ(kivo.start(), "");
  ASSERT_TRUE(kivo.openSettingsProgram()) << kivo.log();
  std::optional<SettingsReply> reply;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        reply = kivo.ask(SettingsBridge::Message::windowSwitcherStatus);
        return reply.has_value();
      },
      20s))
      << kivo.log();
  EXPECT_EQ(reply->windowSwitcherShortcutIsTaken, true) << kivo.log();
}

}  // namespace
}  // namespace kivo
