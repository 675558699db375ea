#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/GammaTable.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ZoneTable.h"
#include "core/search/AppEntry.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Displays.h"
#include "platform/system/Workspace.h"

namespace kivo {

class FluxWatch;

// Warms every active display's colours in the evening and at night: keeps each display's
// untinted table, writes scaled copies while the schedule asks for less than 6500 K, puts the
// untinted tables back when it does not, and looks again at the schedule's next change, after
// wakes and display changes, and when f.lux comes or goes. Main thread only.
//
// A table left tinted when Kivo ends, or dies, is put back by the displays area itself, which
// keeps the originals until they are restored.
class NightLightService final {
 public:
  using DisplayID = std::uint32_t;
  using Date = platform::PlistDate;

  // The outside world, as functions, so tests can stand in for any part of it.
  struct World {
    std::function<std::vector<DisplayID>()> displays;
    std::function<std::optional<GammaTable>(DisplayID)> read;
    std::function<std::int32_t(DisplayID, const GammaTable&)> write;
    std::function<bool()> fluxIsRunning;
    std::function<Date()> now;
    std::function<platform::Calendar()> calendar;
    std::function<std::optional<ZoneTable::Zone>(const std::string&)> zone;

    // The desktop's displays, the shared f.lux watch, the clock, the current calendar and the
    // system's zone tables.
    static World system(platform::Displays& displays, FluxWatch& flux, platform::Clock& clock);
  };

  struct LastZone {
    std::string name;
    std::optional<ZoneTable::Zone> zone;
  };

  static constexpr double neutralKelvin = 6500;
  static constexpr double pauseSeconds = 3600;

  NightLightService(platform::UserDefaults& defaults, World world, platform::RunLoop& mainQueue);
  ~NightLightService();
  NightLightService(const NightLightService&) = delete;
  NightLightService& operator=(const NightLightService&) = delete;

  // The night-light rows changed.
  std::function<void()> onChange;

  // Watches f.lux, wakes and display changes, then evaluates once. Called once.
  void start(platform::Workspace& workspace, platform::Displays& displays, FluxWatch& flux);
  // Evaluates everything again; tells onChange when the rows differ from `previousRows`.
  void update(const std::vector<AppEntry>& previousRows);
  void pauseForHour();
  void resume();
  void refresh();

  std::vector<AppEntry> rows() const;
  std::optional<double> kelvin() const { return kelvin_; }
  std::optional<Date> pausedUntil() const { return pausedUntil_; }
  bool isTinted() const { return isTinted_; }
  const std::map<DisplayID, GammaTable>& ownTables() const { return ownTables_; }
  // When the next evaluation is due; none while no timer is armed.
  std::optional<Date> timerDate() const { return timerDate_; }

 private:
  void applyTint(double kelvin);
  void removeTint();
  void scheduleTimer(Date date);
  void cancelTimer();
  std::optional<ZoneTable::Place> place(const NightLightSettings& settings, const platform::Calendar& calendar);

  platform::UserDefaults& defaults_;
  World world_;
  platform::RunLoop& mainQueue_;
  std::optional<Date> pausedUntil_;
  std::optional<double> kelvin_;
  std::map<DisplayID, GammaTable> ownTables_;
  bool isTinted_ = false;
  std::optional<LastZone> lastZone_;
  std::optional<platform::RunLoop::TimerId> timer_;
  std::optional<Date> timerDate_;
  platform::Workspace* workspace_ = nullptr;
  platform::Displays* displays_ = nullptr;
  // Told whether the night light is on, so that it looks for the desktop's other colour tools
  // only then.
  FluxWatch* flux_ = nullptr;
  std::vector<platform::WorkspaceObserver> workspaceObservers_;
  std::optional<platform::DisplayObserver> displayObserver_;
  // Timers and observers that outlive the service find this cleared and do nothing.
  std::shared_ptr<NightLightService*> self_;
  platform::Logger log_{"dk.brenvald.kivo", "nightlight"};
};

}  // namespace kivo
