/*
 * Collects the windows the switcher can show and carries out the switch it ends in. A read starts
 * the accessibility calls on a background queue, builds the window list from the window server
 * meanwhile, and joins the two through a shared slot when the listing rules ask for it. An
 * activation is one blocking sequence of changing Space, finding the window, raising it and
 * checking the result, with the token compared between the steps so that a newer activation cuts
 * it short. The set of pids being read is shared by all reads in the process and has its own lock.
 */
#include "Kivo/windows/WindowSwitcherReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "shared/LogSubsystem.h"
#include "window-engine/AccessibilityWindow.h"
#include "window-engine/SpaceLayout.h"
#include "window-engine/SpaceSwitcher.h"
#include "window-engine/WindowSpaces.h"

namespace kivo::WindowSwitcherReader {

namespace {

using namespace std::chrono_literals;


const platform::Logger& readerLog() {
  static const platform::Logger logger(logSubsystem(), "switcher");
  return logger;
}

platform::WindowServer& server() { return platform::SystemPlatform::get<platform::WindowServer>(); }

// The engine's accessibility windows and window Spaces serve the switcher too.
using Facts = vrel::AccessibilityWindow::Facts;

std::optional<std::vector<Facts>> allFacts(std::int32_t pid) { return vrel::AccessibilityWindow::allFacts(pid); }

std::vector<vrel::SpaceLayout::Display> spaceLayout() { return vrel::WindowSpaces::layout().displays; }

WindowSwitcher::SpaceSet currentSpaces(const std::vector<vrel::SpaceLayout::Display>& displays) {
  return vrel::WindowSpaces::currentSpaces(displays);
}

// A failed query and a window on no Space both come back empty; activate() takes an empty list as
// no Space to jump to.
std::vector<std::uint64_t> spacesOfWindow(std::uint32_t id) {
  return vrel::WindowSpaces::spacesOfWindow(id).value_or(std::vector<std::uint64_t>{});
}

std::optional<bool> isOrderedIn(std::uint32_t id) { return vrel::WindowSpaces::isOrderedIn(id); }

std::vector<WindowSwitcher::DisplaySpaces> spacesByDisplay(const std::vector<vrel::SpaceLayout::Display>& displays) {
  std::vector<WindowSwitcher::DisplaySpaces> result;
  for (const auto& display : displays) result.push_back({display.spaces, display.fullScreen});
  return result;
}

// --- The accessibility read that runs beside the window list ---

// Both outlive every static destructor: a read left running past its deadline may still end
// while the process exits, and must find its set and lock in place.
std::mutex& inFlightLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Pids whose accessibility read has not ended. Hold inFlightLock() for every access, since the
// background blocks erase from it.
std::set<std::int32_t>& inFlight() {
  static auto* pids = new std::set<std::int32_t>;
  return *pids;
}

// Held by shared_ptr from both read() and its background block, so the block can still store its
// answer after read() has stopped waiting and returned. `done` is needed beside `facts`, because
// facts also stays empty when no pid gave an answer.
struct FactsSlot {
  std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  std::optional<std::vector<Facts>> facts;
};

double milliseconds(std::chrono::nanoseconds duration) { return static_cast<double>(duration.count()) / 1e6; }

}  // namespace

Timing Timing::real() {
  return Timing{
      .now = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); },
      .sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); },
  };
}

