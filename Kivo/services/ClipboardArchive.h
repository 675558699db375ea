#pragma once

#include <atomic>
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

  // How often capture looks, without asking the person, whether a keyring that held the key
  // out of reach (locked, or not running) can give it now.
  static constexpr std::chrono::nanoseconds keyringProbeInterval = std::chrono::seconds(5);

  // The master key comes from the keyring or Kivo's own file (`HistoryKeychain::Places`).
  explicit ClipboardArchive(std::filesystem::path directory = historyFolder("dk.brenvald.kivo"),
                            std::unique_ptr<HistoryKeychain::Places> places = HistoryKeychain::Places::system(),
                            platform::FileManager& files = platform::defaultFileManager(),
                            platform::Clock& clock = platform::systemClock());
  // The master key comes from `keychain` alone, as on a desktop without a keyring.
  ClipboardArchive(std::filesystem::path directory, platform::Keychain& keychain,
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

  // Whether the key is out of reach for now (a keyring locked or not running): the history's
  // clips are kept, unread, until it can be had. From any thread.
  bool keyUnavailable() const { return keyUnavailable_.load(); }
  // The person asks for the history: the next operation asks the keyring again at once, even
  // where that shows its unlock prompt. From any thread.
  void askForKeyAgain() { askAgain_ = true; }

  ClipboardHistorySettings settings() const;
  const std::filesystem::path& directory() const { return directory_; }

  // The user's Application Support folder with `name` appended.
  static std::filesystem::path historyFolder(const std::string& name);

 private:
  ClipboardStore* openStore();
  ClipboardStore::Lifetime lifetimes() const;

  // Whether the store's database holds any row, read without its key.
  bool historyHasClips();

  const std::filesystem::path directory_;
  std::unique_ptr<HistoryKeychain::Places> ownedPlaces_;
  HistoryKeychain::Places* places_;
  platform::FileManager* files_;
  platform::Clock* clock_;

  mutable std::mutex mutex_;
  std::unique_ptr<ClipboardStore> store_;
  bool keyFailed_ = false;
  // After a new key's history could not be emptied: no provision before this (monotonic) time.
  std::optional<std::chrono::nanoseconds> retryAt_;
  std::chrono::nanoseconds retryDelay_ = firstRetry;
  ClipboardHistorySettings settings_;
  std::atomic<bool> keyUnavailable_{false};
  std::atomic<bool> askAgain_{false};
  std::chrono::nanoseconds nextProbe_{0};
};

}  // namespace kivo
