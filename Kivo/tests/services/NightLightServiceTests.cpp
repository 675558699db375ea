#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "Kivo/services/FluxWatch.h"
#include "Kivo/services/NightLightService.h"
#include "core/models/NightLight.h"
#include "core/models/WhitePoint.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedDisplays.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using DisplayID = NightLightService::DisplayID;

GammaTable ramp(std::size_t n, float top = 1) {
  GammaTable table;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = top * static_cast<float>(i) / static_cast<float>(n - 1);
    table.red.push_back(v);
    table.green.push_back(v);
    table.blue.push_back(v);
  }
  return table;
}

// The service on a world of the test's own: displays whose tables a write really changes (so a
// service that read back its own tint would scale it twice), a UTC calendar and a manual clock.
// The schedule is fixed times: evening 19:00, bedtime 22:00 (wake 07:00 less nine hours), with
// 3400 K after the evening's ramp and 1900 K after bedtime's.
struct NightLightServiceTests : ::testing::Test {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<platform::MemoryLogSink> logs = std::make_shared<platform::MemoryLogSink>();
  std::vector<DisplayID> active{1, 2};
  std::map<DisplayID, GammaTable> screens{{1, ramp(4)}, {2, ramp(8, 0.9f)}};
  const std::map<DisplayID, GammaTable> untinted = screens;
  std::set<DisplayID> unreadable;
  std::map<DisplayID, std::int32_t> refusing;
  bool flux = false;
  std::vector<std::string> zoneLookups;
  std::optional<ZoneTable::Zone> zoneAnswer;
  std::optional<NightLightService> service;
  int changes = 0;

  NightLightService::World world() {
    NightLightService::World w;
    w.displays = [this] { return active; };
    w.read = [this](DisplayID id) -> std::optional<GammaTable> {
      if (unreadable.contains(id) || !screens.contains(id)) return std::nullopt;
      return screens.at(id);
    };
    w.write = [this](DisplayID id, const GammaTable& table) -> std::int32_t {
      if (auto refusal = refusing.find(id); refusal != refusing.end()) return refusal->second;
      screens[id] = table;
      return 0;
    };
    w.fluxIsRunning = [this] { return flux; };
    w.now = [this] { return clock.now(); };
    w.calendar = [] { return platform::Calendar("UTC"); };
    w.zone = [this](const std::string& name) {
      zoneLookups.push_back(name);
      return zoneAnswer;
    };
    return w;
  }

  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(logs);
    NightLight::setEnabled(true, *defaults);
    NightLightSettings settings;
    settings.mode = NightLightSettings::Mode::times;
    settings.save(*defaults);
    at(20, 30);
    service.emplace(*defaults, world(), loop);
    service->onChange = [this] { ++changes; };
  }
  void TearDown() override {
    service.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
  }
  static platform::PlistDate date(int hour, int minute, int day = 10) {
    return *platform::Calendar("UTC").date(2026, 6, day, hour, minute);
  }
  void at(int hour, int minute, int day = 10) { clock.setNow(date(hour, minute, day)); }
  void advance(std::chrono::nanoseconds by) {
    clock.advance(by);
    loop.drain();
  }
  GammaTable tinted(DisplayID id, double kelvin) const { return untinted.at(id).scaled(WhitePoint(kelvin)); }
};

TEST_F(NightLightServiceTests, EveryEvaluationScalesTheUntintedTables) {
  struct Step {
    int hour, minute, day;
    std::optional<double> kelvin;  // none: untinted
  };
  const Step steps[] = {
      {20, 30, 10, 3400}, {23, 30, 10, 1900}, {23, 45, 10, 1900}, {12, 0, 11, std::nullopt}, {21, 0, 11, 3400},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.day) + " " + std::to_string(step.hour) + ":" + std::to_string(step.minute));
    at(step.hour, step.minute, step.day);
    service->refresh();
    EXPECT_EQ(service->kelvin(), step.kelvin.value_or(6500));
    EXPECT_EQ(service->isTinted(), step.kelvin.has_value());
    for (DisplayID id : active) {
      EXPECT_EQ(screens.at(id), step.kelvin ? tinted(id, *step.kelvin) : untinted.at(id));
    }
    // On and undisturbed, one timer is always armed, for a later moment.
    ASSERT_TRUE(service->timerDate());
    EXPECT_GT(service->timerDate()->secondsSinceReferenceDate, clock.now().secondsSinceReferenceDate);
  }
}

