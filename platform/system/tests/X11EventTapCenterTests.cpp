/*
 * Drives X11EventTapCenter on a test X server, with input posted either by xdotool, standing for
 * another program, or by X11SyntheticInput from this process. Each tap's callback records the
 * event in seen and then answers whether it may pass, while the focused window records in
 * windowKeys which keys got through. Comparing the two tells a press that was seen and swallowed
 * from one that was seen and delivered. SetUp must have the window mapped and focused before any
 * key is posted.
 */
#include "platform/system/X11EventTapCenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/system/X11SyntheticInput.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

namespace E = InputEventType;
namespace F = ModifierFlag;
using namespace std::chrono_literals;

// Taps hosted on a thread of the test's own, as a tap thread hosts them, and a focused window
// of the test's that writes down which keys reached it.
class X11EventTapsTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    auto made = X11Keyboard::create(*connection);
    ASSERT_TRUE(made);
    keyboard = std::move(*made);
    center = X11EventTapCenter::open(server->displayName());
    ASSERT_TRUE(center);
    // The loop starts with no taps; tap() adds their sources to it later from the test's thread.
    tapThread = std::thread([this] { tapLoop.run(); });
    window = connection->generateId();
    // Structure events bring the map notice SetUp waits for, key presses the keys the tests
    // compare.
    std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    bool mapped = false;
    subscription = X11Subscription(*connection, connection->onWindow(window, [&, this](const xcb_generic_event_t& e) {
      // The mask drops the top bit, which the server sets on events another client sent with
      // SendEvent.
      if ((e.response_type & 0x7f) == XCB_MAP_NOTIFY) mapped = true;
      if ((e.response_type & 0x7f) != XCB_KEY_PRESS) return;
      // The keys, not the modifiers held with them.
      auto key = keyboard->virtualKey(reinterpret_cast<const xcb_key_press_event_t&>(e).detail);
      if (key && !X11KeyCodes::isModifierKey(*key)) windowKeys.push_back(*key);
    }));
    xcb_map_window(connection->xcb(), window);
    // X refuses the focus to a window that is not viewable, so the mapping has to be complete
    // before the call below.
    ASSERT_TRUE(waitFor([&] { return mapped; }));
    ASSERT_TRUE(connection->check(
        xcb_set_input_focus_checked(connection->xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME)));
  }
  // The taps go while their loop and center still exist, then the loop is stopped and its thread
  // joined, and the center goes last. The thread is not joinable if SetUp gave up before starting
  // it.
  void TearDown() override {
    taps.clear();
    tapLoop.stop();
    if (tapThread.joinable()) tapThread.join();
    center.reset();
  }

  // Gives back a borrowed pointer, or null if the center makes no tap; taps owns the object until
  // TearDown. The lock covers only the recording and is released before answer is asked, so a slow
  // answer does not keep the test from reading events(). With no answer given, everything passes.
  EventTap* tap(EventTapOption option, std::uint64_t mask, std::vector<EventTapChord> chords = {},
                std::function<bool(const InputEvent&)> answer = {}) {
    auto made = center->createTap(option, mask, std::move(chords), [this, answer](std::uint32_t, const InputEvent& e) {
      {
        std::lock_guard lock(mutex);
        seen.push_back(e);
      }
      return answer ? answer(e) : true;
    });
    if (!made) return nullptr;
    made->addSource(tapLoop);
    taps.push_back(std::move(made));
    return taps.back().get();
  }
  void clear() {
    std::lock_guard lock(mutex);
    seen.clear();
  }
  // A copy, so a test can go through it while the tap thread records more.
  std::vector<InputEvent> events() {
    std::lock_guard lock(mutex);
    return seen;
  }
  // Waits for at least count events, then demands exactly that many: with three recorded,
  // seenCount(2) is false. An event that arrives after the check goes unnoticed.
  bool seenCount(std::size_t count) {
    return waitFor([&] { return events().size() >= count; }, 3000ms) && events().size() == count;
  }
  // Gives, for example, "down 0 shift 'A'": kind, key code, held modifiers, then the characters if
  // there are any.
  std::string describe(const InputEvent& e) {
    std::string kind = e.type == E::keyDown ? "down" : e.type == E::keyUp ? "up" : e.type == E::flagsChanged ? "flags" : "?";
    std::string text = kind + " " + std::to_string(e.keyCode());
    if (e.flags & F::shift) text += " shift";
    if (e.flags & F::control) text += " control";
    if (!e.characters.empty()) text += " '" + e.characters + "'";
    return text;
  }

  std::unique_ptr<X11EventTapCenter> center;
  RunLoop tapLoop;
  std::thread tapThread;
  std::vector<std::unique_ptr<EventTap>> taps;
  std::mutex mutex;
  std::vector<InputEvent> seen;
  xcb_window_t window = 0;
  X11Subscription subscription;
  std::unique_ptr<X11Keyboard> keyboard;
  std::vector<std::uint16_t> windowKeys;
};