Result read(const std::vector<std::int32_t>& pids) {
  // Taken before any work, so the window list counts against it: if the list takes 30 of the 40
  // ms, the wait further down lasts at most 10.
  const auto deadline = std::chrono::steady_clock::now() + accessibilityDeadline;
  auto slot = std::make_shared<FactsSlot>();

  // One accessibility read per app at a time: an app that hangs keeps its pids in the set, and
  // later reads go on without its facts until it answers.
  bool started = false;
  {
    // Test and insert share one hold of the lock, or two reads could both find the pids free. It
    // is all or nothing: with pids 10 and 11, and 11 still being read, nothing is started for 10
    // either.
    std::lock_guard lock(inFlightLock());
    started = std::ranges::none_of(pids, [](std::int32_t pid) { return inFlight().contains(pid); });
    if (started) inFlight().insert(pids.begin(), pids.end());
  }
  if (started) {
    platform::Dispatch::global([slot, pids] {
      // Stays empty until some pid answers. An engaged but empty vector means that an app answered
      // and has no windows.
      std::optional<std::vector<Facts>> facts;
      for (std::int32_t pid : pids) {
        if (auto some = allFacts(pid)) {
          if (!facts) facts.emplace();
          facts->insert(facts->end(), some->begin(), some->end());
        }
      }
      {
        std::lock_guard lock(slot->mutex);
        slot->facts = std::move(facts);
        slot->done = true;
      }
      {
        // The two locks are taken one after the other and not nested, so the order in which other
        // code takes them cannot cause a deadlock here.
        std::lock_guard lock(inFlightLock());
        for (std::int32_t pid : pids) inFlight().erase(pid);
      }
      slot->arrived.notify_all();
    });
  }

  auto displays = spaceLayout();
  auto visible = currentSpaces(displays);

  std::vector<platform::WindowInfo> list;
  // A failed query leaves the list empty, and the result then has no windows.
  if (auto answer = server().windowList(platform::WindowListOption::all, 0)) list = std::move(*answer);

  Result result;
  std::vector<WindowSwitcher::Window> windows;
  for (const auto& info : list) {
    if (info.layer != 0) continue;
    if (std::ranges::find(pids, static_cast<std::int32_t>(info.ownerPID)) == pids.end()) continue;
    // Recorded before the listing rules drop anything; should a number occur twice, the first size
    // stays.
    result.sizes.try_emplace(info.number, info.bounds.size);
    windows.push_back(WindowSwitcher::Window{
        .id = info.number,
        .pid = static_cast<std::int32_t>(info.ownerPID),
        .serverTitle = info.name.value_or(""),
        .spaces = spacesOfWindow(info.number),
        .accessibility = std::nullopt,
        .isOrderedIn = std::nullopt,
    });
  }

  auto reading = WindowSwitcher::reading(std::move(windows), visible, isOrderedIn);
  std::optional<std::vector<Facts>> facts;
  if (reading.needsAccessibility) {
    std::unique_lock lock(slot->mutex);
    // If this call started no read, nothing will fill the slot and waiting would be wasted. The
    // predicate is tested before sleeping, so an answer that came before the wait is not missed.
    if (started) slot->arrived.wait_until(lock, deadline, [&] { return slot->done; });
    facts = slot->facts;
  }
  for (auto& window : reading.windows) {
    // With facts at hand, a window without a match keeps its accessibility empty. Without them,
    // the window server is asked whether the window is ordered in, and just for windows on a
    // visible Space.
    if (facts) {
      auto match = std::ranges::find_if(*facts, [&](const Facts& f) { return f.id == window.id; });
      if (match != facts->end()) {
        window.accessibility = WindowSwitcher::Window::Accessibility{match->subrole, match->title, match->isMinimized};
      }
    } else if (std::ranges::any_of(window.spaces, [&](std::uint64_t s) { return visible.contains(s); })) {
      window.isOrderedIn = isOrderedIn(window.id);
    }
  }

  result.windows = WindowSwitcher::listed(reading.windows, visible, facts.has_value());
  auto displaySpaces = spacesByDisplay(displays);
  for (const auto& window : result.windows) {
    if (auto label = WindowSwitcher::place(window, visible, displaySpaces)) result.places[window.id] = *label;
  }
  result.skipFront = !result.windows.empty() && WindowSwitcher::isFrontShowing(result.windows.front(), visible);
  // Also true when the read was not started because an earlier one still runs, or when no app
  // answered.
  result.accessibilityLate = reading.needsAccessibility && !facts;
  return result;
}

// Counts pids: one read over three processes adds three until it ends.
std::size_t accessibilityReadsInFlight() {
  std::lock_guard lock(inFlightLock());
  return inFlight().size();
}

std::optional<std::uint32_t> frontWindowID() {
  auto list = server().windowList(
      platform::WindowListOption::onScreenOnly | platform::WindowListOption::excludeDesktopElements, 0);
  if (!list) return std::nullopt;
  for (const auto& info : *list) {
    if (info.layer == 0) return info.number;
  }
  return std::nullopt;
}

