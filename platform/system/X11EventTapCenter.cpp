#include "platform/system/X11EventTapCenter.h"

#include <unistd.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <future>
#include <map>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/system/OwnPostedKeys.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/X11ServiceThread.h"
#include "platform/system/X11Swipes.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11Screens.h"

namespace platform {

namespace {

namespace E = InputEventType;
namespace F = ModifierFlag;
namespace Field = InputEventField;

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "input");
  return logger;
}

// The XInput 2.4 events of a touchpad swipe (numbers 30 to 32), as a two-word event mask; the
// protocol headers here name no mask bits for them.
constexpr std::uint32_t swipeMask[2] = {(1u << 30) | (1u << 31), 1u << 0};

constexpr std::array<std::uint16_t, 4> lockCombinations{0, X11KeyCodes::lockMask, X11KeyCodes::numLockMask,
                                                        X11KeyCodes::lockMask | X11KeyCodes::numLockMask};
constexpr std::uint64_t chordFlags = F::shift | F::control | F::option | F::command;
// How long the keyboard waits for a filtering tap's answer before the press goes on regardless.
constexpr std::chrono::milliseconds answerLimit{1000};
// Posted by a program we cannot name.
constexpr std::int64_t unknownPoster = -1;
// Who posted a key: keys from an XTest device are the person's (an on-screen keyboard, a remote
// desktop, a switch-access tool post that way for them) unless this process posted them.
std::int64_t keyPoster(bool fromXTest, xcb_keycode_t keycode, bool pressed) {
  if (!fromXTest) return 0;
  return OwnPostedKeys::take(keycode, pressed) ? static_cast<std::int64_t>(::getpid()) : 0;
}

struct TapState {
  EventTapOption option = EventTapOption::listenOnly;
  std::uint64_t mask = 0;
  std::vector<EventTapChord> chords;
  EventTap::Callback callback;
  std::atomic<bool> enabled{true};
  std::atomic<bool> valid{true};
  std::atomic<RunLoop*> loop{nullptr};
  // The X key codes and modifiers grabbed for the chords (on the service thread).
  std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs;
  std::atomic<bool> chordTaken{false};

  bool accepts(std::uint32_t type) const {
    return valid && enabled && loop.load() != nullptr && (mask & E::maskBit(type)) != 0;
  }
};

// Between the taps and their center, which may end first.
struct Link {
  std::mutex mutex;
  X11ServiceThread* service = nullptr;
  std::function<void(const std::shared_ptr<TapState>&)> release;
  std::function<void(const std::shared_ptr<TapState>&, bool)> hold;
  std::function<void()> swipes;
};

class X11EventTap final : public EventTap {
 public:
  X11EventTap(std::shared_ptr<TapState> state, std::shared_ptr<Link> link)
      : state_(std::move(state)), link_(std::move(link)) {}
  ~X11EventTap() override { invalidate(); }

  void setEnabled(bool enabled) override {
    if (!state_->valid || state_->enabled.exchange(enabled) == enabled) return;
    if (state_->option != EventTapOption::filtering || (state_->mask & E::maskBit(E::dockGesture)) == 0) return;
    // The touchpad's swipes are held back only while a tap that may swallow them listens.
    std::lock_guard lock(link_->mutex);
    if (link_->service) link_->service->post([link = link_] { link->swipes(); });
  }
  bool isEnabled() const override { return state_->valid && state_->enabled; }
  bool chordTaken() const override { return state_->chordTaken; }
  void addSource(RunLoop& loop) override { state_->loop = &loop; }
  void invalidate() override {
    if (!state_->valid.exchange(false)) return;
    state_->enabled = false;
    std::lock_guard lock(link_->mutex);
    if (link_->service) {
      auto state = state_;
      auto link = link_;
      link_->service->perform([&] { link->release(state); });
    }
  }
  bool isValid() const override { return state_->valid; }
  void holdKeyboard(bool hold) override {
    if (hold && !state_->valid) return;
    std::lock_guard lock(link_->mutex);
    // Posted, not waited for: the callback that asks runs while the service thread waits for it.
    if (link_->service) link_->service->post([state = state_, link = link_, hold] { link->hold(state, hold); });
  }

