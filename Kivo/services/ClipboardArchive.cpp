#include "Kivo/services/ClipboardArchive.h"

#include <algorithm>

#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/Folders.h"

namespace kivo {

std::filesystem::path ClipboardArchive::historyFolder(const std::string& name) {
  return platform::Folders::applicationSupport() / name;
}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, std::unique_ptr<HistoryKeychain::Places> places,
                                   platform::FileManager& files, platform::Clock& clock)
    : directory_(std::move(directory)),
      ownedPlaces_(std::move(places)),
      places_(ownedPlaces_.get()),
      files_(&files),
      clock_(&clock),
      settings_({}, ClipboardHistory::defaultIgnoredApps(), "") {}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, platform::Keychain& keychain,
                                   platform::FileManager& files, platform::Clock& clock)
    : ClipboardArchive(std::move(directory), std::make_unique<HistoryKeychain::Places>(keychain), files, clock) {}

bool ClipboardArchive::historyHasClips() {
  std::error_code error;
  if (!std::filesystem::exists(directory_ / ClipboardStore::databaseName, error)) return false;
  // The rows are counted, not opened: any key will do. A file that is no database holds no
  // clip that could ever be read.
  auto anyKey = platform::SymmetricKey::random(32);
  if (!anyKey) return false;
  ClipboardStore store(directory_, *anyKey, *files_);
  auto count = store.count();
  return count && *count > 0;
}

ClipboardStore* ClipboardArchive::openStore() {
  if (store_) {
    return store_.get();
  }
  if (keyFailed_) {
    return nullptr;  // held off until settings are applied again
  }
  if (retryAt_ && clock_->monotonic() < *retryAt_) {
    return nullptr;  // the last new key could not empty the history: wait out the back-off
  }
  if (keyUnavailable_ && !askAgain_.exchange(false)) {
    // Capture does not ask a locked keyring (that would show its prompt with every copy): it
    // looks now and then, quietly, whether the keyring is open again.
    auto now = clock_->monotonic();
    if (now < nextProbe_) return nullptr;
    nextProbe_ = now + keyringProbeInterval;
    platform::Keychain* keyring = places_->keyring();
    if (keyring == nullptr || !keyring->canStoreWithoutAsking()) return nullptr;
  }
  askAgain_ = false;
  auto provided = HistoryKeychain::provideKey(*places_, [this] { return historyHasClips(); });
  if (!provided) {
    // The store and its clips stay as they are, sealed under the key that is out of reach.
    keyUnavailable_ = true;
    nextProbe_ = clock_->monotonic() + keyringProbeInterval;
    return nullptr;
  }
  keyUnavailable_ = false;
  auto store = std::make_unique<ClipboardStore>(directory_, provided->key, *files_);
  store->removeStaleTemporaries();
  if (provided->isNew) {
    // Clips sealed under an earlier key can never be opened again: empty the history first,
    // and only then keep the new key. Saving it before would leave those rows behind for ever
    // when the emptying fails; now nothing is saved and the next attempt starts over.
    if (!store->removeAll()) {
      retryAt_ = clock_->monotonic() + retryDelay_;
      retryDelay_ = std::min(retryDelay_ * 2, longestRetry);
      return nullptr;
    }
    if (!HistoryKeychain::saveNewKey(*places_, provided->key.bytes(), provided->itemExists)) {
      keyFailed_ = true;
      return nullptr;
    }
  }
  retryAt_.reset();
  retryDelay_ = firstRetry;
  store_ = std::move(store);
  return store_.get();
}

ClipboardStore::Lifetime ClipboardArchive::lifetimes() const {
  // A copy of the settings current at the call, so a later change does not reach a pass
  // that is running.
  auto copy = settings_;
  return [copy](ClipGroup group) { return copy.lifetime(group); };
}

bool ClipboardArchive::withStore(const std::function<void(ClipboardStore&)>& body) {
  std::lock_guard lock(mutex_);
  ClipboardStore* store = openStore();
  if (store == nullptr) {
    return false;
  }
  body(*store);
  return true;
}

void ClipboardArchive::useSettings(const ClipboardHistorySettings& settings) {
  std::lock_guard lock(mutex_);
  keyFailed_ = false;
  retryAt_.reset();
  askAgain_ = true;
  settings_ = settings;
}

ClipboardHistorySettings ClipboardArchive::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void ClipboardArchive::prune(platform::PlistDate now) {
  std::lock_guard lock(mutex_);
  if (ClipboardStore* store = openStore()) {
    (void)store->applyRetention(now, lifetimes());
  }
}

ClipboardStore::Result<std::optional<std::int64_t>> ClipboardArchive::record(NewClip clip, platform::PlistDate capturedAt) {
  std::lock_guard lock(mutex_);
  ClipboardStore* store = openStore();
  if (store == nullptr) {
    return std::optional<std::int64_t>();
  }
  return store->save(std::move(clip), capturedAt, lifetimes());
}

}  // namespace kivo