std::string landingNote(const Landing& landing) {
  std::vector<std::string> parts;
  if (landing.jumped) {
    parts.push_back("sprang, " + (landing.spaceLanding
                                      ? fmt::format("landede efter {:.1f} ms", milliseconds(*landing.spaceLanding))
                                      : std::string("landede ikke")));
  } else {
    parts.emplace_back("blev paa skrivebordet");
  }
  parts.emplace_back(landing.found ? "fundet" : "ikke fundet");
  if (landing.retried) parts.emplace_back("prøvet igen");
  if (landing.skipped) parts.emplace_back("forældet");
  std::string note;
  for (const auto& part : parts) {
    if (!note.empty()) note += ", ";
    note += part;
  }
  return note;
}

// Blocks its thread: up to about 1 s for the Space, 1 s for the window and 120 ms before the
// check, besides the calls themselves. The counter is held by reference and must outlive the call.
void activate(std::int32_t pid, std::uint32_t window, const std::vector<std::uint64_t>& spaces,
              const SwitcherCounter& activation, int token, const Timing& timing) {
  const auto start = timing.now();
  auto current = [&] { return activation.value() == token; };
  Landing landing;
  // Reads `landing` when called, so flags must be set before it. The posted block gets copies,
  // because it may run after this function has returned.
  auto finish = [&] {
    auto note = landingNote(landing);
    auto duration = timing.now() - start;
    platform::mainQueue().post([note, duration] {
      logBenchStage("Vinduet hentet", StageDuration::from(duration), note, readerLog());
    });
  };
  auto onVisible = [&](const WindowSwitcher::SpaceSet& visible) {
    return std::ranges::any_of(spaces, [&](std::uint64_t s) { return visible.contains(s); });
  };

  auto visible = currentSpaces(spaceLayout());
  // One visible Space among the window's own is enough to stay; otherwise the first in the list is
  // the target.
  if (!spaces.empty() && !onVisible(visible)) {
    const std::uint64_t target = spaces.front();
    const auto spaceStart = timing.now();
    if (vrel::SpaceSwitcher::goToSpace(target)) {
      landing.jumped = true;
      // Running out of time is no failure: spaceLanding stays empty, the note says "landede ikke",
      // and the window is still looked for.
      while (timing.now() - spaceStart < 1s) {
        if (!current()) {
          landing.skipped = true;
          finish();
          return;
        }
        if (currentSpaces(spaceLayout()).contains(target)) {
          landing.spaceLanding = timing.now() - spaceStart;
          break;
        }
        timing.sleep(5ms);
      }
    }
  }

  // Read again, since the jump may have changed what is visible.
  visible = currentSpaces(spaceLayout());
  const bool offSpace = spaces.empty() || !onVisible(visible);
  const auto elementStart = timing.now();
  auto element = vrel::AccessibilityWindow::window(window, pid);
  if (!element && !offSpace) {
    // A window just brought to its Space may take a moment to appear in its app's list.
    while (timing.now() - elementStart < 1s) {
      if (!current()) {
        landing.skipped = true;
        finish();
        return;
      }
      timing.sleep(20ms);
      element = vrel::AccessibilityWindow::window(window, pid);
      if (element) break;
    }
  }
  if (!current()) {
    landing.skipped = true;
    finish();
    return;
  }

  if (element) {
    landing.found = true;
    if (element->isMinimized()) (void)element->unminimize();
    (void)element->activateApplication();
    (void)element->raise();
    // Gives the raise time to take effect before the front window is read.
    timing.sleep(120ms);
    if (!current()) {
      landing.skipped = true;
      finish();
      return;
    }
    // One retry, whose outcome is not checked again.
    auto front = frontWindowID();
    if (!front || *front != window) {
      (void)element->activateApplication();
      (void)element->raise();
      landing.retried = true;
    }
  } else {
    (void)vrel::AccessibilityWindow::activate(pid);
  }
  finish();
}

}  // namespace kivo::WindowSwitcherReader
