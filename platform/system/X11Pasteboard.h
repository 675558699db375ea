#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system/Pasteboard.h"

namespace platform {

class X11ServiceThread;
class X11Connection;

// The general pasteboard as the X CLIPBOARD selection, served from a thread and a connection of
// its own so that other programs get our items whatever the main thread is doing.
//
// While we own the selection, other clients read our items as the targets PasteboardTargets
// names (TARGETS and TIMESTAMP too); data larger than the server takes in one request goes in
// INCR steps. Another program's items are read from it as they are asked for, INCR included, and
// the small ones kept until its ownership ends; a read it never answers gives up after the
// time-out, and one larger than its reader keeps is given up at that size, each with a log line. The change count grows when XFixes says a new owner took the selection (or the owner
// left), and once for each of our own clears, never for the writes that follow them.
class X11Pasteboard final : public Pasteboard {
 public:
  struct Options {
    std::chrono::milliseconds readTimeout{1500};
    // Largest piece of data sent in one property before INCR steps take over; 0 lets the
    // server's maximum request size decide.
    std::size_t largestPiece = 0;
    // Largest list of targets or of copied files read to learn what another program offers.
    std::size_t largestList = std::size_t{16} << 20;
  };

  // None when the display cannot be opened.
  static std::unique_ptr<X11Pasteboard> open(const std::string& displayName, Options options);
  static std::unique_ptr<X11Pasteboard> open(const std::string& displayName) { return open(displayName, Options{}); }
  ~X11Pasteboard() override;

  std::string name() const override { return "general"; }
  std::int64_t changeCount() override;
  bool observeChanges(ChangeObserver observer) override;
  bool shareAsPrimary() override;
  std::int64_t clearContents() override;
  std::int64_t declareTypes(std::span<const std::string> types) override;
  bool setData(std::string_view type, std::span<const std::uint8_t> data) override;
  bool writeItems(std::span<const PasteboardItem> items) override;
  bool putItemFlavour(std::size_t itemNumber, std::string_view type, std::span<const std::uint8_t> data) override;
  bool isOwner() override;
  std::vector<std::vector<std::string>> itemTypes() override;
  std::optional<PasteboardData> data(std::size_t itemIndex, std::string_view type) override;
  std::optional<PasteboardData> boundedData(std::size_t itemIndex, std::string_view type, std::size_t largest) override;

  struct State;

 private:
  X11Pasteboard() = default;

  std::unique_ptr<X11ServiceThread> service_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
