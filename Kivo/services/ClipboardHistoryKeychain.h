#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"
#include "platform/security/SymmetricKey.h"

namespace kivo {

// The clipboard history's master key in the user's Keychain: a generic password whose data is
// the 32 raw bytes of a 256-bit key. The key itself is never logged or shown.
namespace HistoryKeychain {

inline constexpr std::string_view service = "dk.brenvald.kivo.clipboard-history";
inline constexpr std::string_view account = "history-key";
inline constexpr std::string_view label = "Kivo Clipboard History";

// What reading the item found.
struct KeyRead {
  enum class Kind { found, missing, failed };
  Kind kind = Kind::missing;
  std::optional<platform::SymmetricKey> key;  // found: the stored key
  bool itemExists = false;                     // missing: an item is there that holds no key
  platform::Keychain::Status status = platform::Keychain::success;  // failed: the Keychain's status
};

// A key to open the store with. A new key is not in the Keychain yet: its owner saves it once
// the history has been emptied under it.
struct ProvidedKey {
  platform::SymmetricKey key;
  bool isNew = false;
  bool itemExists = false;  // for a new key: whether saving it replaces an item
};

KeyRead readKey(platform::Keychain& keychain);
// The stored key, or a fresh random one marked new when there is none or the item holds no
// key; none when the Keychain cannot be read.
std::optional<ProvidedKey> provideKey(platform::Keychain& keychain);
// Updates the existing item or adds one with the history's label; logs a failure.
bool saveKey(platform::Keychain& keychain, std::span<const std::uint8_t> key, bool itemExists);

}  // namespace HistoryKeychain

// The log of the clipboard history: subsystem Kivo's bundle identifier, category "clipboard".
const platform::Logger& clipboardLog();

}  // namespace kivo
