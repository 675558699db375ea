/*
 * Holds pasteboard items in memory and tracks who owns them. Taking ownership raises the change
 * count and empties the contents; our writes succeed only while we are the owner, so a copy by
 * another app makes later ones fail. Declared types sit on the first item as empty flavours and
 * are hidden from readers until their data arrives. One mutex guards the contents and a second one
 * the observer.
 */
#include "platform/system/SimulatedPasteboard.h"

#include <algorithm>
#include <utility>

namespace platform {

std::int64_t SimulatedPasteboard::changeCount() {
  std::lock_guard lock(mutex_);
  return changeCount_;
}

// The caller must hold mutex_. Marks for unreadable types are kept, since they belong to the test
// setup and not to the contents.
std::int64_t SimulatedPasteboard::takeOwnership(bool ours) {
  ++changeCount_;
  ownedByUs_ = ours;
  items_.clear();
  declared_.clear();
  return changeCount_;
}

std::int64_t SimulatedPasteboard::clearContents() {
  std::function<void()> action;
  std::int64_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = takeOwnership(true);
    // The action is taken out before it runs, so it fires once even if it clears the pasteboard
    // itself.
    action = std::exchange(afterClear_, {});
  }
  // It runs after the lock is released, and the count returned is the one from our clear, even if
  // the action raised it again.
  if (action) action();
  return count;
}

std::int64_t SimulatedPasteboard::declareTypes(std::span<const std::string> types) {
  std::int64_t count = clearContents();
  std::lock_guard lock(mutex_);
  // Ownership is checked again because the action run by clearContents may have given the
  // pasteboard to another app; its items must then stay as they are.
  if (ownedByUs_ && !types.empty()) {
    items_.push_back({});
    declared_.insert(types.begin(), types.end());
    // Declared types keep their order on the item even before their data arrives.
    for (const auto& type : types) {
      // A type listed twice gets one flavour: declaring text, image, text leaves text, image.
      if (!items_.front().find(type)) items_.front().flavours.push_back({type, {}});
    }
  }
  return count;
}

bool SimulatedPasteboard::setData(std::string_view type, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (!ownedByUs_ || items_.empty()) return false;
  auto& flavours = items_.front().flavours;
  auto it = std::ranges::find(flavours, type, &PasteboardFlavour::type);
  // Only types already on the first item can be filled here; putItemFlavour is the call that adds
  // new ones.
  if (it == flavours.end()) return false;
  it->data.assign(data.begin(), data.end());
  declared_.erase(std::string(type));
  return true;
}

bool SimulatedPasteboard::writeItems(std::span<const PasteboardItem> items) {
  std::lock_guard lock(mutex_);
  if (!ownedByUs_) return false;
  items_.insert(items_.end(), items.begin(), items.end());
  return true;
}

bool SimulatedPasteboard::putItemFlavour(std::size_t itemNumber, std::string_view type,
                                         std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (!ownedByUs_ || itemNumber == 0) return false;
  // Item numbers start at 1. Writing item 3 to a pasteboard with one item grows it to three and
  // leaves the second empty.
  if (items_.size() < itemNumber) items_.resize(itemNumber);
  auto& flavours = items_[itemNumber - 1].flavours;
  auto it = std::ranges::find(flavours, type, &PasteboardFlavour::type);
  if (it == flavours.end()) {
    flavours.push_back({std::string(type), PasteboardData(data.begin(), data.end())});
  } else {
    it->data.assign(data.begin(), data.end());
  }
  if (itemNumber == 1) declared_.erase(std::string(type));
  return true;
}

bool SimulatedPasteboard::isOwner() {
  std::lock_guard lock(mutex_);
  return ownedByUs_;
}

std::vector<std::vector<std::string>> SimulatedPasteboard::itemTypes() {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::string>> out;
  for (const auto& item : items_) {
    auto& types = out.emplace_back();
    for (const auto& flavour : item.flavours) types.push_back(flavour.type);
  }
  return out;
}

std::optional<PasteboardData> SimulatedPasteboard::data(std::size_t itemIndex, std::string_view type) {
  std::lock_guard lock(mutex_);
  if (itemIndex >= items_.size() || unreadable_.contains(std::string(type))) return std::nullopt;
  // A declared type without data reads as nothing, while a type set with zero bytes reads as empty
  // data.
  if (itemIndex == 0 && declared_.contains(std::string(type))) return std::nullopt;
  const auto* flavour = items_[itemIndex].find(type);
  if (!flavour) return std::nullopt;
  return flavour->data;
}

void SimulatedPasteboard::copyFromOtherApp(std::vector<PasteboardItem> items) {
  // The observer mutex is held for the whole copy and the call, so once observeChanges returns,
  // the replaced observer is no longer running. The observer itself must not call observeChanges
  // or copyFromOtherApp.
  std::lock_guard told(observerMutex_);
  {
    std::lock_guard lock(mutex_);
    takeOwnership(false);
    items_ = std::move(items);
  }
  // The contents lock is already released here, so the observer sees the new items and does not
  // block other readers.
  if (observer_) observer_();
}

bool SimulatedPasteboard::observeChanges(ChangeObserver observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = std::move(observer);
  return true;
}

std::vector<PasteboardItem> SimulatedPasteboard::items() const {
  std::lock_guard lock(mutex_);
  auto out = items_;
  if (!out.empty()) {
    std::erase_if(out.front().flavours, [&](const PasteboardFlavour& f) { return declared_.contains(f.type); });
  }
  return out;
}

void SimulatedPasteboard::setUnreadable(std::string type, bool unreadable) {
  std::lock_guard lock(mutex_);
  if (unreadable) {
    unreadable_.insert(std::move(type));
  } else {
    unreadable_.erase(type);
  }
}

void SimulatedPasteboard::afterNextClear(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  afterClear_ = std::move(action);
}

}  // namespace platform