 private:
  std::shared_ptr<TapState> state_;
  std::shared_ptr<Link> link_;
};

}  // namespace

struct X11EventTapCenter::State {
  explicit State(X11ServiceThread& service);
  ~State();

  void readDevices();
  void resetTracking();
  Point global(double rootX, double rootY) const;
  Point pointer();
  void deliver(const InputEvent& event, const TapState* skipping = nullptr);
  // Key-downs go to `only` alone when it is given: the keys of a held keyboard are its holder's.
  void deliverKey(const InputEvent& event, const TapState* skipping, const std::shared_ptr<TapState>& only);
  void onRawKey(const xcb_input_raw_key_press_event_t& raw, bool pressed);
  // What a key does to the tracked keyboard, and the event the taps get of it.
  void onKey(xcb_keycode_t keycode, bool pressed, std::uint32_t time, std::int64_t poster, bool repeat,
             const TapState* skipping, const std::shared_ptr<TapState>& only);
  // The keys that reach us through a grab of ours, in place of the raw events the server then
  // keeps from us.
  void onGrabbedKey(const xcb_key_press_event_t& key, bool pressed);
  bool isGrabbing() const { return passiveKey.has_value() || holder.lock() != nullptr; }
  void onRawButton(const xcb_input_raw_button_press_event_t& raw, bool pressed);
  void onMotion(Point location, std::uint32_t time, std::uint16_t sourceid);
  void onGrabbedPress(const xcb_key_press_event_t& press);
  void onSwipe(const xcb_input_gesture_swipe_begin_event_t& swipe, std::uint16_t type);
  // Swipes of three fingers and more go to us alone while an enabled filtering tap wants them, as
  // the desktop's own switching between desktops would take them; at any other time they are the
  // programs' (a grab cannot tell a sideways swipe from an upward one when it begins).
  void grabSwipes(bool grab);
  void updateSwipeGrab();
  void grab(TapState& tap);
  void release(const std::shared_ptr<TapState>& tap);
  void hold(const std::shared_ptr<TapState>& tap, bool hold);
  const TapState* grabberOf(xcb_keycode_t key, std::uint16_t modifiers) const;

  X11ServiceThread& service;
  X11Connection& x;
  std::shared_ptr<Link> link = std::make_shared<Link>();
  std::unique_ptr<X11Keyboard> keyboard;
  std::unique_ptr<X11Screens> screens;
  xkb_state* tracked = nullptr;  // the keyboard as the raw events have moved it
  std::bitset<256> keysDown;
  bool hasInput = false;
  std::uint8_t inputOpcode = 0;
  std::map<std::uint16_t, bool> posting;  // device id -> whether it is an XTest device
  std::vector<std::weak_ptr<TapState>> taps;  // newest first
  std::bitset<32> buttons;
  std::optional<Point> lastLocation;
  std::vector<X11Subscription> subscriptions;
  std::weak_ptr<TapState> holder;  // the tap holding the keyboard
  // The key whose press set off one of our passive grabs, while that grab lasts (until the key
  // is let go, or the press is replayed to the programs).
  std::optional<xcb_keycode_t> passiveKey;
  // Who posted the last raw key event: the grabbed key that follows it does not say.
  struct RawKey {
    xcb_keycode_t keycode;
    bool pressed;
    std::int64_t poster;
  };
  std::optional<RawKey> lastRaw;
  std::int64_t grabbedPoster(xcb_keycode_t keycode, bool pressed) const {
    return lastRaw && lastRaw->keycode == keycode && lastRaw->pressed == pressed ? lastRaw->poster : 0;
  }
  bool hasGestures = false;
  bool swipesGrabbed = false;
  std::optional<SwipeTranslator> swipes;
};

