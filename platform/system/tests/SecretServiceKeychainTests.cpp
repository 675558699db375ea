#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/ipc/testing/PrivateBus.h"
#include "platform/ipc/testing/PrivateKeyring.h"
#include "platform/security/Keychain.h"
#include "platform/security/tests/support/GenericPasswordChecks.h"

namespace platform {
namespace {

// The Keychain over the desktop's keyring, as a session has it: gnome-keyring's Secret Service
// on a bus of the test's own, over a fixture keyring unlocked at login.
TEST(SecretServiceKeychain, BehavesLikeTheFileStore) {
  std::string pattern = (std::filesystem::temp_directory_path() / "keyring-test-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(pattern.data());
  const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved = oldBus ? std::optional<std::string>(oldBus) : std::nullopt;
  {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing::PrivateKeyring keyring(bus.address(), home);
    ASSERT_TRUE(keyring.running()) << keyring.error();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    {
      auto keychain = makeSecretServiceKeychain();
      ASSERT_NE(keychain, nullptr) << "the keyring answers on the bus";
      EXPECT_EQ(keychain->storeName(), "secret-service");
      EXPECT_EQ(makeSystemKeychain()->storeName(), "secret-service") << "and is the programs' store";
      testing::exerciseGenericPasswords(*keychain);

      // What is stored is in the keyring's file, sealed, and another instance reads it back.
      const std::string secret = "bytes of a clipboard key \x01\x02";
      ASSERT_EQ(keychain->addPassword("dk.example.kept", "acct", "Kept", testing::bytes(secret)), Keychain::success);
      EXPECT_EQ(testing::text(*makeSecretServiceKeychain()->copyPassword("dk.example.kept", "acct")), secret);
      std::ifstream file(keyring.keyringFile(), std::ios::binary);
      std::string stored((std::istreambuf_iterator<char>(file)), {});
      EXPECT_FALSE(stored.empty()) << keyring.keyringFile();
      EXPECT_EQ(stored.find("clipboard key"), std::string::npos) << "the secret is not in the clear";
    }
    // The process's shared session connection, which libsecret opened, would end the process
    // when this bus goes.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
  }
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace platform
