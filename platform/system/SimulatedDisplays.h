#pragma once

#include <map>
#include <mutex>

#include "platform/system/Displays.h"
#include "platform/system/SimulatedDesktop.h"

namespace platform {

// The displays of a simulated desktop, with gamma tables a test can make unreadable or
// unwritable; the originals come back when the area ends, as on the real desktop.
class SimulatedDisplays final : public Displays {
 public:
  explicit SimulatedDisplays(SimulatedDesktop& desktop);
  ~SimulatedDisplays() override;

  std::vector<DisplayDescription> displays() override;
  Point cursorLocation() override;
  std::uint32_t gammaTableCapacity(DisplayID display) override;
  std::int32_t transferTable(DisplayID display, GammaChannels& table) override;
  std::int32_t setTransferTable(DisplayID display, const GammaChannels& table) override;
  void restoreTransferTables() override;
  DisplayObserver addReconfigurationObserver(std::function<void()> handler) override;
  void removeReconfigurationObserver(DisplayObserver observer) override;

 private:
  struct Observers;
  SimulatedDesktop& desktop_;
  std::uint64_t changeToken_ = 0;
  std::mutex mutex_;
  std::map<DisplayID, GammaChannels> originals_;
  std::shared_ptr<Observers> observers_;
};

}  // namespace platform