TEST_F(NightLightServiceTests, TheTimerFollowsTheScheduleThroughTheEveningsRamp) {
  at(18, 0);
  service->refresh();
  EXPECT_FALSE(service->isTinted());
  ASSERT_TRUE(service->timerDate());
  // By day nothing changes until the evening's ramp begins.
  EXPECT_EQ(*service->timerDate(), date(19, 0));
  advance(std::chrono::hours(1));
  advance(std::chrono::seconds(30));
  ASSERT_TRUE(service->kelvin());
  EXPECT_LT(*service->kelvin(), 6500);
  EXPECT_GT(*service->kelvin(), 3400);
  EXPECT_TRUE(service->isTinted());
  // Inside the ramp it looks again every 30 seconds, each step warmer.
  EXPECT_EQ(service->timerDate()->secondsSinceReferenceDate, date(19, 0).secondsSinceReferenceDate + 60);
  const double first = *service->kelvin();
  advance(std::chrono::seconds(30));
  EXPECT_LT(*service->kelvin(), first);
  EXPECT_EQ(screens.at(1), tinted(1, *service->kelvin()));
}

TEST_F(NightLightServiceTests, APauseRestoresTheTablesForAnHour) {
  service->refresh();
  ASSERT_TRUE(service->isTinted());
  changes = 0;
  service->pauseForHour();
  EXPECT_FALSE(service->isTinted());
  EXPECT_EQ(screens, untinted);
  ASSERT_TRUE(service->pausedUntil());
  EXPECT_EQ(service->pausedUntil()->secondsSinceReferenceDate, clock.now().secondsSinceReferenceDate + 3600);
  EXPECT_EQ(service->timerDate(), service->pausedUntil());
  EXPECT_EQ(changes, 1);  // the pause row became the resume row
  EXPECT_EQ(service->rows().front().name, NightLight::resumeTitle);

  advance(std::chrono::minutes(59));
  EXPECT_FALSE(service->isTinted());
  advance(std::chrono::minutes(1));
  EXPECT_FALSE(service->pausedUntil());
  EXPECT_TRUE(service->isTinted());
  EXPECT_EQ(screens.at(1), tinted(1, 3400));
  EXPECT_EQ(changes, 2);
}

TEST_F(NightLightServiceTests, ResumeTintsAgainAtOnce) {
  service->refresh();
  service->pauseForHour();
  changes = 0;
  service->resume();
  EXPECT_FALSE(service->pausedUntil());
  EXPECT_TRUE(service->isTinted());
  EXPECT_EQ(screens.at(2), tinted(2, 3400));
  EXPECT_EQ(changes, 1);
}

TEST_F(NightLightServiceTests, FluxAndTheSwitchTakeTheTintAway) {
  service->refresh();
  flux = true;
  service->refresh();
  EXPECT_FALSE(service->isTinted());
  EXPECT_FALSE(service->kelvin());
  EXPECT_FALSE(service->timerDate());
  EXPECT_EQ(screens, untinted);
  flux = false;
  service->refresh();
  EXPECT_TRUE(service->isTinted());

  service->pauseForHour();
  NightLight::setEnabled(false, *defaults);
  auto before = service->rows();
  service->update(before);
  EXPECT_FALSE(service->pausedUntil());
  EXPECT_FALSE(service->kelvin());
  EXPECT_FALSE(service->timerDate());
  EXPECT_TRUE(service->rows().empty());
  NightLight::setEnabled(true, *defaults);
  service->update(service->rows());
  EXPECT_TRUE(service->isTinted());
  EXPECT_EQ(screens.at(1), tinted(1, 3400));
}

