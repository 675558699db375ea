/*
 * Works out which colour temperature applies now and scales the displays' gamma tables to match.
 * Timers, wakes, display changes, f.lux, pauses and resumes all end in update, which drops the old
 * timer, decides, tints or untints, and arms at most one new timer. While isTinted_ is set,
 * ownTables_ holds the untinted tables that each write is scaled from and that removeTint puts
 * back. Displays, clock, calendar and zones are reached through World, while start adds the
 * observers that trigger later evaluations.
 */
#include "Kivo/services/NightLightService.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "Kivo/services/FluxWatch.h"
#include "core/models/NightLight.h"
#include "core/models/NightLightSchedule.h"
#include "core/models/WhitePoint.h"

namespace kivo {

namespace {

// An empty file gives an empty string, not a failure: copying no characters sets the fail bit on
// the text stream, while only the file's bad bit is checked.
std::optional<std::string> readText(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

GammaTable gammaTable(const platform::GammaChannels& channels) {
  return {channels.red, channels.green, channels.blue};
}

}  // namespace

// The functions hold references to the displays, the watch and the clock, so all three must
// outlive this World.
NightLightService::World NightLightService::World::system(platform::Displays& displays, FluxWatch& flux,
                                                          platform::Clock& clock) {
  World world;
  world.displays = [&displays] { return displays.activeDisplays(); };
  world.read = [&displays](DisplayID id) -> std::optional<GammaTable> {
    const std::uint32_t capacity = displays.gammaTableCapacity(id);
    if (capacity == 0) return std::nullopt;
    platform::GammaChannels table;
    if (displays.transferTable(id, table) != 0 || table.size() == 0) return std::nullopt;
    // All three channels are cut to the same length, since write refuses a table whose channels
    // differ. With a capacity of 256, a table of 1024 entries keeps its first 256.
    if (table.size() > capacity) {
      table.red.resize(capacity);
      table.green.resize(capacity);
      table.blue.resize(capacity);
    }
    return gammaTable(table);
  };
  world.write = [&displays](DisplayID id, const GammaTable& table) {
    if (table.green.size() != table.red.size() || table.blue.size() != table.red.size()) {
      return platform::displayIllegalArgument;
    }
    return displays.setTransferTable(id, platform::GammaChannels{table.red, table.green, table.blue});
  };
  world.fluxIsRunning = [&flux] { return flux.isRunning(); };
  world.now = [&clock] { return clock.now(); };
  world.calendar = [] { return platform::Calendar(); };
  world.zone = [](const std::string& identifier) -> std::optional<ZoneTable::Zone> {
    auto zoneTab = readText(ZoneTable::zoneTabPath);
    if (!zoneTab) return std::nullopt;
    // The second file is passed as a function, so it is read only if the lookup asks for it.
    return ZoneTable::zone(identifier, *zoneTab, [] { return readText(ZoneTable::tzdataPath); });
  };
  return world;
}

NightLightService::NightLightService(platform::UserDefaults& defaults, World world, platform::RunLoop& mainQueue)
    : defaults_(defaults), world_(std::move(world)), mainQueue_(mainQueue),
      self_(std::make_shared<NightLightService*>(this)) {}

// The watch keeps its onChange callback, but that holds only a weak pointer and finds no service
// once this is done.
NightLightService::~NightLightService() {
  *self_ = nullptr;
  cancelTimer();
  if (workspace_) {
    for (auto observer : workspaceObservers_) workspace_->removeObserver(observer);
  }
  if (displays_ && displayObserver_) displays_->removeReconfigurationObserver(*displayObserver_);
}

std::vector<AppEntry> NightLightService::rows() const { return NightLight::rows(kelvin_, pausedUntil_, {}); }

void NightLightService::start(platform::Workspace& workspace, platform::Displays& displays, FluxWatch& flux) {
  std::weak_ptr<NightLightService*> weak = self_;
  auto refreshing = [weak] {
    if (auto self = weak.lock(); self && *self) (*self)->refresh();
  };
  // A change between starting the watch and setting its callback is not lost, because the refresh
  // at the end of start looks at the current state anyway.
  flux.start(workspace);
  flux.onChange = refreshing;
  flux_ = &flux;
  workspace_ = &workspace;
  displays_ = &displays;
  for (auto name : {platform::WorkspaceNotification::didWake, platform::WorkspaceNotification::screensDidWake}) {
    workspaceObservers_.push_back(workspace.addObserver(name, [refreshing](const platform::WorkspaceEvent&) { refreshing(); }));
  }
  displayObserver_ = displays.addReconfigurationObserver(refreshing);
  refresh();
}

// The current rows serve as the old ones, so this must be called before the state they are built
// from is changed.
void NightLightService::refresh() { update(rows()); }

void NightLightService::pauseForHour() {
  // Taken before the pause is set, because rows() is computed from it; taken later, the comparison
  // in update would miss the change. A pause begun at second 1000 runs to 4600.
  auto previous = rows();
  pausedUntil_ = Date{world_.now().secondsSinceReferenceDate + pauseSeconds};
  update(previous);
}

void NightLightService::resume() {
  auto previous = rows();
  pausedUntil_.reset();
  update(previous);
}

void NightLightService::update(const std::vector<AppEntry>& previousRows) {
  // Cancelling first keeps it to one timer. When the feature is off or f.lux runs, none is armed
  // again, and the next evaluation has to come from outside.
  cancelTimer();
  const Date now = world_.now();
  // A pause that ends exactly now counts as over, so the timer set for its end finds it finished.
  if (pausedUntil_ && pausedUntil_->secondsSinceReferenceDate <= now.secondsSinceReferenceDate) pausedUntil_.reset();

  const bool enabled = NightLight::isEnabled(defaults_);
  if (flux_) flux_->lookForTools(enabled);
  if (!enabled) {
    // Switching off also forgets the pause, so switching on again follows the schedule at once.
    pausedUntil_.reset();
    kelvin_.reset();
    removeTint();
  } else if (world_.fluxIsRunning()) {
    // f.lux tints by itself; a pause stays in force for when it quits.
    kelvin_.reset();
    removeTint();
  } else {
    NightLightSettings settings = NightLightSettings::load(defaults_);
    platform::Calendar calendar = world_.calendar();
    auto where = place(settings, calendar);
    NightLightSchedule schedule{settings, calendar, where};
    auto [kelvin, next] = schedule.target(now, NightLightSchedule::serviceStep);
    // Set during a pause and at neutral too, so after an evaluation an empty value means that the
    // feature is off or f.lux is running.
    kelvin_ = kelvin;
    if (pausedUntil_) {
      removeTint();
      // During a pause the timer waits for its end, not for the schedule's next step, so kelvin_
      // keeps this value until then unless something else triggers an evaluation.
      scheduleTimer(*pausedUntil_);
    } else {
      // Neutral itself is not a tint: 6499 scales the tables, 6500 puts the untinted ones back.
      if (kelvin < neutralKelvin) {
        applyTint(kelvin);
      } else {
        removeTint();
      }
      scheduleTimer(next);
    }
  }
  // Told last, so a listener that reads the service sees the finished state.
  if (rows() != previousRows && onChange) onChange();
}

std::optional<ZoneTable::Place> NightLightService::place(const NightLightSettings& settings,
                                                         const platform::Calendar& calendar) {
  // Fixed times need no position, so no zone is looked up.
  if (settings.mode == NightLightSettings::Mode::times) return std::nullopt;
  const std::string name = settings.zone ? *settings.zone : calendar.timeZone();
  // The lookup reads files, so its result is kept until the name changes. A failed lookup is kept
  // as well and is not repeated for the same name.
  if (!lastZone_ || lastZone_->name != name) lastZone_ = LastZone{name, world_.zone(name)};
  if (!lastZone_->zone) return std::nullopt;
  return lastZone_->zone->place;
}

void NightLightService::applyTint(double kelvin) {
  // A new tint starts from the tables the displays show now; while tinted, the untinted tables
  // kept here are scaled again, never an already scaled one.
  if (!isTinted_) ownTables_.clear();
  const WhitePoint white(kelvin);
  for (DisplayID id : world_.displays()) {
    auto own = ownTables_.find(id);
    // A display connected while the tint is on has no table here yet, so its table is read now and
    // kept as its untinted one.
    if (own == ownTables_.end()) {
      auto table = world_.read(id);
      if (!table) {
        log_.error("tabellen kunne ikke læses på skærm " + std::to_string(id));
        // Nothing is stored for this display, so the next applyTint tries to read it again.
        continue;
      }
      own = ownTables_.emplace(id, std::move(*table)).first;
    }
    const std::int32_t status = world_.write(id, own->second.scaled(white));
    if (status != 0) {
      log_.error("tabellen kunne ikke skrives på skærm " + std::to_string(id) + ": " + std::to_string(status));
    }
  }
  // Set even if a write failed, so that the kept tables are not cleared before removeTint has
  // written them back.
  isTinted_ = true;
}

void NightLightService::removeTint() {
  // Update calls this on every evaluation while f.lux runs. Without the check, each call would
  // write the old tables over the ones f.lux has set.
  if (!isTinted_) return;
  // Displays that went away refuse the write; nothing is left to put back there.
  for (const auto& [id, table] : ownTables_) (void)world_.write(id, table);
  isTinted_ = false;
}

void NightLightService::scheduleTimer(Date date) {
  // A date already past gives no negative delay: for 900 with the clock at 1000, the difference of
  // -100 becomes 0 and the timer is due at once.
  const double seconds = date.secondsSinceReferenceDate - world_.now().secondsSinceReferenceDate;
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  std::weak_ptr<NightLightService*> weak = self_;
  timerDate_ = date;
  // The callback forgets its own id before refreshing, so that cancelTimer in update does not
  // cancel a timer that has already fired.
  timer_ = mainQueue_.after(delay, [weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->timer_.reset();
    (*self)->timerDate_.reset();
    (*self)->refresh();
  });
}

void NightLightService::cancelTimer() {
  if (timer_) mainQueue_.cancel(*timer_);
  timer_.reset();
  timerDate_.reset();
}

}  // namespace kivo
