/*
 * Reads displays and gamma tables from the shared desktop and undoes its own gamma writes. The
 * first write that succeeds on a display saves the table found there, and restoreTransferTables(),
 * also run by the destructor, puts the saved tables back. Display-configuration changes take
 * another path: the desktop's change handler posts to the main queue, and the task there calls the
 * registered observers one by one.
 */
#include "platform/system/SimulatedDisplays.h"

#include "platform/foundation/RunLoop.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

struct SimulatedDisplays::Observers {
  std::mutex mutex;
  DisplayObserver next = 1;
  std::map<DisplayObserver, std::function<void()>> handlers;
};

SimulatedDisplays::SimulatedDisplays(SimulatedDesktop& desktop)
    : desktop_(desktop), observers_(std::make_shared<Observers>()) {
  // The handler and the queued task capture a weak pointer, so a task that runs after this object
  // is gone finds nothing to lock and returns.
  std::weak_ptr<Observers> weak = observers_;
  changeToken_ = desktop_.addChangeHandler([weak](std::uint32_t type) {
    if (type != SpaceNotification::displayConfigurationChanged) return;
    mainQueue().post([weak] {
      auto observers = weak.lock();
      if (!observers) return;
      // Tokens are copied first and each is looked up again before its call. If 1 and 2 are listed
      // and handler 1 removes 2, the lookup of 2 fails and it is skipped; an observer added
      // meanwhile waits for the next change.
      std::vector<DisplayObserver> tokens;
      {
        std::lock_guard lock(observers->mutex);
        for (auto& entry : observers->handlers) tokens.push_back(entry.first);
      }
      for (DisplayObserver token : tokens) {
        std::function<void()> handler;
        {
          std::lock_guard lock(observers->mutex);
          auto found = observers->handlers.find(token);
          if (found == observers->handlers.end()) continue;
          handler = found->second;
        }
        // Runs a copy with the mutex released, so a handler can add or remove observers, itself
        // included.
        handler();
      }
    });
  });
}

SimulatedDisplays::~SimulatedDisplays() {
  restoreTransferTables();
  desktop_.removeChangeHandler(changeToken_);
}

std::vector<DisplayDescription> SimulatedDisplays::displays() {
  std::vector<DisplayDescription> result;
  for (auto& d : desktop_.displays()) result.push_back(d.description);
  return result;
}

Point SimulatedDisplays::cursorLocation() { return desktop_.cursorLocation(); }

std::uint32_t SimulatedDisplays::gammaTableCapacity(DisplayID display) {
  for (auto& d : desktop_.displays()) {
    if (d.description.id == display) return d.gammaCapacity;
  }
  return 0;
}

std::int32_t SimulatedDisplays::transferTable(DisplayID display, GammaChannels& table) {
  std::int32_t result = displayIllegalArgument;
  desktop_.updateDisplay(display, [&](SimulatedDisplay& d) {
    if (d.gammaFails || d.gammaCapacity == 0) {
      result = displayFailure;
      return;
    }
    if (d.gamma.size() == 0) d.gamma = GammaChannels::identity(d.gammaCapacity);
    table = d.gamma;
    result = 0;
  });
  return result;
}

std::int32_t SimulatedDisplays::setTransferTable(DisplayID display, const GammaChannels& table) {
  if (table.size() == 0 || table.green.size() != table.size() || table.blue.size() != table.size()) {
    return displayIllegalArgument;
  }
  std::lock_guard lock(mutex_);
  std::int32_t result = displayIllegalArgument;
  desktop_.updateDisplay(display, [&](SimulatedDisplay& d) {
    if (d.gammaFails || d.gammaCapacity == 0) {
      result = displayFailure;
      return;
    }
    if (d.gamma.size() == 0) d.gamma = GammaChannels::identity(d.gammaCapacity);
    // Must come before the overwrite. try_emplace keeps the first entry: after writes of B and
    // then C over A, the saved table is still A.
    originals_.try_emplace(display, d.gamma);
    d.gamma = table.resampled(d.gammaCapacity);
    result = 0;
  });
  return result;
}

void SimulatedDisplays::restoreTransferTables() {
  std::lock_guard lock(mutex_);
  for (auto& [display, original] : originals_) {
    // Does not look at gammaFails, so a display set to fail since the write still gets its table
    // back.
    desktop_.updateDisplay(display, [&](SimulatedDisplay& d) { d.gamma = original; });
  }
  originals_.clear();
}

DisplayObserver SimulatedDisplays::addReconfigurationObserver(std::function<void()> handler) {
  std::lock_guard lock(observers_->mutex);
  DisplayObserver token = observers_->next++;
  observers_->handlers.emplace(token, std::move(handler));
  return token;
}

void SimulatedDisplays::removeReconfigurationObserver(DisplayObserver observer) {
  std::lock_guard lock(observers_->mutex);
  observers_->handlers.erase(observer);
}

std::unique_ptr<Displays> Displays::makeSimulated() {
  return std::make_unique<SimulatedDisplays>(SystemPlatform::get<SimulatedDesktop>());
}

}  // namespace platform