TEST_F(NightLightServiceTests, ADisplayThatFailsIsLoggedAndTheOthersAreTinted) {
  unreadable = {1};
  refusing = {{2, 1001}};
  active = {1, 2, 3};
  screens[3] = ramp(16);
  for (int round = 0; round < 2; ++round) service->refresh();
  EXPECT_TRUE(service->isTinted());
  EXPECT_EQ(screens.at(3), ramp(16).scaled(WhitePoint(3400)));
  EXPECT_EQ(screens.at(1), untinted.at(1));
  EXPECT_EQ(logs->messages("nightlight"),
            (std::vector<std::string>{"tabellen kunne ikke læses på skærm 1", "tabellen kunne ikke skrives på skærm 2: 1001",
                                      "tabellen kunne ikke læses på skærm 1", "tabellen kunne ikke skrives på skærm 2: 1001"}));
}

TEST_F(NightLightServiceTests, ADisplayAddedWhileTintedJoinsTheUntintedTables) {
  service->refresh();
  active = {1, 2, 3};
  screens[3] = ramp(16);
  at(23, 30);
  service->refresh();
  EXPECT_EQ(service->ownTables().size(), 3u);
  EXPECT_EQ(screens.at(3), ramp(16).scaled(WhitePoint(1900)));
  EXPECT_EQ(screens.at(1), tinted(1, 1900));
}

