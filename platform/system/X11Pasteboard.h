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
// the small ones kept until its ownership ends. A read is given up, each with a log line, when
// the owner lets a piece wait longer than the read time-out, when the whole transfer takes
// longer than the transfer time-out (an owner that trickles its pieces holds the clipboard's
// thread no longer than that), when the clipboard gets a new owner meanwhile, and at the size
// its reader keeps. The change count grows when XFixes says a new owner took the selection (or
// the owner left), and once for each of our own clears, never for the writes that follow them.
class X11Pasteboard final : public Pasteboard {
 public:
  struct Options {
    // Longest the owner may let us wait for its answer or for the next piece.
    std::chrono::milliseconds readTimeout{1500};
    // Longest one transfer may take from the ask to its last piece.
    std::chrono::milliseconds transferTimeout{10000};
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
  [[nodiscard]] std::expected<PasteboardData, ReadFailure> dataWithin(std::size_t itemIndex, std::string_view type,
                                                                      std::size_t largest,
                                                                      std::chrono::milliseconds within) override;

  struct State;

 private:
  X11Pasteboard() = default;

  std::unique_ptr<X11ServiceThread> service_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
