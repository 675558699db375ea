#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/clipboard/ClipboardKeyItem.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"
#include "platform/security/SymmetricKey.h"

namespace kivo {

// The clipboard history's master key in the user's Keychain: a generic password whose data is
// the 32 raw bytes of a 256-bit key. The key itself is never logged or shown.
namespace HistoryKeychain {

inline constexpr std::string_view service = ClipboardKeyItem::service;
inline constexpr std::string_view account = ClipboardKeyItem::account;
inline constexpr std::string_view label = ClipboardKeyItem::label;
// What a keyring made to hold the key is called, which its password prompt names.
inline constexpr std::string_view newKeyringLabel = "Default keyring (for Kivo\u2019s clipboard history key)";

// Where the key may be kept: the desktop's keyring while one runs on the session's bus, and a
// 0600 file of Kivo's own, used where there is no keyring or the keyring will not take a new
// key. A key in the file moves to the keyring once the keyring can hold it.
class Places {
 public:
  // The keyring, asked for anew until one answers (a keyring whose daemon went may come back);
  // the file store over its default folder. KIVO_KEYCHAIN_STORE=file leaves the keyring out.
  static std::unique_ptr<Places> system();
  // One store only, as a desktop without a keyring has it.
  explicit Places(platform::Keychain& file) : file_(&file) {}
  Places(platform::Keychain* keyring, platform::Keychain& file) : keyring_(keyring), file_(&file) {}
  Places(std::function<platform::Keychain*()> keyring, platform::Keychain& file)
      : findKeyring_(std::move(keyring)), file_(&file) {}

  // The keyring answering on the bus now, or null.
  platform::Keychain* keyring();
  // Whether a keyring may hold the key even while none answers: false where only the file is
  // used, whose answer is then the whole answer.
  bool mayHaveKeyring() const { return keyring_ != nullptr || static_cast<bool>(findKeyring_); }
  platform::Keychain& file() { return *file_; }

 private:
  std::function<platform::Keychain*()> findKeyring_;
  platform::Keychain* keyring_ = nullptr;
  platform::Keychain* file_;
  std::unique_ptr<platform::Keychain> ownedKeyring_;
  std::unique_ptr<platform::Keychain> ownedFile_;
};

// What reading the item found.
struct KeyRead {
  enum class Kind { found, missing, failed };
  Kind kind = Kind::missing;
  std::optional<platform::SymmetricKey> key;  // found: the stored key
  bool itemExists = false;                     // missing: an item is there that holds no key
  platform::Keychain::Status status = platform::Keychain::success;  // failed: the Keychain's status
};

// A key to open the store with. A new key is not kept anywhere yet: its owner saves it once
// the history has been emptied under it.
struct ProvidedKey {
  platform::SymmetricKey key;
  bool isNew = false;
  bool itemExists = false;  // for a new key: whether saving it replaces an item of the keyring
};

KeyRead readKey(platform::Keychain& keychain);
// The stored key, or a fresh random one marked new when the store that would hold it answers
// that there is none (or that its item holds no key). None while the key is out of reach: a
// keyring that is locked or does not answer, or no keyring running while the history holds
// clips its file has no key for (`historyHasClips` tells). A key found in the file moves into
// a keyring that can hold it, and the file item then goes.
std::optional<ProvidedKey> provideKey(Places& places, const std::function<bool()>& historyHasClips);
// One store only: its answer is the whole answer.
std::optional<ProvidedKey> provideKey(platform::Keychain& keychain);
// Updates the existing item or adds one with the history's label; logs a failure.
bool saveKey(platform::Keychain& keychain, std::span<const std::uint8_t> key, bool itemExists);
// A new key goes to the keyring when one runs; when the keyring will not take it (no login
// keyring, a prompt dismissed) it goes to the file, as where there is no keyring.
bool saveNewKey(Places& places, std::span<const std::uint8_t> key, bool itemExists);

}  // namespace HistoryKeychain

// The log of the clipboard history: subsystem Kivo's bundle identifier, category "clipboard".
const platform::Logger& clipboardLog();

}  // namespace kivo
