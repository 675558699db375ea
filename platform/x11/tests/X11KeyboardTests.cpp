/*
 * Runs X11Keyboard against a real X server: the fixture opens the connection, the keyboard is
 * created on it, and outside tools or raw XCB requests change the layout and modifiers. Direct
 * calls to characters, press and release are checked at once, while changes made on the server
 * arrive through the run loop, so those tests install a handler first and then wait with waitFor.
 * Keys are looked up by virtual code, so the tests hold no fixed X key codes except 0, 8 and 255.
 */
#include "platform/x11/X11Keyboard.h"

#include <gtest/gtest.h>

#include "platform/foundation/VirtualKeys.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

namespace K = X11KeyCodes;

class X11KeyboardTests : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    // The keyboard is built on the fixture's connection, so the base SetUp has to run first.
    auto created = X11Keyboard::create(*connection);
    ASSERT_TRUE(created) << created.error().message;
    keyboard = std::move(*created);
  }
  xcb_keycode_t key(std::uint16_t virtualKey) {
    auto code = keyboard->xKeyCode(virtualKey);
    // ASSERT_TRUE needs a function that returns void, so a missing key is recorded as a failure
    // here and the test goes on with key code 0.
    EXPECT_TRUE(code) << virtualKey;
    return code.value_or(0);
  }
  std::unique_ptr<X11Keyboard> keyboard;
};

TEST_F(X11KeyboardTests, KeysTypeTheirLayoutsCharactersUnderModifiers) {
  xcb_keycode_t a = key(KeyCode::a);
  EXPECT_EQ(keyboard->virtualKey(a), KeyCode::a);
  struct Case {
    std::uint16_t state;
    const char* characters;
    const char* ignoringModifiers;
  };
  // Caps Lock changes only the typed text and Shift changes both columns. Control turns the letter
  // into its control character, 'a' (0x61) & 0x1F = 0x01, while the second column keeps the plain
  // letter.
  const Case cases[] = {
      {0, "a", "a"},
      {K::shiftMask, "A", "A"},
      {K::lockMask, "A", "a"},
      {K::controlMask, "\x01", "a"},
      {K::superMask, "a", "a"},
      {K::superMask | K::shiftMask, "A", "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyboard->characters(a, c.state), c.characters) << c.state;
    EXPECT_EQ(keyboard->charactersIgnoringModifiers(a, c.state), c.ignoringModifiers) << c.state;
  }
  EXPECT_EQ(keyboard->characters(key(KeyCode::digit2), K::shiftMask), "@");
  EXPECT_EQ(keyboard->characters(key(KeyCode::upArrow), 0), "\xEF\x9C\x80");  // U+F700
  EXPECT_EQ(keyboard->characters(key(KeyCode::shift), 0), "");
}

TEST_F(X11KeyboardTests, PressesCarryFlagsAndRepeatsAndUnknownKeysTypeNothing) {
  xcb_keycode_t left = key(KeyCode::leftArrow);
  auto first = keyboard->press(left, K::superMask);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->keyCode, KeyCode::leftArrow);
  // Command comes from the Super bit in the state; the other two flags come from the arrow key
  // itself.
  EXPECT_EQ(first->modifierFlags, ModifierFlag::command | ModifierFlag::numericPad | ModifierFlag::function);
  EXPECT_FALSE(first->isARepeat);
  // A press counts as a repeat when the same key was pressed before without a release in between.
  // The release below ends that, so the third press is a first one again.
  EXPECT_TRUE(keyboard->press(left, K::superMask)->isARepeat);
  EXPECT_FALSE(keyboard->release(left, K::superMask)->isARepeat);
  EXPECT_FALSE(keyboard->press(left, 0)->isARepeat);

  // Key codes outside the map, or keys the table has no code for, give no event at all.
  EXPECT_FALSE(keyboard->press(255, 0));
  EXPECT_FALSE(keyboard->virtualKey(0));
  EXPECT_EQ(keyboard->characters(255, 0), "");
}

