// The rows of keep-awake, night light, the focus timer and snippets, the two rows that open the
// clipboard history and menu search, and what those rows do when chosen.

#include "Kivo/launcher/LauncherController.h"

#include "Kivo/services/CaffeineService.h"
#include "Kivo/services/FocusNotifier.h"
#include "Kivo/services/FocusTimerService.h"
#include "Kivo/services/KivoServices.h"
#include "Kivo/services/NightLightService.h"
#include "Kivo/services/SnippetService.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/Snippets.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/NightLight.h"
#include "core/settings/Edition.h"
#include "core/sources/MenuSearch.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

void LauncherController::wireFeatures() {
  if (auto* services = env_.services) {
    // The services outlive the controller; its end clears these again.
    std::weak_ptr<bool> alive = alive_;
    auto onController = [alive, this](void (LauncherController::*call)()) {
      return [alive, this, call] {
        if (!alive.expired()) (this->*call)();
      };
    };
    services->listeners.caffeineChanged = onController(&LauncherController::rebuildCaffeineEntries);
    services->listeners.nightLightChanged = onController(&LauncherController::rebuildNightLightEntries);
    services->listeners.focusChanged = onController(&LauncherController::focusTimerDidChange);
    services->listeners.focusIndicatorClicked = [alive, this] {
      if (!alive.expired()) showLauncher(false);
    };
  }
  rebuildCaffeineEntries();
  rebuildNightLightEntries();
  focusTimerDidChange();
  rebuildSnippetEntries();
  reloadClipboardDoor();
  reloadMenuDoor();
}

void LauncherController::joinCommandEntries() {
  commandEntries_.clear();
  for (const auto* list : {&env_.ownEntries, &caffeineEntries_, &focusEntries_, &snippetEntries_, &menuDoor_,
                           &nightLightEntries_}) {
    commandEntries_.insert(commandEntries_.end(), list->begin(), list->end());
  }
}

void LauncherController::rebuildCaffeineEntries() {
  caffeineEntries_.clear();
  if (env_.services) {
    auto& settings = defaults();
    // Switched off, keep-awake offers no rows, not even the stop row of a hold from before.
    if (Caffeine::isEnabled(settings)) {
      caffeineEntries_ = Caffeine::rows(Caffeine::usablePresets(Caffeine::presets(settings)),
                                        env_.services->caffeine().heldPreset(), ownBundlePath());
    }
  }
  joinCommandEntries();
}

void LauncherController::rebuildNightLightEntries() {
  nightLightEntries_.clear();
  if (env_.services) {
    auto& light = env_.services->nightLight();
    nightLightEntries_ = NightLight::rows(light.kelvin(), light.pausedUntil(), ownBundlePath());
  }
  joinCommandEntries();
}

void LauncherController::focusTimerDidChange() {
  focusPresets_.clear();
  focusEntries_.clear();
  // An edition without the focus timer offers none of its rows, whatever an older store says.
  if (env_.services && Edition::includes(KivoModule::focusTimer)) {
    // The stored presets start runs; the history's sessions run again.
    auto& settings = defaults();
    focusPresets_ = FocusTimer::usablePresets(FocusTimer::presets(settings));
    focusEntries_ = FocusTimer::rows(focusPresets_, FocusTimer::isEnabled(settings), env_.services->focusTimer().currentRun(),
                                     FocusTimer::recentHistory(FocusTimer::history(settings)), ownBundlePath());
  }
  if (env_.services) env_.services->refreshFocusIndicator();
  joinCommandEntries();
}

void LauncherController::rebuildSnippetEntries() {
  snippetEntries_.clear();
  if (env_.services && Snippets::isEnabled(defaults())) {
    snippetEntries_ = Snippets::entries(env_.services->snippets().snippets, ownBundlePath());
  }
  joinCommandEntries();
}

void LauncherController::reloadClipboardDoor() {
  auto& settings = defaults();
  clipboardDoor_.reset();
  // The door leads to clipboard mode, which needs the history service.
  if (env_.clipboard) {
    clipboardDoor_ = ClipboardDoor::make(ClipboardHistory::isEnabled(settings),
                                         ClipboardHistory::alias(settings).value_or(""), ownBundlePath());
  }
}

void LauncherController::reloadMenuDoor() {
  menuDoor_.clear();
  if (env_.menus) {
    if (auto entry = MenuSearch::entry(MenuSearch::isEnabled(defaults()), ownBundlePath())) menuDoor_.push_back(*entry);
  }
  joinCommandEntries();
}

bool LauncherController::carryOutFeature(const Opening& opening) {
  auto* services = env_.services;
  if (const auto* caffeine = opening.as<Opening::Caffeine>()) {
    if (services) {
      // A hold nothing on the desktop can keep is told, rather than left to look as if it held.
      bool stopping = services->caffeine().heldPreset() == caffeine->preset;
      if (!services->caffeine().toggle(caffeine->preset) && !stopping && Caffeine::isEnabled(defaults()) &&
          caffeine->preset.isUsable()) {
        services->focusNotifier().post("Kivo can\u2019t keep this computer awake",
                                       "Nothing on this desktop answered: no screen saver or power service holds it "
                                       "awake for " + caffeine->preset.name + ".");
      }
    }
  } else if (opening.is<Opening::StopCaffeine>()) {
    if (services) services->caffeine().stop(true);
  } else if (const auto* focus = opening.as<Opening::Focus>()) {
    if (!services) return true;
    auto& timer = services->focusTimer();
    auto run = timer.currentRun();
    // A run in progress ends first: the chosen preset's own into the history with its callback,
    // any other quietly. Then the chosen preset starts afresh with the row's note.
    if (run && run->preset.name == focus->preset.name) {
      timer.finish(true);
    } else if (run) {
      timer.stop();
    }
    timer.start(focus->preset, focus->note);
  } else if (const auto* session = opening.as<Opening::FocusSession>()) {
    if (const auto* start = std::get_if<FocusSessionTarget::Start>(&session->target.value)) {
      if (!services) return true;
      // A session found again runs once more: its preset, with its note.
      auto& timer = services->focusTimer();
      if (timer.currentRun()) timer.stop();
      timer.start(start->preset, session->session.note);
    } else if (env_.openSettings) {
      env_.openSettings(SettingsDestination::focusTimer);
    }
  } else if (opening.is<Opening::StopFocus>()) {
    if (services) services->focusTimer().finish(true);
  } else if (const auto* snippet = opening.as<Opening::Snippet>()) {
    // Typed into the app that was in front before the panel.
    if (services) services->snippets().expand(snippet->snippet.text, 0, TextInsertion::Destination::previousApp());
  } else if (const auto* light = opening.as<Opening::NightLight>()) {
    if (!services) return true;
    if (std::holds_alternative<NightLightRow::Pause>(light->row.value)) {
      services->nightLight().pauseForHour();
    } else {
      services->nightLight().resume();
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace kivo
