/*
 * Stands between callers and the stores: the four password operations first look for an injected
 * failure and otherwise pass to the store's own override. It also chooses the store and holds the
 * process-wide one, made on first use under a lock of its own.
 */
#include "platform/security/Keychain.h"

#include <cstdlib>

#include "platform/foundation/Folders.h"

namespace platform {

// Uses up one injected answer. With times = 2, the first call leaves 1 remaining, and the second
// reaches 0 and erases the entry. The lock is released on return, before the store runs, so a
// store may call newKeyringLabel, which takes the same mutex.
std::optional<Keychain::Status> Keychain::takeInjected(Operation operation) {
  std::lock_guard lock(mutex_);
  auto found = injected_.find(operation);
  if (found == injected_.end()) {
    return std::nullopt;
  }
  // Copied out first, since erasing the entry below invalidates it.
  Status status = found->second.status;
  if (--found->second.remaining <= 0) {
    injected_.erase(found);
  }
  return status;
}

void Keychain::injectFailure(Operation operation, Status status, int times) {
  std::lock_guard lock(mutex_);
  if (times <= 0) {
    injected_.erase(operation);
    return;
  }
  // Replaces an earlier injection for the operation; the counts do not add up.
  injected_[operation] = Injected{status, times};
}

void Keychain::clearInjectedFailures() {
  std::lock_guard lock(mutex_);
  injected_.clear();
}

std::expected<SecretBytes, Keychain::Status> Keychain::copyPassword(std::string_view service,
                                                                    std::string_view account) {
  if (auto status = takeInjected(Operation::copy)) {
    return std::unexpected(*status);
  }
  return doCopy(service, account);
}

Keychain::Status Keychain::addPassword(std::string_view service, std::string_view account, std::string_view label,
                                       std::span<const std::uint8_t> data) {
  if (auto status = takeInjected(Operation::add)) {
    return *status;
  }
  return doAdd(service, account, label, data);
}

Keychain::Status Keychain::updatePassword(std::string_view service, std::string_view account,
                                          std::span<const std::uint8_t> data) {
  if (auto status = takeInjected(Operation::update)) {
    return *status;
  }
  return doUpdate(service, account, data);
}

Keychain::Status Keychain::removePassword(std::string_view service, std::string_view account) {
  if (auto status = takeInjected(Operation::remove)) {
    return *status;
  }
  return doRemove(service, account);
}

// Has no Operation value, so injected failures do not affect it.
std::expected<std::string, Keychain::Status> Keychain::label(std::string_view service, std::string_view account) {
  return doLabel(service, account);
}

std::filesystem::path defaultFileKeychainFolder() { return Folders::applicationSupport() / "keychain"; }

std::unique_ptr<Keychain> makeSystemKeychain() {
  const char* forced = std::getenv("KIVO_KEYCHAIN_STORE");
  // Any value other than "file" counts as unset.
  if (forced == nullptr || std::string_view(forced) != "file") {
    if (auto service = makeSecretServiceKeychain()) {
      return service;
    }
  }
  return makeFileKeychain(defaultFileKeychainFolder());
}

namespace {

// A function-local static is built on first call, so other static initialisers can use it whatever
// their order.
std::mutex& defaultMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<Keychain>& defaultSlot() {
  static std::unique_ptr<Keychain> keychain;
  return keychain;
}

}  // namespace

// The reference outlives the lock but not the store: setDefaultKeychain destroys the old one, so
// no caller may still be using it then.
Keychain& defaultKeychain() {
  std::lock_guard lock(defaultMutex());
  auto& slot = defaultSlot();
  if (!slot) {
    slot = makeSystemKeychain();
  }
  return *slot;
}

void setDefaultKeychain(std::unique_ptr<Keychain> keychain) {
  std::lock_guard lock(defaultMutex());
  // Null empties the slot, and the next defaultKeychain call fills it again.
  defaultSlot() = std::move(keychain);
}

}  // namespace platform
