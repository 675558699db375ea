#pragma once

namespace kivo {

// Keeps app-catalog rescans from overlapping: a request during a rescan is dropped unless it
// is forced, and any number of forced requests during one rescan give exactly one more.
struct RescanGate {
  bool isRunning = false;
  bool forceIsWaiting = false;

  // True when the caller should start a rescan now.
  bool begin(bool force) {
    if (!isRunning) {
      isRunning = true;
      return true;
    }
    if (force) {
      forceIsWaiting = true;
    }
    return false;
  }

  // True when a forced rescan waited: the caller starts it at once (and calls begin again).
  bool finish() {
    bool waiting = forceIsWaiting;
    isRunning = false;
    forceIsWaiting = false;
    return waiting;
  }

  friend bool operator==(const RescanGate&, const RescanGate&) = default;
};

}  // namespace kivo