X11EventTapCenter::State::State(X11ServiceThread& thread) : service(thread), x(thread.connection()) {
  link->service = &service;
  link->release = [this](const std::shared_ptr<TapState>& tap) { release(tap); };
  link->hold = [this](const std::shared_ptr<TapState>& tap, bool on) { hold(tap, on); };
  link->swipes = [this] { updateSwipeGrab(); };
  if (auto made = X11Keyboard::create(x)) {
    keyboard = std::move(*made);
    keyboard->setChangeHandler([this] { resetTracking(); });
    resetTracking();
  } else {
    log().log(LogLevel::error, "the keyboard could not be read; taps see no keys: " + made.error().message);
  }
  screens = std::make_unique<X11Screens>(x);

  auto input = x.extension(xcb_input_id);
  if (input) {
    // 2.4 brings the touchpad's gestures; without them the keys and the pointer are all there is.
    auto version = x.reply(xcb_input_xi_query_version(x.xcb(), 2, 4), xcb_input_xi_query_version_reply);
    hasInput = version && ((*version)->major_version > 2 ||
                           ((*version)->major_version == 2 && (*version)->minor_version >= 1));
    hasGestures = version && ((*version)->major_version > 2 ||
                              ((*version)->major_version == 2 && (*version)->minor_version >= 4));
  }
  if (!hasInput) {
    log().log(LogLevel::error, "the X server has no XInput 2.1: event taps are refused");
    return;
  }
  inputOpcode = input->majorOpcode;
  readDevices();
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits[2];
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              {XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_MOTION,
               0}};
  if (hasGestures) {
    selection.head.mask_len = 2;
    selection.bits[0] |= swipeMask[0];
    selection.bits[1] |= swipeMask[1];
  }
  xcb_input_xi_select_events(x.xcb(), x.root(), 1, &selection.head);
  // Devices coming and going are told only to those who ask for all devices.
  selection = {{XCB_INPUT_DEVICE_ALL, 1}, {XCB_INPUT_XI_EVENT_MASK_HIERARCHY, 0}};
  xcb_input_xi_select_events(x.xcb(), x.root(), 1, &selection.head);

  auto on = [this](std::uint16_t type, auto handler) {
    subscriptions.emplace_back(x, x.onGenericEvent(inputOpcode, type, handler));
  };
  on(XCB_INPUT_RAW_KEY_PRESS, [this](const xcb_generic_event_t& e) {
    onRawKey(reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e), true);
  });
  on(XCB_INPUT_RAW_KEY_RELEASE, [this](const xcb_generic_event_t& e) {
    onRawKey(reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e), false);
  });
  on(XCB_INPUT_RAW_BUTTON_PRESS, [this](const xcb_generic_event_t& e) {
    onRawButton(reinterpret_cast<const xcb_input_raw_button_press_event_t&>(e), true);
  });
  on(XCB_INPUT_RAW_BUTTON_RELEASE, [this](const xcb_generic_event_t& e) {
    onRawButton(reinterpret_cast<const xcb_input_raw_button_press_event_t&>(e), false);
  });
  on(XCB_INPUT_RAW_MOTION, [this](const xcb_generic_event_t& e) {
    const auto& raw = reinterpret_cast<const xcb_input_raw_motion_event_t&>(e);
    onMotion(pointer(), raw.time, raw.sourceid);
  });
  on(XCB_INPUT_MOTION, [this](const xcb_generic_event_t& e) {
    const auto& motion = reinterpret_cast<const xcb_input_motion_event_t&>(e);
    onMotion(global(motion.root_x / 65536.0, motion.root_y / 65536.0), motion.time, motion.sourceid);
  });
  on(XCB_INPUT_HIERARCHY, [this](const xcb_generic_event_t&) { readDevices(); });
  for (std::uint16_t type : {std::uint16_t{XCB_INPUT_GESTURE_SWIPE_BEGIN}, std::uint16_t{XCB_INPUT_GESTURE_SWIPE_UPDATE},
                             std::uint16_t{XCB_INPUT_GESTURE_SWIPE_END}}) {
    on(type, [this, type](const xcb_generic_event_t& e) {
      onSwipe(reinterpret_cast<const xcb_input_gesture_swipe_begin_event_t&>(e), type);
    });
  }
  subscriptions.emplace_back(x, x.onEvent(XCB_KEY_PRESS, [this](const xcb_generic_event_t& e) {
    onGrabbedKey(reinterpret_cast<const xcb_key_press_event_t&>(e), true);
  }));
  subscriptions.emplace_back(x, x.onEvent(XCB_KEY_RELEASE, [this](const xcb_generic_event_t& e) {
    onGrabbedKey(reinterpret_cast<const xcb_key_press_event_t&>(e), false);
  }));
  x.flush();
}