TEST_F(X11KeyboardTests, ALayoutChangeOnTheServerIsFollowed) {
  xcb_keycode_t y = key(KeyCode::y);
  EXPECT_EQ(keyboard->characters(y, 0), "y");
  int changes = 0;
  keyboard->setChangeHandler([&] { ++changes; });
  tool("setxkbmap", {"-layout", "de"});
  // Both conditions are needed: the handler must have run, and the new layout must already be the
  // one that characters reads.
  ASSERT_TRUE(waitFor([&] { return changes > 0 && keyboard->characters(y, 0) == "z"; }));
  // The key keeps its position's code whatever it types now.
  EXPECT_EQ(keyboard->virtualKey(y), KeyCode::y);
  EXPECT_EQ(keyboard->characters(key(KeyCode::semicolon), 0), "ö");
}

TEST_F(X11KeyboardTests, AKeyCodeBoundForAMomentTypesItsCharacterWithoutAPosition) {
  // Key code 8 has no name in the server's key map: nothing types through it until a program
  // binds a character to it, as xdotool does for text the layout lacks.
  constexpr xcb_keycode_t spare = 8;
  ASSERT_FALSE(keyboard->virtualKey(spare));
  EXPECT_FALSE(keyboard->press(spare, 0));
  keyboard->release(spare, 0);
  auto bind = [&](std::vector<xcb_keysym_t> keysyms) {
    // Rebinds one key code with the given keysyms, the plain one first and the shifted one second.
    // XCB only queues the request; waitFor flushes the connection before it serves the loop.
    xcb_change_keyboard_mapping(connection->xcb(), 1, spare, static_cast<std::uint8_t>(keysyms.size()), keysyms.data());
  };
  int changes = 0;
  keyboard->setChangeHandler([&] { ++changes; });
  bind({0x00f8, 0x00d8});  // oslash, Ooblique
  // The condition itself presses the key, so the release after it is needed, or the first case
  // below would start with the key held down.
  ASSERT_TRUE(waitFor([&] { return changes > 0 && keyboard->press(spare, 0).has_value(); }));
  keyboard->release(spare, 0);
  struct Case {
    std::uint16_t state;
    const char* characters;
    std::uint64_t flags;
  };
  // Control has no control character to make from ø, so the text stays as it is and only the flag
  // shows the modifier.
  const Case cases[] = {{0, "ø", 0}, {K::shiftMask, "Ø", ModifierFlag::shift}, {K::controlMask, "ø", ModifierFlag::control}};
  for (const Case& c : cases) {
    auto key = keyboard->press(spare, c.state);
    ASSERT_TRUE(key) << c.state;
    EXPECT_EQ(key->keyCode, KeyCode::unpositioned);
    EXPECT_EQ(key->characters, c.characters);
    EXPECT_EQ(key->charactersIgnoringModifiers, c.characters);
    EXPECT_EQ(key->modifierFlags, c.flags);
    EXPECT_FALSE(key->isModifier);
    keyboard->release(spare, c.state);
  }
  // Bound to a key that types no printable text, it gives no event: it would act as a key
  // that has no code.
  changes = 0;
  bind({0xff0d, 0});  // Return
  // The counter was set back to zero, so this wait ends on the new binding and not on the earlier
  // one.
  ASSERT_TRUE(waitFor([&] { return changes > 0; }));
  EXPECT_FALSE(keyboard->press(spare, 0));
}

TEST_F(X11KeyboardTests, ModifierChangesOnTheServerAreReported) {
  std::vector<std::uint64_t> reported;
  // No press or release goes through the keyboard object here: the handler hears of Shift from the
  // server alone.
  keyboard->setModifiersHandler([&](std::uint64_t flags) { reported.push_back(flags); });
  tool("xdotool", {"keydown", "shift"});
  ASSERT_TRUE(waitFor([&] { return !reported.empty(); }));
  EXPECT_EQ(reported.back(), ModifierFlag::shift);
  EXPECT_EQ(keyboard->modifierFlags(), ModifierFlag::shift);
  tool("xdotool", {"keyup", "shift"});
  ASSERT_TRUE(waitFor([&] { return reported.size() >= 2; }));
  EXPECT_EQ(reported.back(), 0u);
}

}  // namespace
}  // namespace platform
