#pragma once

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
#include "platform/foundation/FileManager.h"

namespace kivo {

// The one owner of the encrypted clip store while Kivo runs. It opens the store on first need
// with the master key from the Keychain, empties it when the key is new, and holds the history
// settings whose lifetimes drive retention. Its operations run one at a time: every call takes
// the archive's lock, and callers run them off the main thread.
class ClipboardArchive final {
 public:
  using KeyProvider = std::function<std::optional<HistoryKeychain::ProvidedKey>()>;
  using KeySaver = std::function<bool(std::span<const std::uint8_t> key, bool itemExists)>;

  // The master key comes from `keychain` (the process's Keychain by default).
  explicit ClipboardArchive(std::filesystem::path directory = historyFolder("dk.brenvald.kivo"),
                            platform::Keychain& keychain = platform::defaultKeychain(),
                            platform::FileManager& files = platform::defaultFileManager());
  ClipboardArchive(std::filesystem::path directory, KeyProvider keyProvider, KeySaver keySaver,
                   platform::FileManager& files = platform::defaultFileManager());

  // Runs `body` with the store, opened on first use; answers whether there was a store.
  bool withStore(const std::function<void(ClipboardStore&)>& body);
  // Takes new settings, and lets a failed key be asked for again.
  void useSettings(const ClipboardHistorySettings& settings);
  // The retention pass at `now`; failures do nothing.
  void prune(platform::PlistDate now);
  // Stores a clip; the new or updated row's id, or none.
  std::optional<std::int64_t> record(const NewClip& clip, platform::PlistDate capturedAt);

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

  mutable std::mutex mutex_;
  std::unique_ptr<ClipboardStore> store_;
  bool keyFailed_ = false;
  ClipboardHistorySettings settings_;
};

}  // namespace kivo