X11EventTapCenter::State::~State() {
  {
    std::lock_guard lock(link->mutex);
    link->service = nullptr;
  }
  for (auto& weak : taps) {
    if (auto tap = weak.lock()) release(tap);
  }
  subscriptions.clear();
  if (tracked) xkb_state_unref(tracked);
  x.flush();
}

void X11EventTapCenter::State::readDevices() {
  auto devices = x.reply(xcb_input_xi_query_device(x.xcb(), XCB_INPUT_DEVICE_ALL), xcb_input_xi_query_device_reply);
  if (!devices) return;
  posting.clear();
  for (auto it = xcb_input_xi_query_device_infos_iterator(devices->get()); it.rem > 0; xcb_input_xi_device_info_next(&it)) {
    std::string name(xcb_input_xi_device_info_name(it.data), static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
    posting[it.data->deviceid] = name.find("XTEST") != std::string::npos;
  }
}

void X11EventTapCenter::State::resetTracking() {
  if (!keyboard) return;
  if (!tracked) {
    tracked = xkb_x11_state_new_from_device(keyboard->keymap(), x.xcb(), keyboard->deviceId());
    return;
  }
  // A new key map (another device typing) keeps what the raw events have done so far: the
  // server's state may already be ahead of the events still on their way. The keys held are
  // pressed again on the new map, and the locks carried over.
  xkb_state* renewed = xkb_state_new(keyboard->keymap());
  if (!renewed) return;
  xkb_state_update_mask(renewed, 0, 0, xkb_state_serialize_mods(tracked, XKB_STATE_MODS_LOCKED), 0, 0,
                        xkb_state_serialize_layout(tracked, XKB_STATE_LAYOUT_LOCKED));
  for (std::size_t code = 0; code < keysDown.size(); ++code) {
    if (keysDown.test(code)) xkb_state_update_key(renewed, static_cast<xkb_keycode_t>(code), XKB_KEY_DOWN);
  }
  xkb_state_unref(tracked);
  tracked = renewed;
}

Point X11EventTapCenter::State::global(double rootX, double rootY) const {
  Point origin = screens->primary().xFrame.origin;
  return {rootX - origin.x, rootY - origin.y};
}

Point X11EventTapCenter::State::pointer() {
  auto where = x.reply(xcb_query_pointer(x.xcb(), x.root()), xcb_query_pointer_reply);
  if (!where) return lastLocation.value_or(Point{});
  return global((*where)->root_x, (*where)->root_y);
}

void X11EventTapCenter::State::deliver(const InputEvent& event, const TapState* skipping) {
  std::erase_if(taps, [](const std::weak_ptr<TapState>& t) {
    auto tap = t.lock();
    return !tap || !tap->valid;
  });
  for (const auto& weak : taps) {
    auto tap = weak.lock();
    if (!tap || tap.get() == skipping || !tap->accepts(event.type)) continue;
    tap->loop.load()->post([tap, event] {
      if (tap->valid) tap->callback(event.type, event);
    });
  }
}

const TapState* X11EventTapCenter::State::grabberOf(xcb_keycode_t key, std::uint16_t modifiers) const {
  std::uint16_t chord = modifiers & ~X11KeyCodes::lockModifiers & 0xff;
  for (const auto& weak : taps) {
    auto tap = weak.lock();
    if (!tap || !tap->valid) continue;
    for (const auto& [code, mods] : tap->grabs) {
      if (code == key && mods == chord) return tap.get();
    }
  }
  return nullptr;
}

void X11EventTapCenter::State::deliverKey(const InputEvent& event, const TapState* skipping,
                                          const std::shared_ptr<TapState>& only) {
  if (!only || event.type != E::keyDown) {
    deliver(event, skipping);
    return;
  }
  if (!only->accepts(event.type)) return;
  only->loop.load()->post([tap = only, event] {
    if (tap->valid) tap->callback(event.type, event);
  });
}

void X11EventTapCenter::State::onRawKey(const xcb_input_raw_key_press_event_t& raw, bool pressed) {
  auto keycode = static_cast<xcb_keycode_t>(raw.detail);
  std::int64_t poster = keyPoster(posting[raw.sourceid], keycode, pressed);
  lastRaw = RawKey{keycode, pressed, poster};
  // While a grab of ours holds the keyboard the server sends its keys as core events instead;
  // a raw event that still comes is the same key, told once already.
  if (isGrabbing()) return;
  // A press a filtering tap grabbed reaches it through the grab, where it can hold it back.
  const TapState* grabber = nullptr;
  if (pressed && tracked) {
    grabber = grabberOf(keycode, static_cast<std::uint16_t>(xkb_state_serialize_mods(tracked, XKB_STATE_MODS_EFFECTIVE)));
  }
  onKey(keycode, pressed, raw.time, poster,
        (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0, grabber, nullptr);
}

void X11EventTapCenter::State::onKey(xcb_keycode_t keycode, bool pressed, std::uint32_t time, std::int64_t poster,
                                     bool repeat, const TapState* skipping, const std::shared_ptr<TapState>& only) {
  if (!keyboard || !tracked) return;
  auto before = static_cast<std::uint16_t>(xkb_state_serialize_mods(tracked, XKB_STATE_MODS_EFFECTIVE));
  char text[32] = {};
  if (pressed) xkb_state_key_get_utf8(tracked, keycode, text, sizeof text);
  xkb_state_update_key(tracked, keycode, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  keysDown.set(keycode, pressed);
  auto after = static_cast<std::uint16_t>(xkb_state_serialize_mods(tracked, XKB_STATE_MODS_EFFECTIVE));
  auto key = keyboard->virtualKey(keycode);
  if (!key) return;

  InputEvent event;
  event.timestamp = std::uint64_t{time} * 1'000'000;
  // Where the pointer is now: a pointer that was warped, or moved over a window that takes its
  // moves for itself, sent us no motion since, and a chord's gesture starts here.
  lastLocation = pointer();
  event.location = *lastLocation;
  event.setIntegerField(Field::keyboardKeyCode, *key);
  event.setIntegerField(Field::sourceUnixProcessID, poster);
  if (X11KeyCodes::isModifierKey(*key)) {
    // A modifier key that changes nothing (a second release of it) is no change of flags.
    if (X11KeyCodes::modifierFlags(after) == X11KeyCodes::modifierFlags(before)) return;
    event.type = E::flagsChanged;
    event.flags = X11KeyCodes::modifierFlags(after);
    deliver(event);
    return;
  }
  event.type = pressed ? E::keyDown : E::keyUp;
  event.flags = X11KeyCodes::modifierFlags(before) | X11KeyCodes::keyFlags(*key);
  if (pressed) {
    // Control characters are what the key types with Control held; the platform's events carry them too.
    event.characters = text;
    event.setIntegerField(Field::keyboardAutorepeat, repeat ? 1 : 0);
  }
  deliverKey(event, pressed ? skipping : nullptr, only);
}

void X11EventTapCenter::State::onGrabbedKey(const xcb_key_press_event_t& key, bool pressed) {
  if (key.event != x.root()) return;
  auto holding = holder.lock();
  if (pressed && !holding && !passiveKey) {
    // The press that set off a passive grab: its raw event came before it and was told.
    onGrabbedPress(key);
    return;
  }
  // Within a grab of ours: the server sent us no raw event of this key.
  if (!pressed && !keysDown.test(key.detail)) {
    if (passiveKey == key.detail) passiveKey.reset();
    return;
  }
  bool repeat = pressed && keysDown.test(key.detail);
  onKey(key.detail, pressed, key.time, grabbedPoster(key.detail, pressed), repeat, nullptr, holding);
  // Letting go of the key that set off a passive grab ends the grab.
  if (!pressed && passiveKey == key.detail) passiveKey.reset();
}

void X11EventTapCenter::State::onRawButton(const xcb_input_raw_button_press_event_t& raw, bool pressed) {
  std::uint32_t button = raw.detail;
  // The moves before a click arrive before it: the last one is where it happens. Asking the
  // server instead would answer where the pointer has gone since.
  if (!lastLocation) lastLocation = pointer();
  Point location = *lastLocation;
  InputEvent event;
  event.timestamp = std::uint64_t{raw.time} * 1'000'000;
  event.location = location;
  event.flags = keyboard ? keyboard->modifierFlags() : 0;
  event.setIntegerField(Field::sourceUnixProcessID, posting[raw.sourceid] ? unknownPoster : 0);
  if (button >= 4 && button <= 7) {
    if (!pressed) return;
    // A wheel click is one line: up and left are positive.
    event.type = E::scrollWheel;
    event.setIntegerField(button <= 5 ? Field::scrollDeltaAxis1 : Field::scrollDeltaAxis2, (button == 4 || button == 6) ? 1 : -1);
    deliver(event);
    return;
  }
  if (button < buttons.size()) buttons.set(button, pressed);
  std::int64_t number = button == 1 ? 0 : button == 3 ? 1 : button == 2 ? 2 : static_cast<std::int64_t>(button) - 5;
  event.setIntegerField(Field::mouseButtonNumber, number);
  if (button == 1) {
    event.type = pressed ? E::leftMouseDown : E::leftMouseUp;
  } else if (button == 3) {
    event.type = pressed ? E::rightMouseDown : E::rightMouseUp;
  } else {
    event.type = pressed ? E::otherMouseDown : E::otherMouseUp;
  }
  deliver(event);
}

void X11EventTapCenter::State::onMotion(Point location, std::uint32_t time, std::uint16_t sourceid) {
  // The raw and the root's own motion of one move name the same place; it is one event.
  if (lastLocation && *lastLocation == location) return;
  lastLocation = location;
  InputEvent event;
  event.type = buttons.test(1) ? E::leftMouseDragged
               : buttons.test(3) ? E::rightMouseDragged
               : buttons.test(2) ? E::otherMouseDragged
                                 : E::mouseMoved;
  event.timestamp = std::uint64_t{time} * 1'000'000;
  event.location = location;
  event.flags = keyboard ? keyboard->modifierFlags() : 0;
  event.setIntegerField(Field::sourceUnixProcessID, posting[sourceid] ? unknownPoster : 0);
  deliver(event);
}

void X11EventTapCenter::State::onGrabbedPress(const xcb_key_press_event_t& press) {
  // The grab lasts until the key goes up, unless the press is replayed to the programs.
  passiveKey = press.detail;
  auto allow = [&](std::uint8_t mode) {
    if (mode == XCB_ALLOW_REPLAY_KEYBOARD) passiveKey.reset();
    xcb_allow_events(x.xcb(), mode, press.time);
    x.flush();
  };
  const TapState* grabber = grabberOf(press.detail, press.state);
  std::shared_ptr<TapState> tap;
  for (const auto& weak : taps) {
    if (auto candidate = weak.lock(); candidate && candidate.get() == grabber) tap = candidate;
  }
  auto key = keyboard ? keyboard->virtualKey(press.detail) : std::nullopt;
  if (!tap || !key || !tap->accepts(E::keyDown)) {
    allow(XCB_ALLOW_REPLAY_KEYBOARD);
    return;
  }
  InputEvent event = InputEvent::key(*key, true, X11KeyCodes::modifierFlags(press.state) | X11KeyCodes::keyFlags(*key));
  event.timestamp = std::uint64_t{press.time} * 1'000'000;
  event.location = global(press.root_x, press.root_y);
  event.characters = keyboard->characters(press.detail, press.state);
  // The raw press came just before and said who posted it.
  event.setIntegerField(Field::sourceUnixProcessID, grabbedPoster(press.detail, true));
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  tap->loop.load()->post([tap, event, answer] { answer->set_value(tap->valid ? tap->callback(event.type, event) : true); });
  if (future.wait_for(answerLimit) != std::future_status::ready) {
    // The keyboard cannot wait any longer: the tap is switched off (and told), the press goes on.
    tap->enabled = false;
    allow(XCB_ALLOW_REPLAY_KEYBOARD);
    InputEvent notice;
    notice.type = E::tapDisabledByTimeout;
    tap->loop.load()->post([tap, notice] {
      if (tap->valid) tap->callback(notice.type, notice);
    });
    log().log(LogLevel::notice, "a filtering tap kept the keyboard waiting; it was switched off");
    return;
  }
  allow(future.get() ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD);
}

void X11EventTapCenter::State::onSwipe(const xcb_input_gesture_swipe_begin_event_t& swipe, std::uint16_t type) {
  SwipeStep step;
  step.phase = type == XCB_INPUT_GESTURE_SWIPE_BEGIN    ? SwipeStep::Phase::begin
               : type == XCB_INPUT_GESTURE_SWIPE_UPDATE ? SwipeStep::Phase::update
                                                        : SwipeStep::Phase::end;
  step.fingers = static_cast<int>(swipe.detail);
  step.dx = swipe.delta_x / 65536.0;
  step.dy = swipe.delta_y / 65536.0;
  step.time = swipe.time;
  step.cancelled = (swipe.flags & XCB_INPUT_GESTURE_SWIPE_EVENT_FLAGS_GESTURE_SWIPE_CANCELLED) != 0;
  step.location = global(swipe.root_x / 65536.0, swipe.root_y / 65536.0);
  step.flags = X11KeyCodes::modifierFlags(static_cast<std::uint16_t>(swipe.mods.effective & 0xffff));
  if (step.phase == SwipeStep::Phase::begin || !swipes) swipes.emplace(screens->primary().frame.size.width);
  for (const auto& event : swipes->feed(step)) deliver(event);
}

void X11EventTapCenter::State::grabSwipes(bool grab) {
  if (!hasGestures || grab == swipesGrabbed) return;
  std::uint32_t anyModifier = XCB_INPUT_MODIFIER_MASK_ANY;
  // A swipe grab names no detail (the server refuses one): touchpads report swipes of three
  // fingers and more, and the translator keeps to those.
  if (grab) {
    auto cookie = xcb_input_xi_passive_grab_device(x.xcb(), XCB_CURRENT_TIME, x.root(), XCB_NONE, 0,
                                                   XCB_INPUT_DEVICE_ALL_MASTER, 1, 2,
                                                   XCB_INPUT_GRAB_TYPE_GESTURE_SWIPE_BEGIN, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                                   XCB_INPUT_GRAB_MODE_22_ASYNC, 0, swipeMask, &anyModifier);
    auto reply = x.reply(cookie, xcb_input_xi_passive_grab_device_reply);
    if (!reply || xcb_input_xi_passive_grab_device_modifiers_length(reply->get()) > 0) {
      log().log(LogLevel::notice, "another program holds the touchpad's swipes; they are only watched");
    }
  } else {
    xcb_input_xi_passive_ungrab_device(x.xcb(), x.root(), 0, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                       XCB_INPUT_GRAB_TYPE_GESTURE_SWIPE_BEGIN, &anyModifier);
  }
  swipesGrabbed = grab;
  x.flush();
}

void X11EventTapCenter::State::grab(TapState& tap) {
  if (!keyboard) return;
  for (const auto& chord : tap.chords) {
    auto key = keyboard->xKeyCode(chord.keyCode);
    if (!key) continue;
    auto modifiers = static_cast<std::uint16_t>(X11KeyCodes::xModifiers(chord.flags & chordFlags) & 0xff);
    std::vector<xcb_void_cookie_t> cookies;
    for (auto locks : lockCombinations) {
      cookies.push_back(xcb_grab_key_checked(x.xcb(), 0, x.root(), modifiers | locks, *key, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_SYNC));
    }
    bool granted = true;
    for (auto cookie : cookies) granted = x.check(cookie).has_value() && granted;
    if (granted) {
      tap.grabs.emplace_back(*key, modifiers);
    } else {
      for (auto locks : lockCombinations) xcb_ungrab_key(x.xcb(), *key, x.root(), modifiers | locks);
      tap.chordTaken = true;
      log().log(LogLevel::notice, "another program holds a chord a filtering tap needs; that chord is only watched");
    }
  }
  x.flush();
}

void X11EventTapCenter::State::release(const std::shared_ptr<TapState>& tap) {
  for (const auto& [key, modifiers] : tap->grabs) {
    for (auto locks : lockCombinations) xcb_ungrab_key(x.xcb(), key, x.root(), modifiers | locks);
  }
  tap->grabs.clear();
  hold(tap, false);
  tap->enabled = false;
  updateSwipeGrab();
  x.flush();
}

void X11EventTapCenter::State::updateSwipeGrab() {
  grabSwipes(std::ranges::any_of(taps, [](const std::weak_ptr<TapState>& weak) {
    auto tap = weak.lock();
    return tap && tap->valid && tap->enabled && tap->option == EventTapOption::filtering &&
           (tap->mask & E::maskBit(E::dockGesture)) != 0;
  }));
}

void X11EventTapCenter::State::hold(const std::shared_ptr<TapState>& tap, bool on) {
  auto holding = holder.lock();
  if (!on) {
    if (holding != tap) return;
    xcb_ungrab_keyboard(x.xcb(), XCB_CURRENT_TIME);
    holder.reset();
    // The hold took over any passive grab still running; both end here.
    passiveKey.reset();
    x.flush();
    return;
  }
  if (holding == tap || !tap->valid) return;
  // Our own passive grab of the chord is active as this runs, so the server grants it; another
  // client's grab refuses it, and the keys then only are watched.
  auto grabbed = x.reply(xcb_grab_keyboard(x.xcb(), 0, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC),
                         xcb_grab_keyboard_reply);
  if (!grabbed || (*grabbed)->status != XCB_GRAB_STATUS_SUCCESS) {
    log().log(LogLevel::notice, "the keyboard could not be held for a tap; its keys are only watched");
    return;
  }
  holder = tap;
}

// ---- the center ----

std::unique_ptr<X11EventTapCenter> X11EventTapCenter::open(const std::string& displayName) {
  auto service = X11ServiceThread::start(displayName, "kivo-input-taps");
  if (!service) return nullptr;
  std::unique_ptr<X11EventTapCenter> center(new X11EventTapCenter());
  center->state_ = service->perform([&] { return std::make_shared<State>(*service); });
  center->service_ = std::move(service);
  return center;
}

X11EventTapCenter::~X11EventTapCenter() {
  if (service_) service_->perform([this] { state_.reset(); });
}

std::unique_ptr<EventTap> X11EventTapCenter::createTap(EventTapOption option, std::uint64_t mask,
                                                       std::vector<EventTapChord> chords, EventTap::Callback callback) {
  if (!callback) return nullptr;
  return service_->perform([&]() -> std::unique_ptr<EventTap> {
    State& s = *state_;
    if (!s.hasInput) return nullptr;
    auto tap = std::make_shared<TapState>();
    tap->option = option;
    tap->mask = mask;
    tap->callback = std::move(callback);
    if (option == EventTapOption::filtering) {
      tap->chords = std::move(chords);
      s.grab(*tap);
    }
    s.taps.insert(s.taps.begin(), tap);
    s.updateSwipeGrab();
    return std::make_unique<X11EventTap>(tap, s.link);
  });
}

std::uint64_t X11EventTapCenter::currentModifierFlags() { return currentState().flags; }

InputEvent X11EventTapCenter::currentState() {
  return service_->perform([this] {
    State& s = *state_;
    InputEvent state;
    auto where = s.x.reply(xcb_query_pointer(s.x.xcb(), s.x.root()), xcb_query_pointer_reply);
    if (where) {
      state.location = s.global((*where)->root_x, (*where)->root_y);
      state.flags = X11KeyCodes::modifierFlags((*where)->mask);
    }
    return state;
  });
}

std::unique_ptr<EventTapCenter> EventTapCenter::makeReal(X11Connection& connection) {
  if (auto center = X11EventTapCenter::open(connection.displayName())) return center;
  log().log(LogLevel::error, "event taps have no X connection of their own; every tap is refused");
  auto refusing = std::make_unique<SimulatedEventTapCenter>();
  refusing->setRefused(true);
  return refusing;
}

}  // namespace platform
