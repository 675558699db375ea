#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace M = platform::ModifierFlag;
namespace K = platform::KeyCode;

// Whether another program may take a chord for itself: a passive grab is refused while a client
// (Kivo) holds the chord already. A grab that succeeds is let go again.
bool anotherProgramCanGrab(platform::X11Connection& x, platform::X11Keyboard& keyboard, std::uint16_t key,
                           std::uint64_t flags) {
  auto code = keyboard.xKeyCode(key);
  if (!code) return false;
  auto modifiers = platform::X11KeyCodes::xModifiers(flags);
  bool grabbed = x.check(xcb_grab_key_checked(x.xcb(), 1, x.root(), modifiers, *code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC))
                     .has_value();
  if (grabbed) (void)x.check(xcb_ungrab_key_checked(x.xcb(), *code, x.root(), modifiers));
  return grabbed;
}

// With window management on, Kivo's workspace keys are chords no text
// field uses: word moves and word selection stay with the programs.
TEST(X11KivoInputTests, WordMovesStayWithTheProgramsWhileKivoHoldsItsWorkspaceKeys) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-input-keys"), "");
  kivo.storeSettings("<key>windowManagementEnabled</key><true/>");
  ASSERT_EQ(kivo.start(), "");
  auto other = platform::X11Connection::open(kivo.xvfb->displayName());
  ASSERT_TRUE(other);
  auto keyboard = platform::X11Keyboard::create(**other);
  ASSERT_TRUE(keyboard);
  // Kivo holds its own chords once its window engine runs.
  EXPECT_TRUE(testing::KivoOnX11::waitFor(
      [&] { return !anotherProgramCanGrab(**other, **keyboard, K::leftArrow, M::control | M::command); }, 15s))
      << kivo.log();
  for (std::uint64_t flags : {M::control, M::control | M::shift}) {
    for (std::uint16_t key : {K::leftArrow, K::rightArrow}) {
      EXPECT_TRUE(anotherProgramCanGrab(**other, **keyboard, key, flags)) << "key " << key << " flags " << flags;
    }
  }
  kivo.stop();
}

}  // namespace
}  // namespace kivo
