#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class X11Connection;

using DisplayID = std::uint32_t;

// One display's transfer table: what each channel's input level (spread evenly over 0…1) comes
// out as. The three channels have the same length.
struct GammaChannels {
  std::vector<float> red{}, green{}, blue{};
  std::size_t size() const { return red.size(); }
  // The straight ramp of n samples: what a display shows untouched.
  static GammaChannels identity(std::size_t n);
  // The same curves at another number of samples (linear interpolation).
  GammaChannels resampled(std::size_t n) const;
  friend bool operator==(const GammaChannels&, const GammaChannels&) = default;
};

// One active display. Frames are global top-left coordinates (origin at the primary display's
// top-left corner, y growing downwards); the work area leaves out panels and docks.
struct DisplayDescription {
  DisplayID id = 0;
  std::string uuid{};  // standard text form, stable for the same output
  Rect frame{};
  Rect workArea{};
  bool isMain = false;
  double refreshRate = 60;
  friend bool operator==(const DisplayDescription&, const DisplayDescription&) = default;
};

using DisplayObserver = std::uint64_t;

// Result codes of the display calls: 0 for success.
inline constexpr std::int32_t displayFailure = 1000;
inline constexpr std::int32_t displayIllegalArgument = 1001;
inline constexpr std::int32_t displayNotPermitted = 1006;

// The active displays, the pointer's place on them, and their gamma tables. A table written
// here is put back when the area ends (Kivo's exit), and, should Kivo die while one is
// changed, at the next start: the originals are kept in a small file under the runtime folder
// until they are restored.
class Displays {
 public:
  virtual ~Displays() = default;

  static std::unique_ptr<Displays> makeSimulated();
  static std::unique_ptr<Displays> makeReal(X11Connection& connection);

  virtual std::vector<DisplayDescription> displays() = 0;
  // The ids in the server's order; empty when there are none or the server does not answer.
  std::vector<DisplayID> activeDisplays();
  std::optional<DisplayDescription> display(DisplayID id);
  std::optional<DisplayID> mainDisplay();
  // The displays whose frame holds the point, at most `maximum` of them.
  std::vector<DisplayID> displaysContaining(Point point, std::size_t maximum);

  // The pointer, in global top-left coordinates.
  virtual Point cursorLocation() = 0;

  // Samples per channel the display's table takes; 0 when it has none.
  virtual std::uint32_t gammaTableCapacity(DisplayID display) = 0;
  // The current table; on success the code is 0.
  virtual std::int32_t transferTable(DisplayID display, GammaChannels& table) = 0;
  // Writes a table of any length (resampled to the display's capacity); the first write to a
  // display keeps its original.
  virtual std::int32_t setTransferTable(DisplayID display, const GammaChannels& table) = 0;
  // Puts every changed display's original table back.
  virtual void restoreTransferTables() = 0;

  // Called on the main queue after displays are added, removed or change their frames.
  virtual DisplayObserver addReconfigurationObserver(std::function<void()> handler) = 0;
  virtual void removeReconfigurationObserver(DisplayObserver observer) = 0;
};

}  // namespace platform
