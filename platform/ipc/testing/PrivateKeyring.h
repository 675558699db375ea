#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace platform::testing {

// The desktop's keyring for a test: gnome-keyring-daemon's Secret Service on a bus of the test's
// own (see PrivateBus), its keyring files in a home of the test's own, unlocked at start with a
// password of the fixture as a login unlocks it. Ended with the object.
class PrivateKeyring final {
 public:
  // `home` holds the keyrings (`home`/.local/share/keyrings, or `dataHome`/keyrings when
  // given) and the daemon's sockets; the folders are made when missing.
  // Without `unlockAtLogin` the daemon starts as on a desktop whose login does not unlock it:
  // a fresh folder then has no login keyring at all, and nothing can be stored without a prompt.
  PrivateKeyring(const std::string& busAddress, const std::filesystem::path& home,
                 const std::filesystem::path& dataHome = {}, bool unlockAtLogin = true);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Whether the Secret Service answers on the bus; what failed otherwise.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The login keyring's file: what the daemon keeps on disk.
  std::filesystem::path keyringFile() const { return keyrings_ / "login.keyring"; }

  static constexpr std::string_view password = "fixture-login";

  // Locks the login keyring, as a screen lock or a person in the keyring's manager does.
  bool lock() const;
  // Unlocks it with its password, as a login does.
  bool unlock() const;

 private:
  std::string address_;
  pid_t daemon_ = -1;
  std::filesystem::path keyrings_;
  std::string error_;
};

}  // namespace platform::testing