TEST_F(NightLightServiceTests, TheZoneIsLookedUpOncePerIdentifier) {
  struct Case {
    NightLightSettings::Mode mode;
    std::optional<std::string> zone;
    std::optional<ZoneTable::Zone> answer;
    std::vector<std::string> lookups;
  };
  const Case cases[] = {
      {NightLightSettings::Mode::times, "Europe/Copenhagen", ZoneTable::Zone{"Europe/Copenhagen", {55.67, 12.58}}, {}},
      {NightLightSettings::Mode::location, "Europe/Copenhagen", ZoneTable::Zone{"Europe/Copenhagen", {55.67, 12.58}},
       {"Europe/Copenhagen"}},
      // A miss is remembered too; without a zone of its own the calendar's is asked for.
      {NightLightSettings::Mode::location, std::nullopt, std::nullopt, {"UTC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookups.size());
    NightLightSettings settings;
    settings.mode = c.mode;
    settings.zone = c.zone;
    settings.save(*defaults);
    zoneAnswer = c.answer;
    zoneLookups.clear();
    NightLightService fresh(*defaults, world(), loop);
    fresh.refresh();
    fresh.refresh();
    EXPECT_EQ(zoneLookups, c.lookups);
    EXPECT_TRUE(fresh.kelvin());
  }
}

TEST_F(NightLightServiceTests, StartFollowsFluxWakesAndDisplayChanges) {
  platform::SimulatedWorkspace workspace;
  platform::SimulatedDesktop desktop;
  platform::SimulatedDisplays displays(desktop);
  FluxWatch watch;
  // f.lux runs before Kivo starts: nothing is tinted at first.
  auto fluxApp = workspace.launch({.processIdentifier = 0, .bundleIdentifier = "org.herf.Flux"});
  loop.drain();
  auto w = world();
  w.fluxIsRunning = [&watch] { return watch.isRunning(); };
  NightLightService started(*defaults, w, loop);
  started.start(workspace, displays, watch);
  EXPECT_TRUE(watch.isRunning());
  EXPECT_FALSE(started.isTinted());

  workspace.endProcess(fluxApp->processIdentifier());
  loop.drain();
  EXPECT_FALSE(watch.isRunning());
  EXPECT_TRUE(started.isTinted());
  EXPECT_EQ(screens.at(1), tinted(1, 3400));

  // A wake looks again at once: the night went on meanwhile.
  at(23, 30);
  workspace.post(platform::WorkspaceNotification::didWake);
  loop.drain();
  EXPECT_EQ(screens.at(1), tinted(1, 1900));

  // So does a display change.
  active = {1, 2, 3};
  screens[3] = ramp(16);
  desktop.addDisplay({.description = {.id = 3, .frame = {{0, 0}, {800, 600}}}});
  loop.drain();
  EXPECT_EQ(screens.at(3), ramp(16).scaled(WhitePoint(1900)));
}

// A process of the test's own standing for a colour tool: the watch follows its real end.
struct ToolProcess {
  pid_t pid = -1;
  ToolProcess() {
    pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sleep", "sleep", "60", nullptr);
      ::_exit(127);
    }
  }
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ToolProcess() { end(); }
};

TEST_F(NightLightServiceTests, AnotherColourToolIsLookedForOnlyWhileTheNightLightIsOnAndWithoutATimer) {
  platform::SimulatedWorkspace workspace;
  platform::SimulatedDesktop desktop;
  platform::SimulatedDisplays displays(desktop);
  // redshift runs before Kivo starts, without a window or an entry of its own. The look at
  // every process is made on a worker; the looks among new processes on the loop.
  ToolProcess redshift, gammastep;
  std::mutex toolLock;
  std::optional<platform::NightLightTools::Seen> everywhere = platform::NightLightTools::Seen{"redshift", redshift.pid};
  int looks = 0;
  std::vector<std::vector<pid_t>> asked;
  FluxWatch watch(FluxWatch::Tools{[&] {
                                     std::lock_guard lock(toolLock);
                                     ++looks;
                                     return everywhere;
                                   },
                                   [&](std::span<const pid_t> processes) -> std::optional<platform::NightLightTools::Seen> {
                                     asked.emplace_back(processes.begin(), processes.end());
                                     if (processes.size() == 1 && processes[0] == gammastep.pid) {
                                       return platform::NightLightTools::Seen{"gammastep", gammastep.pid};
                                     }
                                     return std::nullopt;
                                   },
                                   {}, {}},
                  &loop);
  auto settle = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (loop.drain() == 0) loop.runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    loop.drain();
    return done();
  };
  auto lookedCount = [&] {
    std::lock_guard lock(toolLock);
    return looks;
  };
  auto w = world();
  w.fluxIsRunning = [&watch] { return watch.isRunning(); };
  NightLightService started(*defaults, w, loop);
  started.start(workspace, displays, watch);
  ASSERT_TRUE(settle([&] { return !watch.isLooking(); }));
  EXPECT_EQ(watch.tool(), "redshift");
  EXPECT_FALSE(started.isTinted());

  // Left alone for an evening, nothing looks at the processes again.
  for (int minute = 0; minute < 90; ++minute) advance(std::chrono::minutes(1));
  EXPECT_EQ(lookedCount(), 1);

  // It ends: the kernel tells, one look finds no other tool, and the night light tints.
  {
    std::lock_guard lock(toolLock);
    everywhere.reset();
  }
  redshift.end();
  ASSERT_TRUE(settle([&] { return started.isTinted(); }));
  EXPECT_EQ(watch.tool(), std::nullopt);
  EXPECT_EQ(lookedCount(), 2);

  // A tool started later is seen among the new processes alone: the others are not read.
  workspace.launch({.processIdentifier = gammastep.pid, .bundleIdentifier = "gammastep-indicator.desktop"});
  loop.drain();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::vector<pid_t>{gammastep.pid});
  EXPECT_EQ(watch.tool(), "gammastep");
  EXPECT_FALSE(started.isTinted());
  EXPECT_EQ(lookedCount(), 2);

  // Switched off, the night light forgets the tool and looks at nothing, new processes neither.
  NightLight::setEnabled(false, *defaults);
  started.update(started.rows());
  EXPECT_FALSE(watch.isRunning());
  ToolProcess another;
  workspace.launch({.processIdentifier = another.pid, .bundleIdentifier = "org.example.Other.desktop"});
  loop.drain();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(lookedCount(), 2);
}

