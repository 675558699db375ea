#include "Kivo/services/ClipboardArchive.h"

#include <algorithm>

#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/Folders.h"

namespace kivo {

std::filesystem::path ClipboardArchive::historyFolder(const std::string& name) {
  return platform::Folders::applicationSupport() / name;
}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, platform::Keychain& keychain,
                                   platform::FileManager& files, platform::Clock& clock)
    : ClipboardArchive(
          std::move(directory), [&keychain] { return HistoryKeychain::provideKey(keychain); },
          [&keychain](std::span<const std::uint8_t> key, bool itemExists) {
            return HistoryKeychain::saveKey(keychain, key, itemExists);
          },
          files, clock) {}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, KeyProvider keyProvider, KeySaver keySaver,
                                   platform::FileManager& files, platform::Clock& clock)
    : directory_(std::move(directory)),
      keyProvider_(std::move(keyProvider)),
      keySaver_(std::move(keySaver)),
      files_(&files),
      clock_(&clock),
      settings_({}, ClipboardHistory::defaultIgnoredApps(), "") {}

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
  auto provided = keyProvider_();
  if (!provided) {
    keyFailed_ = true;
    return nullptr;
  }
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
    if (!keySaver_(provided->key.bytes(), provided->itemExists)) {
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
