#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "Kivo/services/ClipboardHistoryKeychain.h"
#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/clipboard/ClipboardStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"

namespace kivo {

// The one owner of the encrypted clip store while Kivo runs. It opens the store on first need
// with the master key from the Keychain, empties it when the key is new, and holds the history
// settings whose lifetimes drive retention. Its operations run one at a time: every call takes
// the archive's lock, and callers run them off the main thread.
//
// A new key whose history cannot be emptied is not kept, and the provision is held off for a
// back-off (a minute, doubling up to an hour) instead of being tried again, with a Keychain
// read, a new key and a log line, on every clip; applying settings lets it be tried at once.
class ClipboardArchive final {
 public:
  static constexpr std::chrono::nanoseconds firstRetry = std::chrono::minutes(1);
  static constexpr std::chrono::nanoseconds longestRetry = std::chrono::hours(1);

  using KeyProvider = std::function<std::optional<HistoryKeychain::ProvidedKey>()>;
  using KeySaver = std::function<bool(std::span<const std::uint8_t> key, bool itemExists)>;

  // The master key comes from `keychain` (the process's Keychain by default).
  explicit ClipboardArchive(std::filesystem::path directory = historyFolder("dk.brenvald.kivo"),
                            platform::Keychain& keychain = platform::defaultKeychain(),
                            platform::FileManager& files = platform::defaultFileManager(),
                            platform::Clock& clock = platform::systemClock());
  ClipboardArchive(std::filesystem::path directory, KeyProvider keyProvider, KeySaver keySaver,
                   platform::FileManager& files = platform::defaultFileManager(),
                   platform::Clock& clock = platform::systemClock());

  // Runs `body` with the store, opened on first use; answers whether there was a store.
  bool withStore(const std::function<void(ClipboardStore&)>& body);
  // Takes new settings, and lets a failed key be asked for again.
  void useSettings(const ClipboardHistorySettings& settings);
  // The retention pass at `now`; failures do nothing.
  void prune(platform::PlistDate now);
  // Stores a clip, taking it rather than a copy: the new or updated row's id, or none when there
  // is no store (the key provision logs why) or the clip is over its group's byte budget; the
  // store's failure when it could not be stored (a full disk).
  [[nodiscard]]
  ClipboardStore::Result<std::optional<std::int64_t>> record(NewClip clip, platform::PlistDate capturedAt);

  ClipboardHistorySettings settings() const;
  const std::filesystem::path& directory() const { return directory_; }

  // The user's Application Support folder with `name` appended.
  static std::filesystem::path historyFolder(const std::string& name);

 private:
  ClipboardStore* openStore();
  ClipboardStore::Lifetime lifetimes() const;

  const std::filesystem::path directory_;
  const KeyProvider keyProvider_;
  const KeySaver keySaver_;
  platform::FileManager* files_;
  platform::Clock* clock_;

  mutable std::mutex mutex_;
  std::unique_ptr<ClipboardStore> store_;
  bool keyFailed_ = false;
  // After a new key's history could not be emptied: no provision before this (monotonic) time.
  std::optional<std::chrono::nanoseconds> retryAt_;
  std::chrono::nanoseconds retryDelay_ = firstRetry;
  ClipboardHistorySettings settings_;
};

}  // namespace kivo
