/*
 * Checks the X11KeyCodes lookups directly, without starting an X server: XKB key names to virtual
 * key codes and back, X modifier masks to flags and back, and the characters and flags that belong
 * to a key whatever the layout. The tests share no state, so they can run in any order.
 */
#include "platform/x11/X11KeyCodes.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/foundation/VirtualKeys.h"

namespace platform {
namespace {

namespace K = X11KeyCodes;

TEST(X11KeyCodesTests, KeyPositionsMapToTheirVirtualCodesAndBack) {
  struct Case {
    std::string_view name;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"AC01", KeyCode::a},         {"AD01", KeyCode::q},           {"AB01", KeyCode::z},
      {"AE01", KeyCode::digit1},    {"AE10", KeyCode::digit0},      {"SPCE", KeyCode::space},
      {"RTRN", KeyCode::returnKey}, {"BKSP", KeyCode::deleteKey},   {"DELE", KeyCode::forwardDelete},
      {"ESC", KeyCode::escape},     {"TAB", KeyCode::tab},          {"LEFT", KeyCode::leftArrow},
      {"UP", KeyCode::upArrow},     {"FK01", KeyCode::f1},          {"FK12", KeyCode::f12},
      {"KPEN", KeyCode::keypadEnter}, {"KP7", KeyCode::keypad7},    {"LWIN", KeyCode::command},
      {"LALT", KeyCode::option},    {"TLDE", KeyCode::grave},       {"PGDN", KeyCode::pageDown},
  };
  // Each row is checked in both directions, so a name listed here must also be the one that
  // xkbKeyName gives back for its code; a second name for the same code would fail the reverse
  // check.
  for (const Case& c : cases) {
    EXPECT_EQ(K::virtualKey(c.name), c.code) << c.name;
    EXPECT_EQ(K::xkbKeyName(c.code), c.name) << c.name;
  }
  EXPECT_FALSE(K::virtualKey("I248"));
  EXPECT_FALSE(K::virtualKey(""));
  EXPECT_FALSE(K::xkbKeyName(0x7F));
}

TEST(X11KeyCodesTests, SuperIsCommandAltIsOptionAndNumLockIsNoFlag) {
  EXPECT_EQ(K::modifierFlags(K::superMask | K::shiftMask), ModifierFlag::command | ModifierFlag::shift);
  EXPECT_EQ(K::modifierFlags(K::altMask | K::controlMask | K::lockMask),
            ModifierFlag::option | ModifierFlag::control | ModifierFlag::capsLock);
  // With Num Lock as the only bit set the flags stay at zero, so callers cannot learn its state
  // from them.
  EXPECT_EQ(K::modifierFlags(K::numLockMask), 0u);
  EXPECT_EQ(K::xModifiers(ModifierFlag::command | ModifierFlag::option), K::superMask | K::altMask);
  // Bits without an X counterpart are dropped, not misplaced.
  EXPECT_EQ(K::xModifiers(ModifierFlag::function | ModifierFlag::numericPad), 0);
}

TEST(X11KeyCodesTests, NavigationKeysCarryTheirFunctionCharactersAndFlags) {
  EXPECT_EQ(K::fixedCharacter(KeyCode::upArrow), SpecialKey::upArrow);
  EXPECT_EQ(K::fixedCharacter(KeyCode::returnKey), U'\r');
  EXPECT_EQ(K::fixedCharacter(KeyCode::f5), SpecialKey::f5);
  EXPECT_FALSE(K::fixedCharacter(KeyCode::a));
  // Arrows carry both flags, keypad digits only numericPad and Home only function; the three cases
  // keep the groups from being merged.
  EXPECT_EQ(K::keyFlags(KeyCode::leftArrow), ModifierFlag::numericPad | ModifierFlag::function);
  EXPECT_EQ(K::keyFlags(KeyCode::keypad3), ModifierFlag::numericPad);
  EXPECT_EQ(K::keyFlags(KeyCode::home), ModifierFlag::function);
  EXPECT_EQ(K::keyFlags(KeyCode::a), 0u);
}

}  // namespace
}  // namespace platform