// A tool started from a terminal, with no window the workspace would report, is found by the
// listing of process numbers: only the numbers new since the last listing have their names read.
TEST_F(NightLightServiceTests, AWindowlessToolStartedLaterIsFoundAmongTheNewProcesses) {
  platform::SimulatedWorkspace workspace;
  platform::SimulatedDesktop desktop;
  platform::SimulatedDisplays displays(desktop);
  ToolProcess redshift;
  std::mutex lock;
  std::vector<pid_t> running{1, 2, 300};
  std::vector<std::vector<pid_t>> asked;
  int listings = 0;
  FluxWatch watch(FluxWatch::Tools{[] { return std::optional<platform::NightLightTools::Seen>(); },
                                   [&](std::span<const pid_t> processes) -> std::optional<platform::NightLightTools::Seen> {
                                     asked.emplace_back(processes.begin(), processes.end());
                                     if (std::ranges::find(processes, redshift.pid) != processes.end()) {
                                       return platform::NightLightTools::Seen{"redshift", redshift.pid};
                                     }
                                     return std::nullopt;
                                   },
                                   [&] {
                                     std::lock_guard guard(lock);
                                     ++listings;
                                     auto sorted = running;
                                     std::ranges::sort(sorted);
                                     return sorted;
                                   },
                                   {}},
                  &loop);
  auto w = world();
  w.fluxIsRunning = [&watch] { return watch.isRunning(); };
  NightLightService started(*defaults, w, loop);
  started.start(workspace, displays, watch);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (watch.isLooking() && std::chrono::steady_clock::now() < deadline) {
    if (loop.drain() == 0) loop.runUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started.isTinted());

  // Nothing new: each listing reads no process's name.
  advance(FluxWatch::listingInterval);
  advance(FluxWatch::listingInterval);
  EXPECT_GE(listings, 3);
  EXPECT_TRUE(asked.empty());

  // Two processes start, one of them redshift: only those two are read, and the night light
  // steps aside.
  {
    std::lock_guard guard(lock);
    running.push_back(400);
    running.push_back(redshift.pid);
  }
  advance(FluxWatch::listingInterval);
  ASSERT_EQ(asked.size(), 1u);
  std::vector<pid_t> fresh{400, redshift.pid};
  std::ranges::sort(fresh);
  EXPECT_EQ(asked[0], fresh);
  EXPECT_EQ(watch.tool(), "redshift");
  EXPECT_FALSE(started.isTinted());

  // While the tool is followed nothing is listed; switched off, nothing either.
  int before = listings;
  advance(FluxWatch::listingInterval);
  EXPECT_EQ(listings, before);
  NightLight::setEnabled(false, *defaults);
  started.update(started.rows());
  advance(FluxWatch::listingInterval);
  advance(FluxWatch::listingInterval);
  EXPECT_EQ(listings, before);
}

// The desktop's side of the world: tables read at the display's capacity and written through
// the displays area, which keeps the originals for when Kivo ends.
TEST(NightLightWorldTests, TheSystemWorldReadsAndWritesTheDisplaysTables) {
  platform::SimulatedDesktop desktop;
  desktop.removeDisplays();
  desktop.addDisplay({.description = {.id = 7, .frame = {{0, 0}, {800, 600}}, .isMain = true}, .gammaCapacity = 16});
  desktop.addDisplay({.description = {.id = 8, .frame = {{800, 0}, {800, 600}}}, .gammaFails = true});
  platform::SimulatedDisplays displays(desktop);
  platform::ManualClock clock;
  auto world = NightLightService::World::system(displays, FluxWatch::shared(), clock);
  EXPECT_EQ(world.displays(), (std::vector<DisplayID>{7, 8}));
  auto table = world.read(7);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->red.size(), 16u);
  EXPECT_FALSE(world.read(8));
  auto warm = table->scaled(WhitePoint(2700));
  EXPECT_EQ(world.write(7, warm), 0);
  EXPECT_EQ(world.read(7), warm);
  EXPECT_NE(world.write(7, GammaTable{{0, 1}, {0}, {0, 1}}), 0);
  displays.restoreTransferTables();
  EXPECT_EQ(world.read(7), table);
  EXPECT_EQ(world.now(), clock.now());
}

}  // namespace
}  // namespace kivo