TEST_F(X11EventTapsTest, AListeningTapSeesKeysModifiersAndThePointerWithTheFieldsThePartsRead) {
  ASSERT_TRUE(tap(EventTapOption::listenOnly,
                  E::maskBit(E::keyDown) | E::maskBit(E::keyUp) | E::maskBit(E::flagsChanged)));
  tool("xdotool", {"keydown", "shift", "keydown", "a", "keyup", "a", "keyup", "shift"});
  // The result is not used: if the number is off, the comparison below fails and prints the whole
  // list.
  seenCount(4);
  std::vector<std::string> described;
  for (const auto& e : events()) described.push_back(describe(e));
  // A flags event carries the state after the change, so pressing shift shows "shift" and
  // releasing it does not. The key-up brings no characters.
  EXPECT_EQ(described, (std::vector<std::string>{"flags 56 shift", "down 0 shift 'A'", "up 0 shift", "flags 56"}));
  // xdotool posts through XTest, as on-screen keyboards and remote desktops do for the person.
  for (const auto& e : events()) EXPECT_EQ(e.sourcePid(), 0) << "another program's posted keys are the person's";

  // Our own synthetic keys come back through the tap as well, marked as this process's.
  clear();
  auto input = X11SyntheticInput::open(server->displayName());
  ASSERT_TRUE(input);
  InputEvent typed = InputEvent::key(0, true);
  // The code says key 0, which is a, but the characters say q. The tap then reports key 12, so the
  // text decides which key is posted.
  typed.characters = "q";
  ASSERT_TRUE(input->post(typed, EventPostLocation::hid));
  ASSERT_TRUE(waitFor([&] { return events().size() >= 2; }, 3000ms));
  EXPECT_EQ(describe(events()[0]), "down 12 'q'");
  for (const auto& e : events()) EXPECT_EQ(e.sourcePid(), ::getpid());
  // The same key from another program afterwards is the person's again.
  clear();
  tool("xdotool", {"key", "q"});
  ASSERT_TRUE(seenCount(2));
  for (const auto& e : events()) EXPECT_EQ(e.sourcePid(), 0);
}

TEST_F(X11EventTapsTest, PointerMovesAndClicksArriveWhereThePointerIs) {
  ASSERT_TRUE(tap(EventTapOption::listenOnly,
                  E::maskBit(E::mouseMoved) | E::maskBit(E::leftMouseDown) | E::maskBit(E::leftMouseDragged)));
  tool("xdotool", {"mousemove", "100", "200"});
  ASSERT_TRUE(waitFor([&] { return !events().empty(); }, 3000ms));
  EXPECT_EQ(events().back().type, E::mouseMoved);
  EXPECT_EQ(events().back().location, (Point{100, 200})) << "pointer moved through XTest makes no raw motion";
  clear();
  // Moving with the button held makes a drag, not a mouseMoved. The press still belongs to the old
  // place, 100,200, and the drag to the new one.
  tool("xdotool", {"mousedown", "1", "mousemove", "120", "210", "mouseup", "1"});
  auto has = [&](std::uint32_t type, Point where) {
    return std::ranges::any_of(events(), [&](const InputEvent& e) { return e.type == type && e.location == where; });
  };
  EXPECT_TRUE(waitFor([&] { return has(E::leftMouseDown, {100, 200}) && has(E::leftMouseDragged, {120, 210}); }, 3000ms))
      << events().size() << " events";
}

