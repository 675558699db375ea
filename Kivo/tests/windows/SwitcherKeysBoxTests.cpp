/*
 * Checks how the switcher's key handler decides which key events go on to other programs and which
 * ones start, step, cancel or release a session. Keys wires the handler to two recording taps and
 * a list of sent events; down() and flags() build an event, pass it straight to handle() and
 * return its answer, true when the event goes on and false when it is swallowed. A session begins
 * with the bound chord and ends on Escape or when a chord modifier is let go, so each call in a
 * test starts from the state the earlier ones left.
 */
#include "Kivo/windows/SwitcherKeysBox.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

namespace Type = platform::InputEventType;
using Box = SwitcherKeysBox;

// Keeps the two switches the handler flips for the tests to read. It needs no run loop, since
// events reach handle() directly.
class RecordingTap final : public platform::EventTap {
 public:
  void setEnabled(bool on) override { enabled = on; }
  bool isEnabled() const override { return enabled; }
  void addSource(platform::RunLoop&) override {}
  void invalidate() override {}
  bool isValid() const override { return true; }
  void holdKeyboard(bool hold) override { holding = hold; }
  bool enabled = false;
  bool holding = false;
};

struct Keys {
  Box box;
  RecordingTap modifiers;
  RecordingTap chord;
  std::vector<SwitcherKeyEvent> events;
  // The box holds the addresses of both taps and its callback captures this, so a Keys object must
  // stay where it was built and not be copied or moved.
  explicit Keys(std::uint64_t held, std::int64_t key = 50) {
    box.binding = Box::Binding{key, held};
    box.modifierTap = &modifiers;
    box.keyTap = &chord;
    box.onEvent = [this](const SwitcherKeyEvent& e) { events.push_back(e); };
  }
  // The default source of 0 plays a key from the keyboard; a test passes -1 for one posted by a
  // program, which must not start a session.
  bool down(std::uint16_t code, std::uint64_t flags, std::int64_t source = 0) {
    auto event = platform::InputEvent::key(code, true, flags);
    event.setIntegerField(platform::InputEventField::sourceUnixProcessID, source);
    return box.handle(Type::keyDown, event);
  }
  bool flags(std::uint64_t flags) {
    platform::InputEvent event;
    event.type = Type::flagsChanged;
    event.flags = flags;
    return box.handle(Type::flagsChanged, event);
  }
};

TEST(SwitcherKeysBoxTests, TheChordStartsASessionOnlyWithExactlyItsModifiers) {
  Keys keys(Box::commandFlag);
  EXPECT_TRUE(keys.down(50, Box::commandFlag | Box::optionFlag));  // another chord goes on
  EXPECT_TRUE(keys.down(50, Box::commandFlag, -1));                 // posted by a program
  EXPECT_TRUE(keys.down(12, Box::commandFlag));
  EXPECT_TRUE(keys.events.empty());
  EXPECT_FALSE(keys.modifiers.enabled);

  EXPECT_FALSE(keys.down(50, Box::commandFlag | Box::shiftFlag));  // Shift: backwards
  EXPECT_EQ(keys.events, (std::vector{SwitcherKeyEvent::press(true, 1)}));
  EXPECT_TRUE(keys.modifiers.enabled);
  EXPECT_TRUE(keys.chord.holding) << "the session's keys are the switcher's alone";
  // The session keeps the bound modifiers alone, without the Shift that merely chose the
  // direction.
  EXPECT_EQ(keys.box.active, Box::commandFlag);

  Keys unbound(Box::commandFlag);
  unbound.box.binding.reset();
  EXPECT_TRUE(unbound.down(50, Box::commandFlag));
}

TEST(SwitcherKeysBoxTests, WithinASessionEveryKeyIsSwallowedAndOnlyTheSwitcherKeysStep) {
  Keys keys(Box::commandFlag);
  ASSERT_FALSE(keys.down(50, Box::commandFlag));
  EXPECT_FALSE(keys.down(48, Box::commandFlag));                     // Tab: swallowed, nothing sent
  EXPECT_FALSE(keys.down(0, Box::commandFlag));                      // a letter likewise
  EXPECT_FALSE(keys.down(124, Box::commandFlag | Box::shiftFlag));   // the arrows ignore Shift
  EXPECT_FALSE(keys.down(123, Box::commandFlag));
  EXPECT_FALSE(keys.down(50, Box::commandFlag | Box::shiftFlag));    // the chord key with Shift
  EXPECT_FALSE(keys.down(53, Box::commandFlag));                     // Escape cancels
  // Seven keys were swallowed but five events came out: the chord itself, right arrow, left arrow,
  // the chord key with Shift, and Escape. Tab and the letter left none.
  EXPECT_EQ(keys.events, (std::vector{SwitcherKeyEvent::press(false, 1), SwitcherKeyEvent::press(false, 1),
                                      SwitcherKeyEvent::press(true, 1), SwitcherKeyEvent::press(true, 1),
                                      SwitcherKeyEvent::cancel(1)}));
  EXPECT_FALSE(keys.box.active);
  EXPECT_FALSE(keys.modifiers.enabled);
  EXPECT_FALSE(keys.chord.holding);
  EXPECT_TRUE(keys.down(48, Box::commandFlag));  // the session is over: keys go on again

  keys.box.onEvent = nullptr;  // without a listener the answers stay the same
  EXPECT_FALSE(keys.down(50, Box::commandFlag));
  // The counter went from 1 to 2, so a session begins whether or not anyone listens.
  EXPECT_EQ(keys.box.session, 2);
}

TEST(SwitcherKeysBoxTests, LettingGoOfOneChordModifierReleasesAndTheChangeStillGoesOn) {
  Keys keys(Box::commandFlag | Box::optionFlag);
  ASSERT_FALSE(keys.down(50, Box::commandFlag | Box::optionFlag));
  EXPECT_TRUE(keys.flags(Box::commandFlag | Box::optionFlag | Box::shiftFlag));  // Shift added: nothing
  EXPECT_EQ(keys.events.size(), 1u);
  // The chord needs both modifiers, so losing one ends the session although Command is still down.
  EXPECT_TRUE(keys.flags(Box::commandFlag));  // Option let go
  EXPECT_EQ(keys.events.back(), SwitcherKeyEvent::release(1));
  EXPECT_FALSE(keys.box.active);
  EXPECT_FALSE(keys.modifiers.enabled);
  EXPECT_FALSE(keys.chord.holding);
  // Command goes up too, but the session is already over, so no second release is sent.
  EXPECT_TRUE(keys.flags(0));
  EXPECT_EQ(keys.events.size(), 2u);
}

}  // namespace
}  // namespace kivo
