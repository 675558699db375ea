#pragma once

#include <xcb/randr.h>

#include <map>
#include <mutex>

#include "platform/system/Displays.h"
#include "platform/system/GammaOriginals.h"
#include "platform/system/X11Desktop.h"

namespace platform {

// The displays of an X11 desktop from RandR (through platform/x11's screens), and their gamma
// tables per CRTC. The tables as they were before our first change are kept in GammaOriginals
// and written back when this area ends; ones a crashed run left behind are written back when it
// starts.
class X11Displays final : public Displays {
 public:
  // `originals` none: the default file under the runtime folder.
  X11Displays(X11Connection& connection, std::optional<std::filesystem::path> originals = std::nullopt);
  ~X11Displays() override;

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
  void refresh();
  // The CRTCs showing a display, in RandR's order.
  std::vector<xcb_randr_crtc_t> crtcsOf(DisplayID display);
  std::optional<GammaChannels> readCrtc(xcb_randr_crtc_t crtc);
  bool writeCrtc(xcb_randr_crtc_t crtc, const GammaChannels& table);

  std::shared_ptr<X11Desktop> desktop_;
  bool randr_ = false;
  std::mutex mutex_;
  std::vector<DisplayDescription> displays_;
  std::map<DisplayID, Rect> rootFrames_;  // each display's frame in root pixels, for finding its CRTCs
  GammaOriginals originals_;
  std::uint64_t screensHandler_ = 0;
  std::shared_ptr<Observers> observers_;
};

}  // namespace platform
