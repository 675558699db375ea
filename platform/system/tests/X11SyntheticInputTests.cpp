#include "platform/system/X11SyntheticInput.h"

#include <gtest/gtest.h>

#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

namespace F = ModifierFlag;

// A window of the test's own that has the keyboard focus and writes down what it is typed.
class X11SyntheticInputTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    auto made = X11Keyboard::create(*connection);
    ASSERT_TRUE(made);
    keyboard = std::move(*made);
    window = connection->generateId();
    std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    bool mapped = false;
    subscription = X11Subscription(*connection, connection->onWindow(window, [&, this](const xcb_generic_event_t& event) {
      std::uint8_t type = event.response_type & 0x7f;
      if (type == XCB_MAP_NOTIFY) mapped = true;
      if (type != XCB_KEY_PRESS) return;
      const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
      auto pressed = keyboard->press(key.detail, key.state);
      keyboard->release(key.detail, key.state);
      if (!pressed) {
        // A key code of no key of the layout (a spare one lent to a character) means what the
        // current key map says.
        xkb_state* state = xkb_state_new(keyboard->keymap());
        xkb_state_update_mask(state, key.state & 0xff, 0, 0, 0, 0, 0);
        char text[16] = {};
        xkb_state_key_get_utf8(state, key.detail, text, sizeof text);
        xkb_state_unref(state);
        typed += text;
        return;
      }
      if (pressed->isModifier) return;
      auto chord = key.state & (X11KeyCodes::controlMask | X11KeyCodes::superMask | X11KeyCodes::altMask);
      if (chord != 0) {
        typed += "[" + std::string(chord & X11KeyCodes::controlMask ? "ctrl+" : "") +
                 (chord & X11KeyCodes::superMask ? "super+" : "") + pressed->charactersIgnoringModifiers + "]";
      } else {
        typed += keyboard->characters(key.detail, key.state);
      }
    }));
    xcb_map_window(connection->xcb(), window);
    ASSERT_TRUE(waitFor([&] { return mapped; }));
    ASSERT_TRUE(connection->check(
        xcb_set_input_focus_checked(connection->xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME)));
    input = X11SyntheticInput::open(server->displayName());
    ASSERT_TRUE(input);
  }
  void TearDown() override { input.reset(); }

  bool typedBecomes(const std::string& expected) {
    waitFor([&] { return typed == expected; });
    return typed == expected;
  }
  void press(std::uint16_t key, std::uint64_t flags = 0) { ASSERT_TRUE(input->pressKey(key, flags)); }

  std::unique_ptr<X11Keyboard> keyboard;
  xcb_window_t window = 0;
  X11Subscription subscription;
  std::unique_ptr<X11SyntheticInput> input;
  std::string typed;
};

TEST_F(X11SyntheticInputTest, KeysArriveWithExactlyTheirModifiersAndThePasteChordIsControlV) {
  press(KeyCode::a);
  press(KeyCode::a, F::shift);
  press(KeyCode::v, F::command);
  press(KeyCode::v, F::command | F::control);
  EXPECT_TRUE(typedBecomes("aA[ctrl+v][ctrl+super+v]")) << typed;

  // A modifier the user holds is let go of for the key and held again after it.
  auto superHeld = [&] {
    auto pointer = connection->reply(xcb_query_pointer(connection->xcb(), connection->root()), xcb_query_pointer_reply);
    return pointer && ((*pointer)->mask & X11KeyCodes::superMask) != 0;
  };
  tool("xdotool", {"keydown", "super"});
  // xdotool's connection is not ours: its key-down may still be on its way when it exits, and a
  // key posted before the server has it would meet no held modifier to let go of.
  ASSERT_TRUE(waitFor(superHeld)) << "the user's key-down reached the server";
  typed.clear();
  press(KeyCode::b);
  EXPECT_TRUE(typedBecomes("b")) << typed;
  EXPECT_TRUE(waitFor(superHeld)) << "held by the user again after the key";
  tool("xdotool", {"keyup", "super"});
}

TEST_F(X11SyntheticInputTest, CharactersOffTheLayoutAreTypedOnASpareKeyThatIsGivenBack) {
  auto typeText = [&](const std::string& text) {
    InputEvent event = InputEvent::key(0, true);
    event.characters = text;
    ASSERT_TRUE(input->post(event, EventPostLocation::hid));
  };
  typeText("Hej, bl\xC3\xA5\xE2\x82\xAC \xCE\xA9!");
  EXPECT_TRUE(typedBecomes("Hej, bl\xC3\xA5\xE2\x82\xAC \xCE\xA9!")) << typed;
  // Once the typing has landed the spare key codes give nothing again.
  const xcb_setup_t* setup = xcb_get_setup(connection->xcb());
  auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto givesEuro = [&] {
    auto mapping = connection->reply(xcb_get_keyboard_mapping(connection->xcb(), setup->min_keycode, count),
                                     xcb_get_keyboard_mapping_reply);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
    int total = xcb_get_keyboard_mapping_keysyms_length(mapping->get());
    return std::find(syms, syms + total, 0x20ac) != syms + total;  // the euro sign's keysym
  };
  EXPECT_TRUE(waitFor([&] { return !givesEuro(); }, std::chrono::milliseconds(2000)));
}

TEST_F(X11SyntheticInputTest, GesturesCannotBePosted) {
  InputEvent swipe;
  swipe.type = InputEventType::dockGesture;
  EXPECT_FALSE(input->post(swipe, EventPostLocation::session));
}

}  // namespace
}  // namespace platform
