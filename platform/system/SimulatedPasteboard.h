#pragma once

#include <functional>
#include <mutex>
#include <set>

#include "platform/system/Pasteboard.h"

namespace platform {

// A pasteboard in memory, with the counting rules of the real one: the count grows when a new
// owner takes it (our clear, another app's copy), not on the writes after our clear. Tests play
// the other apps: they copy items, clear the pasteboard, make a type unreadable, or take the
// pasteboard away in the middle of a write.
class SimulatedPasteboard final : public Pasteboard {
 public:
  explicit SimulatedPasteboard(std::string name = "general") : name_(std::move(name)) {}

  std::string name() const override { return name_; }
  std::int64_t changeCount() override;
  std::int64_t clearContents() override;
  std::int64_t declareTypes(std::span<const std::string> types) override;
  bool setData(std::string_view type, std::span<const std::uint8_t> data) override;
  bool writeItems(std::span<const PasteboardItem> items) override;
  bool putItemFlavour(std::size_t itemNumber, std::string_view type, std::span<const std::uint8_t> data) override;
  bool isOwner() override;
  std::vector<std::vector<std::string>> itemTypes() override;
  std::optional<PasteboardData> data(std::size_t itemIndex, std::string_view type) override;
  // Tells of another app's copies, as the X server does.
  bool observeChanges(ChangeObserver observer) override;

  // Another app copies these items (it becomes the owner; the count grows).
  void copyFromOtherApp(std::vector<PasteboardItem> items);
  // The items as they are now (declared types without data are left out).
  std::vector<PasteboardItem> items() const;
  // Reads of this type answer nothing, as when its owner cannot provide it.
  void setUnreadable(std::string type, bool unreadable = true);
  // Runs once, right after our next clear: a test's other app can take the pasteboard there.
  void afterNextClear(std::function<void()> action);

 private:
  std::int64_t takeOwnership(bool ours);

  mutable std::recursive_mutex mutex_;
  std::string name_;
  std::int64_t changeCount_ = 0;
  bool ownedByUs_ = false;
  std::vector<PasteboardItem> items_;
  std::set<std::string> declared_;  // declared types of the first item still without data
  std::set<std::string> unreadable_;
  std::function<void()> afterClear_;
  std::mutex observerMutex_;  // held while the observer runs
  ChangeObserver observer_;
};

}  // namespace platform
