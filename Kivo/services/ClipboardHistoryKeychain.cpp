#include "Kivo/services/ClipboardHistoryKeychain.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kivo {

const platform::Logger& clipboardLog() {
  static const platform::Logger logger("dk.brenvald.kivo", "clipboard");
  return logger;
}

namespace HistoryKeychain {

std::unique_ptr<Places> Places::system() {
  auto file = platform::makeFileKeychain(platform::defaultFileKeychainFolder());
  const char* forced = std::getenv("KIVO_KEYCHAIN_STORE");
  bool fileOnly = forced != nullptr && std::string_view(forced) == "file";
  auto places = std::make_unique<Places>(*file);
  places->ownedFile_ = std::move(file);
  if (!fileOnly) {
    Places* self = places.get();
    places->findKeyring_ = [self]() -> platform::Keychain* {
      if (!self->ownedKeyring_) self->ownedKeyring_ = platform::makeSecretServiceKeychain();
      return self->ownedKeyring_.get();
    };
  }
  return places;
}

platform::Keychain* Places::keyring() {
  if (keyring_ != nullptr) return keyring_;
  return findKeyring_ ? findKeyring_() : nullptr;
}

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

namespace {

std::optional<ProvidedKey> freshKey(bool itemExists) {
  if (auto fresh = platform::SymmetricKey::random(32)) return ProvidedKey{std::move(*fresh), true, itemExists};
  return std::nullopt;
}

bool sameKey(const platform::SymmetricKey& a, const platform::SymmetricKey& b) {
  auto x = a.bytes();
  auto y = b.bytes();
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

// The file's item is read only for what it holds: an item there that is no key is no key.
std::optional<platform::SymmetricKey> fileKey(const KeyRead& read) {
  return read.kind == KeyRead::Kind::found ? read.key : std::nullopt;
}

}  // namespace

std::optional<ProvidedKey> provideKey(platform::Keychain& keychain) {
  Places places(keychain);
  return provideKey(places, [] { return false; });
}

std::optional<ProvidedKey> provideKey(Places& places, const std::function<bool()>& historyHasClips) {
  platform::Keychain* keyring = places.keyring();
  if (keyring == nullptr) {
    // No keyring runs: the file is where the key is, unless the history was sealed under a key
    // of a keyring that is not running now (its daemon gone) — then there is no telling that the
    // key is lost, and a new key would delete every clip.
    auto read = readKey(places.file());
    switch (read.kind) {
      case KeyRead::Kind::found:
        return ProvidedKey{std::move(*read.key), false, true};
      case KeyRead::Kind::missing:
        if (!read.itemExists && places.mayHaveKeyring() && historyHasClips()) {
          clipboardLog().error("nøglen er i en nøglering, der ikke kører; historikken læses, når den kører igen");
          return std::nullopt;
        }
        return freshKey(read.itemExists);
      case KeyRead::Kind::failed:
        break;
    }
    return std::nullopt;
  }

  auto inFile = readKey(places.file());
  auto fromFile = fileKey(inFile);
  auto read = readKey(*keyring);
  switch (read.kind) {
    case KeyRead::Kind::found:
      // A key the file still holds as well is one a move left behind: it goes now.
      if (fromFile && sameKey(*fromFile, *read.key)) {
        (void)places.file().removePassword(service, account);
      }
      return ProvidedKey{std::move(*read.key), false, true};
    case KeyRead::Kind::failed:
      // Locked, or not answering: the key is out of reach for now, never gone. A key kept in the
      // file (the keyring would not take it) still opens the history.
      if (fromFile) return ProvidedKey{std::move(*fromFile), false, true};
      return std::nullopt;
    case KeyRead::Kind::missing:
      break;
  }
  if (fromFile) {
    // The keyring has no key and the file has: it moves into the keyring, when the keyring can
    // take it without asking the person (they were asked when the key was made), and the
    // unsealed file item goes.
    if (keyring->canStoreWithoutAsking() && saveKey(*keyring, fromFile->bytes(), read.itemExists)) {
      if (places.file().removePassword(service, account) != platform::Keychain::success) {
        clipboardLog().error("nøglen blev flyttet til nøgleringen, men filen kunne ikke fjernes");
      }
    }
    return ProvidedKey{std::move(*fromFile), false, true};
  }
  return freshKey(read.itemExists);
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

bool saveNewKey(Places& places, std::span<const std::uint8_t> key, bool itemExists) {
  if (platform::Keychain* keyring = places.keyring()) {
    keyring->setNewKeyringLabel(std::string(newKeyringLabel));
    if (saveKey(*keyring, key, itemExists)) return true;
    // The keyring will not keep it (no login keyring, its prompt dismissed): the history is
    // kept as where there is no keyring, and the key moves once the keyring can hold it.
    clipboardLog().error("nøgleringen tog ikke nøglen; den gemmes i en fil, der ikke er forseglet");
    itemExists = places.file().label(service, account).has_value();
  }
  return saveKey(places.file(), key, itemExists);
}

}  // namespace HistoryKeychain
}  // namespace kivo
