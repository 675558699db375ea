#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/security/SecretBytes.h"

namespace platform {

// The user's Keychain, as far as the programs use it: generic passwords found by service and
// account, answering with the platform's status codes. Two stores stand behind it: the desktop's
// Secret Service through libsecret when one answers on the session bus, else a private folder
// of its own with one 0600 file per item.
class Keychain {
 public:
  using Status = std::int32_t;

  // The status codes the callers test for, with the platform's values.
  static constexpr Status success = 0;
  static constexpr Status ioError = -36;
  static constexpr Status writePermissionError = -61;
  static constexpr Status parameterError = -50;
  static constexpr Status notAvailable = -25291;
  static constexpr Status authenticationFailed = -25293;
  static constexpr Status duplicateItem = -25299;
  static constexpr Status itemNotFound = -25300;
  static constexpr Status interactionNotAllowed = -25308;
  static constexpr Status decodeError = -26275;

  enum class Operation { copy, add, update, remove };

  virtual ~Keychain() = default;

  // The data of the one generic password with this service and account; itemNotFound when
  // there is none.
  [[nodiscard]] std::expected<SecretBytes, Status> copyPassword(std::string_view service, std::string_view account);
  // Adds an item; duplicateItem when one with this service and account exists.
  Status addPassword(std::string_view service, std::string_view account, std::string_view label,
                     std::span<const std::uint8_t> data);
  // Replaces the data of an existing item, keeping its label; itemNotFound when there is none.
  Status updatePassword(std::string_view service, std::string_view account, std::span<const std::uint8_t> data);
  // Deletes an item; itemNotFound when there is none.
  Status removePassword(std::string_view service, std::string_view account);

  // The label an item was added with; itemNotFound when there is none.
  [[nodiscard]] std::expected<std::string, Status> label(std::string_view service, std::string_view account);

  // Which store this is: "file" or "secret-service".
  virtual std::string_view storeName() const = 0;
  // Whether an item can be added now without asking the person anything (a keyring to create,
  // a locked keyring to unlock).
  virtual bool canStoreWithoutAsking() { return true; }
  // The name a keyring is given when one must be made to hold an item (a desktop with no login
  // keyring yet), which its password prompt shows: say whose item it is for.
  void setNewKeyringLabel(std::string label) {
    std::lock_guard lock(mutex_);
    newKeyringLabel_ = std::move(label);
  }

  // Makes the next `times` calls of `operation` answer `status` without reaching the store,
  // so that tests can see how callers handle a refusing or broken Keychain.
  void injectFailure(Operation operation, Status status, int times = 1);
  void clearInjectedFailures();

 protected:
  std::string newKeyringLabel() {
    std::lock_guard lock(mutex_);
    return newKeyringLabel_;
  }

  virtual std::expected<SecretBytes, Status> doCopy(std::string_view service, std::string_view account) = 0;
  virtual Status doAdd(std::string_view service, std::string_view account, std::string_view label,
                       std::span<const std::uint8_t> data) = 0;
  virtual Status doUpdate(std::string_view service, std::string_view account, std::span<const std::uint8_t> data) = 0;
  virtual Status doRemove(std::string_view service, std::string_view account) = 0;
  virtual std::expected<std::string, Status> doLabel(std::string_view service, std::string_view account) = 0;

 private:
  std::optional<Status> takeInjected(Operation operation);

  struct Injected {
    Status status;
    int remaining;
  };
  std::mutex mutex_;
  std::map<Operation, Injected> injected_;
  std::string newKeyringLabel_;
};

// The file store over `folder`, created with mode 0700 when missing (and narrowed to 0700
// when it is wider). Items are files of mode 0600, written atomically.
std::unique_ptr<Keychain> makeFileKeychain(const std::filesystem::path& folder);

// The folder the file store uses by default: "keychain" under $XDG_DATA_HOME, apart from every
// program's own data folder.
std::filesystem::path defaultFileKeychainFolder();

// The Secret Service store; none when no Secret Service answers on the session bus.
std::unique_ptr<Keychain> makeSecretServiceKeychain();

// The Secret Service when one answers, else the file store in its default folder. Setting
// KIVO_KEYCHAIN_STORE to "file" picks the file store whatever the bus offers.
std::unique_ptr<Keychain> makeSystemKeychain();

// The process-wide Keychain, made by makeSystemKeychain on first use; tests replace it.
Keychain& defaultKeychain();
void setDefaultKeychain(std::unique_ptr<Keychain> keychain);  // null goes back to the system's

}  // namespace platform
