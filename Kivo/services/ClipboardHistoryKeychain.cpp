#include "Kivo/services/ClipboardHistoryKeychain.h"

#include <string>

namespace kivo {

const platform::Logger& clipboardLog() {
  static const platform::Logger logger("dk.brenvald.kivo", "clipboard");
  return logger;
}

namespace HistoryKeychain {

KeyRead readKey(platform::Keychain& keychain) {
  auto data = keychain.copyPassword(service, account);
  if (!data) {
    if (data.error() == platform::Keychain::itemNotFound) {
      return KeyRead{KeyRead::Kind::missing, std::nullopt, false, data.error()};
    }
    clipboardLog().error("nøglen kunne ikke læses: " + std::to_string(data.error()));
    return KeyRead{KeyRead::Kind::failed, std::nullopt, false, data.error()};
  }
  if (data->size() == 32) {
    return KeyRead{KeyRead::Kind::found, platform::SymmetricKey::fromBytes(*data), true, platform::Keychain::success};
  }
  clipboardLog().error("posten i Keychain er ikke en nøgle og skrives over, så historikken ryddes");
  return KeyRead{KeyRead::Kind::missing, std::nullopt, true, platform::Keychain::success};
}

std::optional<ProvidedKey> provideKey(platform::Keychain& keychain) {
  auto read = readKey(keychain);
  switch (read.kind) {
    case KeyRead::Kind::found:
      return ProvidedKey{std::move(*read.key), false, true};
    case KeyRead::Kind::missing:
      if (auto fresh = platform::SymmetricKey::random(32)) {
        return ProvidedKey{std::move(*fresh), true, read.itemExists};
      }
      return std::nullopt;
    case KeyRead::Kind::failed:
      break;
  }
  return std::nullopt;
}

bool saveKey(platform::Keychain& keychain, std::span<const std::uint8_t> key, bool itemExists) {
  auto status = itemExists ? keychain.updatePassword(service, account, key)
                           : keychain.addPassword(service, account, label, key);
  if (status != platform::Keychain::success) {
    clipboardLog().error("nøglen kunne ikke gemmes: " + std::to_string(status));
    return false;
  }
  return true;
}

}  // namespace HistoryKeychain
}  // namespace kivo
