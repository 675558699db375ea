#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class X11Connection;

using PasteboardData = std::vector<std::uint8_t>;

// One representation of an item: its type identifier ("public.utf8-plain-text", a marker type …)
// and its bytes.
struct PasteboardFlavour {
  std::string type;
  PasteboardData data;
  friend bool operator==(const PasteboardFlavour&, const PasteboardFlavour&) = default;
};

// One item on the pasteboard: its flavours in the order they were offered.
struct PasteboardItem {
  std::vector<PasteboardFlavour> flavours;
  friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;

  const PasteboardFlavour* find(std::string_view type) const;
};

// The type identifiers the pasteboard knows by name; every other type travels under its own
// name (the markers of clipboard managers, Kivo's source marker, a colour's archive …).
namespace PasteboardType {
inline constexpr std::string_view plainText = "public.utf8-plain-text";
inline constexpr std::string_view html = "public.html";
inline constexpr std::string_view rtf = "public.rtf";
inline constexpr std::string_view url = "public.url";
inline constexpr std::string_view fileURL = "public.file-url";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view jpeg = "public.jpeg";
inline constexpr std::string_view tiff = "public.tiff";
inline constexpr std::string_view source = "org.nspasteboard.source";
inline constexpr std::string_view transient = "org.nspasteboard.TransientType";
inline constexpr std::string_view concealed = "org.nspasteboard.ConcealedType";
}  // namespace PasteboardType

// A pasteboard: typed items and a change count. The count grows by one whenever a new owner
// takes the pasteboard (our own clear included) and stays put while that owner fills it.
//
// Writing follows the platform's two ways, both served here: clear the contents (the caller
// becomes the owner of an empty pasteboard), then either put flavours by item number or declare
// the types of one item and set their data, or add whole items. Every write answers false once
// someone else has taken the pasteboard since the caller's clear.
//
// The general pasteboard is the X CLIPBOARD selection where a display runs (other programs read
// what we put and we read what they put); without one it is an in-memory simulation with the
// same counting rules. Calls may come from any thread; reads of another program's contents wait
// for it, bounded by a time-out, and answer nothing when it never answers.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // The pasteboard's name; own writes are recorded per name.
  virtual std::string name() const = 0;
  virtual std::int64_t changeCount() = 0;
  // Whether the pasteboard tells of another program's change as it happens: the observer is then
  // called (on a thread of the pasteboard's own, with nothing of the pasteboard locked that the
  // observer may need) each time the change count moves for one. One observer at a time; a later
  // call replaces it, and an empty one removes it, waiting for a call in progress to end. A
  // pasteboard that learns of changes only when asked answers false and never calls it.
  using ChangeObserver = std::function<void()>;
  virtual bool observeChanges(ChangeObserver observer);

  // Empties the pasteboard and makes the caller its owner; answers the new change count.
  virtual std::int64_t clearContents() = 0;
  // Clears and declares the types of one new item whose data follows with setData; answers the
  // new change count.
  virtual std::int64_t declareTypes(std::span<const std::string> types) = 0;
  // Sets the data of a declared type of the first item; false for a type that was not declared
  // or when the caller no longer owns the pasteboard.
  [[nodiscard]] virtual bool setData(std::string_view type, std::span<const std::uint8_t> data) = 0;
  // Adds items after those already written since the caller's clear.
  [[nodiscard]] virtual bool writeItems(std::span<const PasteboardItem> items) = 0;
  // Puts one flavour on the item with the given number (counted from 1; missing items up to it
  // are made empty). A type already on that item is replaced.
  [[nodiscard]] virtual bool putItemFlavour(std::size_t itemNumber, std::string_view type,
                                            std::span<const std::uint8_t> data) = 0;
  // Offers what the caller owns as the desktop's primary selection too, for a paste into a
  // program that reads that one (xterm's Shift-Insert); false where there is none or nothing
  // is owned.
  virtual bool shareAsPrimary();
  // Whether the caller still owns the pasteboard (what synchronising tells).
  virtual bool isOwner() = 0;

  // The types of each item, in order; empty when the pasteboard holds nothing (or its owner
  // does not answer).
  virtual std::vector<std::vector<std::string>> itemTypes() = 0;
  // The data of one type of one item (counted from 0); none when absent or unreadable.
  virtual std::optional<PasteboardData> data(std::size_t itemIndex, std::string_view type) = 0;
  // The same for a reader that keeps nothing larger than `largest` bytes: none once the data is
  // known to be larger, and another program's transfer is given up there rather than read to
  // its end.
  virtual std::optional<PasteboardData> boundedData(std::size_t itemIndex, std::string_view type, std::size_t largest);

  // Why a read within bounds gave nothing: the type is absent (or its owner refused it, or gave
  // the pasteboard up meanwhile), the data is larger than the reader keeps, or it was not there
  // in the time the reader waits.
  enum class ReadFailure { absent, tooLarge, late };
  // The same for a reader that also waits no longer than `within`, however busy the pasteboard or
  // slow another program's answer: the caller's thread is back by then, and what was still on
  // its way is given up.
  [[nodiscard]] virtual std::expected<PasteboardData, ReadFailure> dataWithin(std::size_t itemIndex, std::string_view type,
                                                                             std::size_t largest,
                                                                             std::chrono::milliseconds within);

  // The first item's data of a text type as a string; none when absent or not UTF-8.
  std::optional<std::string> string(std::string_view type = PasteboardType::plainText);
  // The same within bounds of size and time; text that is not UTF-8 counts as absent.
  [[nodiscard]] std::expected<std::string, ReadFailure> stringWithin(std::size_t largest, std::chrono::milliseconds within,
                                                                   std::string_view type = PasteboardType::plainText);
  // Writes a whole set of items in one go (clear, then add); false when nothing could be kept.
  [[nodiscard]] bool replaceContents(std::span<const PasteboardItem> items);

  // The general pasteboard: the process-wide default (SystemPlatform::get<Pasteboard>()).
  static Pasteboard& general();
  static std::unique_ptr<Pasteboard> makeSimulated();
  static std::unique_ptr<Pasteboard> makeReal(X11Connection& connection);
};

}  // namespace platform
