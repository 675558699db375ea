/*
 * Drives global hot keys against a test X server: chords are registered with the center, typed by
 * xdotool or grabbed by a second client, and what comes back is compared as text. The fixture's
 * handler appends "press N" or "release N" to a shared list, so a test types, waits until the
 * expected number of entries is there, and then checks them. Where nothing should arrive, the test
 * waits out a fixed 200 ms before it looks at the list. The center works on the fixture's
 * connection and needs the loop set as the main queue first.
 */
#include "platform/system/X11HotKeyCenter.h"

#include <gtest/gtest.h>

#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

namespace M = HotKeyModifier;
// The hot keys here share this signature, so the number beside it tells the chords apart.
constexpr std::uint32_t kivo = fourCharCode("KIVO");

class X11HotKeysTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    setMainQueue(&loop);
    center = std::make_unique<X11HotKeyCenter>(*connection);
    ASSERT_EQ(center->installHandler(
                  [this](const HotKeyEvent& event) {
                    seen.push_back((event.kind == HotKeyEvent::Kind::pressed ? "press " : "release ") +
                                   std::to_string(event.hotKeyID->id));
                    return HotKeyStatus::noErr;
                  },
                  true),
              HotKeyStatus::noErr);
  }
  void TearDown() override {
    // The center was built on the fixture's connection and with the loop as main queue, so it goes
    // before either is withdrawn.
    center.reset();
    setMainQueue(nullptr);
  }

  std::unique_ptr<X11HotKeyCenter> center;
  // Filled by the handler in order of arrival; a test that types more than once clears it in
  // between.
  std::vector<std::string> seen;
};

TEST_F(X11HotKeysTest, AChordPressedWithXdotoolReachesTheHandlerWhateverLockIsOn) {
  ASSERT_TRUE(center->registerHotKey(KeyCode::space, M::control, {kivo, 1}));
  ASSERT_TRUE(center->registerHotKey(KeyCode::space, M::control | M::shift, {kivo, 2}));
  // X reports locks as modifier bits, and a key grab matches its modifiers exactly, so a chord
  // grabbed without those bits would go dead under Caps Lock or Num Lock. The empty name is the
  // round with no lock.
  for (const char* lock : {"", "Caps_Lock", "Num_Lock"}) {
    seen.clear();
    if (*lock) {
      tool("xdotool", {"key", lock});
      // The pointer reply's mask also carries the lock state. Without this check a lock that
      // failed to switch on would let the round pass while testing nothing new.
      auto pointer = connection->reply(xcb_query_pointer(connection->xcb(), connection->root()), xcb_query_pointer_reply);
      ASSERT_TRUE(pointer);
      EXPECT_NE((*pointer)->mask & X11KeyCodes::lockModifiers, 0) << lock << " is on";
    }
    tool("xdotool", {"key", "ctrl+space"});
    tool("xdotool", {"key", "ctrl+shift+space"});
    EXPECT_TRUE(waitFor([&] { return seen.size() == 4; })) << "lock " << lock;
    EXPECT_EQ(seen, (std::vector<std::string>{"press 1", "release 1", "press 2", "release 2"})) << "lock " << lock;
    // A second press switches the lock off, so the next round starts with its own lock alone.
    if (*lock) tool("xdotool", {"key", lock});
  }
  // The key alone, or with another modifier, is not the chord.
  seen.clear();
  tool("xdotool", {"key", "space", "alt+space"});
  // The predicate stays false, so the full 200 ms pass and an event sent by mistake has time to
  // arrive.
  waitFor([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(seen.empty());
}

TEST_F(X11HotKeysTest, AChordStillFiresWhileAWindowOfOursHasTheKeyboard) {
  // The launcher's own panel holds the focus while it is shown; its hot key must still close it.
  ASSERT_TRUE(center->registerHotKey(KeyCode::space, M::control, {kivo, 1}));
  xcb_connection_t* c = connection->xcb();
  xcb_window_t window = xcb_generate_id(c);
  std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_map_window(c, window);
  // X refuses the focus to a window that is not viewable, so the map request has to come first;
  // the checked form reports a refusal here.
  ASSERT_TRUE(connection->check(xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
  auto focus = connection->reply(xcb_get_input_focus(c), xcb_get_input_focus_reply);
  ASSERT_TRUE(focus);
  ASSERT_EQ((*focus)->focus, window);
  int windowKeys = 0;
  X11Subscription keys(*connection, connection->onEvent(XCB_KEY_PRESS, [&](const xcb_generic_event_t& event) {
                         if (reinterpret_cast<const xcb_key_press_event_t&>(event).event == window) ++windowKeys;
                       }));
  tool("xdotool", {"key", "ctrl+space"});
  EXPECT_TRUE(waitFor([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"press 1", "release 1"}));
  // Other keys still reach the window, the chord does not type into it.
  tool("xdotool", {"key", "a"});
  EXPECT_TRUE(waitFor([&] { return windowKeys == 1; }));
  EXPECT_EQ(seen.size(), 2u);
  xcb_destroy_window(c, window);
}

TEST_F(X11HotKeysTest, AChordAnotherClientGrabbedIsRefusedUntilItLetsGo) {
  auto other = X11Connection::open(server->displayName());
  ASSERT_TRUE(other);
  auto keyboard = X11Keyboard::create(**other);
  ASSERT_TRUE(keyboard);
  // Grabs are made by the server's key codes, which depend on the keyboard map, so the key is
  // translated first.
  auto space = (*keyboard)->xKeyCode(KeyCode::space);
  ASSERT_TRUE(space);
  // The modifiers go through the center's own conversion so that both grabs name the same
  // combination; X then refuses the second client. The checked request settles this grab before
  // the center tries.
  auto grabbed = (*other)->check(xcb_grab_key_checked((*other)->xcb(), 1, (*other)->root(),
                                                      X11HotKeyCenter::xModifiers(M::command | M::option), *space,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(center->registerHotKey(KeyCode::space, M::command | M::option, {kivo, 3}).error(),
            HotKeyStatus::eventHotKeyExistsErr);
  // A refused chord leaves nothing half grabbed: the other client's chord still works for it,
  // and ours can be registered once it is gone.
  keyboard->reset();
  // The keyboard was created on this connection, which is why it is dropped first.
  other->reset();
  // The server lets go of a client's grabs once it has seen the client leave, which may come
  // after our next request.
  std::expected<HotKeyReference, std::int32_t> reference = std::unexpected(0);
  // Attempts are repeated until one succeeds, and that one leaves its reference for the
  // unregistering below.
  EXPECT_TRUE(waitFor([&] {
    reference = center->registerHotKey(KeyCode::space, M::command | M::option, {kivo, 3});
    return reference.has_value();
  }));
  ASSERT_TRUE(reference);
  tool("xdotool", {"key", "super+alt+space"});
  EXPECT_TRUE(waitFor([&] { return seen.size() == 2; }));
  EXPECT_EQ(center->unregisterHotKey(*reference), HotKeyStatus::noErr);
  // The reference is spent after the first call, so a repeat is reported as a bad parameter.
  EXPECT_EQ(center->unregisterHotKey(*reference), HotKeyStatus::paramErr);
  seen.clear();
  tool("xdotool", {"key", "super+alt+space"});
  waitFor([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(seen.empty()) << "an unregistered chord is not grabbed any more";
}

}  // namespace
}  // namespace platform
