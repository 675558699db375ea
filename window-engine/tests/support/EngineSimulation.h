/*
 * Gives each test a simulated desktop, event taps and synthetic input, with helpers that post user
 * input and build an engine whose callbacks write to a log. The input helpers hand events to the
 * tap centre and return whether the taps let them pass. The engine's threads act on them, and
 * their reports gather in one locked list. An engine must be gone before TearDown stops the
 * platform, which holds for one kept in a local of the test body.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/Cursor.h"
#include "window-engine/Log.h"
#include "window-engine/VrelEngine.h"

namespace vrel::testing {

using namespace std::chrono_literals;
using platform::InputEvent;
using platform::InputEventType::flagsChanged;

// One bit each, so a chord is made by joining them with a bitwise or.
inline constexpr std::uint64_t commandFlag = 0x100000, controlFlag = 0x40000, optionFlag = 0x80000, shiftFlag = 0x20000;

// What the engine told the app, in order, from whichever thread it told it.
class Reports {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so a test can walk it while engine threads are still
  // adding.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::size_t count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Searching back from position 0 can match only at the start of an entry. So "grip" counts
    // both "grip move ..." and "grip none", while "grip none" counts just the endings.
    for (const auto& e : entries_) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The simulated desktop, taps and synthetic input of one test, with event times on a manual clock.
class EngineSimulation : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SystemPlatform::stop();
    platform::SystemPlatform::startSimulated();
    // The taps go in before the synthetic input, which is built with a pointer to them. The
    // platform owns both, so these raw pointers are good only until it stops.
    taps = &platform::SystemPlatform::install<platform::EventTapCenter>(
        std::make_unique<platform::SimulatedEventTapCenter>());
    input = &platform::SystemPlatform::install<platform::SyntheticInput>(
        std::make_unique<platform::SimulatedSyntheticInput>(taps));
    desktop = &platform::SystemPlatform::get<platform::SimulatedDesktop>();
    // A menu bar of 25 points at the top of the one display.
    desktop->updateDisplay(1, [](platform::SimulatedDisplay& d) { d.description.workArea = {0, 25, 1280, 775}; });
    Cursor::resetForTesting();
  }
  void TearDown() override {
    platform::SystemPlatform::stop();
    Cursor::resetForTesting();
  }

  platform::WindowID addWindow(Rect bounds, pid_t pid = 4242, bool resizable = true) {
    platform::SimulatedWindow w;
    w.pid = pid;
    w.bounds = bounds;
    w.title = "Dokument";
    // Placed on the space now showing, so the window is within reach of the pointer at once.
    w.spaces = {currentSpace()};
    w.resizable = resizable;
    return desktop->addWindow(w);
  }
  // The id must belong to a window on the desktop, because the result of the lookup is
  // dereferenced directly.
  Rect frameOf(platform::WindowID id) const { return desktop->window(id)->bounds; }

  void setSpaces(std::vector<platform::SpaceID> ids, platform::SpaceID current) {
    desktop->updateDisplay(1, [&](platform::SimulatedDisplay& d) {
      // The old list is replaced as a whole, not added to.
      d.spaces.clear();
      for (auto id : ids) d.spaces.push_back({id, 0});
      d.currentSpace = current;
    });
  }
  platform::SpaceID currentSpace() const { return *desktop->currentSpaces().begin(); }

  // A modifier change by the user at the pointer's place, `after` later than the last event.
  bool flags(std::uint64_t f, std::chrono::milliseconds after = 10ms) {
    // Advancing before the event is stamped makes it later than the last one, and lets a test
    // choose the gap between two taps without sleeping. The flags passed in are the full modifier
    // state after the change, so flags(0) lets go of everything.
    clock.advance(after);
    InputEvent e;
    e.type = flagsChanged;
    e.flags = f;
    e.location = pointer;
    e.timestamp = static_cast<std::uint64_t>(clock.monotonic().count());
    // A source process of 0 stands for the user's own input; moveTo() can pass another to play a
    // program that posts events.
    e.setIntegerField(platform::InputEventField::sourceUnixProcessID, 0);
    return taps->post(e);
  }
  bool moveTo(Point p, std::int64_t sourcePid = 0) {
    clock.advance(8ms);
    pointer = p;
    InputEvent e = InputEvent::mouse(platform::InputEventType::mouseMoved, p);
    // Taken from heldFlags and not from the last flags() call, so moves made during a chord carry
    // 0 unless a test sets the field.
    e.flags = heldFlags;
    e.timestamp = static_cast<std::uint64_t>(clock.monotonic().count());
    e.setIntegerField(platform::InputEventField::sourceUnixProcessID, sourcePid);
    return taps->post(e);
  }
  // Posts the press without a release, and neither advances the clock nor stamps the event.
  bool key(std::uint16_t code, std::uint64_t f) {
    InputEvent e = InputEvent::key(code, true, f);
    e.location = pointer;
    e.setIntegerField(platform::InputEventField::sourceUnixProcessID, 0);
    return taps->post(e);
  }
  bool swipe(int phase, double value) {
    InputEvent e;
    e.type = platform::InputEventType::dockGesture;
    e.location = pointer;
    e.setIntegerField(55, 30);
    e.setIntegerField(110, 23);
    e.setIntegerField(123, 1);
    e.setIntegerField(132, phase);
    // The value travels in a different field for phases 2 and 4, and is dropped for any other
    // phase.
    if (phase == 2) e.setDoubleField(124, value);
    if (phase == 4) e.setDoubleField(129, value);
    e.setIntegerField(platform::InputEventField::sourceUnixProcessID, 0);
    return taps->post(e);
  }

  static GestureBinding defaultBinding() {
    return GestureBinding{Modifier::command | Modifier::control, Modifier::command | Modifier::shift, Modifier::control,
                          0.5, {Gesture::move, Gesture::resize, Gesture::snap}};
  }

  // The engine as the window manager makes it, reporting into `reports`.
  std::unique_ptr<VrelEngine> makeEngine(Tuning tuning = {}, std::function<bool(Point)> own = {},
                                         WindowThrow::World world = {}) {
    // The callbacks capture the fixture and run on the engine's threads, which is why they write
    // through Reports. Each entry begins with a fixed word, such as "follow" or "grip", that tests
    // filter by.
    VrelEngine::Callbacks c;
    c.screens = [this] {
      ScreenSet set;
      for (const auto& d : desktop->displays()) set.screens.push_back({d.description.frame, d.description.workArea});
      return set;
    };
    c.preview = [this](const std::optional<Rect>& r) {
      reports.add(r ? "preview " + Log::rect(*r) : std::string("preview none"));
    };
    c.reportGrip = [this](const std::optional<Grip>& g) {
      reports.add(g ? "grip " + std::string(name(g->gesture)) + " " + Log::rect(g->startFrame) : std::string("grip none"));
    };
    c.reportEngaged = [this] { reports.add("engaged"); };
    c.follow = [this](Point p) { reports.add("follow " + Log::point(p)); };
    // An empty function would throw when called, so a test that passes none gets one that claims
    // no point.
    c.isOwnWindow = own ? own : [](Point) { return false; };
    return std::make_unique<VrelEngine>(defaultBinding(), tuning, c, std::move(world));
  }

  // Waits for the drag thread only, so reports made on the tap thread, such as "follow", are not
  // covered. It returns false if the queue is still busy after five seconds.
  bool settle(VrelEngine& engine) { return engine.drags().waitUntilIdle(5s); }

  platform::ManualClock clock;
  platform::SimulatedEventTapCenter* taps = nullptr;
  platform::SimulatedSyntheticInput* input = nullptr;
  platform::SimulatedDesktop* desktop = nullptr;
  Reports reports;
  // Assigning this sets where the next flags() or key() event happens without posting a mouse
  // move.
  Point pointer{0, 0};
  std::uint64_t heldFlags = 0;
};

}  // namespace vrel::testing