TEST_F(X11EventTapsTest, AFilteringTapHoldsBackTheChordsItNamesAndOnlyThose) {
  // Atomic because the test changes it while the answer reads it on the tap thread.
  std::atomic<bool> swallow{true};
  EventTapChord controlLeft{KeyCode::leftArrow, F::control};
  ASSERT_TRUE(tap(EventTapOption::filtering, E::maskBit(E::keyDown), {controlLeft},
                  [&](const InputEvent& e) { return !(swallow && e.keyCode() == KeyCode::leftArrow); }));
  tool("xdotool", {"key", "ctrl+Left", "b"});
  ASSERT_TRUE(waitFor([&] { return events().size() >= 2 && !windowKeys.empty(); }, 3000ms));
  ASSERT_EQ(events().size(), 2u) << "the grabbed press is seen once";
  EXPECT_EQ(events()[0].keyCode(), KeyCode::leftArrow);
  EXPECT_TRUE(events()[0].flags & F::control);
  EXPECT_EQ(events()[0].sourcePid(), 0) << "another program posted it for the person";
  EXPECT_EQ(events()[1].keyCode(), KeyCode::b);
  // The condition is never true, so this simply waits 200 ms, giving a press that was wrongly let
  // through time to show up in the window.
  waitFor([] { return false; }, 200ms);
  EXPECT_EQ(windowKeys, std::vector<std::uint16_t>{KeyCode::b}) << "only b reached the window";

  swallow = false;
  // With b left in the list, the wait for one key would be met before the new press arrived.
  windowKeys.clear();
  tool("xdotool", {"key", "ctrl+Left"});
  EXPECT_TRUE(waitFor([&] { return windowKeys.size() == 1; }, 3000ms)) << "a press the tap lets go reaches the window";

  // The chord posted by this process reaches the grabbing tap marked as ours, so that its owner
  // can let it pass as the program's own key, not the person's chord.
  clear();
  auto input = X11SyntheticInput::open(server->displayName());
  ASSERT_TRUE(input);
  ASSERT_TRUE(input->post(InputEvent::key(KeyCode::leftArrow, true, F::control), EventPostLocation::hid));
  ASSERT_TRUE(input->post(InputEvent::key(KeyCode::leftArrow, false, F::control), EventPostLocation::hid));
  ASSERT_TRUE(waitFor([&] { return !events().empty(); }, 3000ms));
  // The mask asks for key-downs only, and a modifier's press arrives as flagsChanged, so the arrow
  // comes first.
  EXPECT_EQ(events()[0].keyCode(), KeyCode::leftArrow);
  EXPECT_EQ(events()[0].sourcePid(), ::getpid());
}

TEST_F(X11EventTapsTest, ATapThatKeepsTheKeyboardWaitingIsSwitchedOffAndThePressGoesOn) {
  // The answer is to swallow the press, but it takes 1.5 s to give. That the window gets the key
  // all the same shows the time limit decided, not the answer. Only key-downs are slowed, so the
  // notice of the switch-off is recorded without another delay.
  EventTap* slow = tap(EventTapOption::filtering, E::maskBit(E::keyDown), {{KeyCode::rightArrow, F::control}},
                       [](const InputEvent& e) {
                         if (e.type == E::keyDown) std::this_thread::sleep_for(1500ms);
                         return false;
                       });
  ASSERT_TRUE(slow);
  tool("xdotool", {"key", "ctrl+Right"});
  EXPECT_TRUE(waitFor([&] { return windowKeys.size() == 1; }, 4000ms));
  EXPECT_FALSE(slow->isEnabled());
  // The press and then the notice, which reaches the callback although the mask names only
  // keyDown. It can be recorded only once the sleeping callback has returned, hence a wait of its
  // own.
  ASSERT_TRUE(waitFor([&] { return events().size() == 2; }, 3000ms));
  EXPECT_EQ(events()[1].type, E::tapDisabledByTimeout);
}

}  // namespace
}  // namespace platform
