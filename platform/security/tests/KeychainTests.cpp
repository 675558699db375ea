/*
 * Checks the Keychain's file store: the behaviour it shares with the other store, the modes and
 * names of its files, damaged items and injected failures. Each of these tests works in a
 * temporary folder of its own, which is removed afterwards. The last test covers how the system's
 * store is chosen, and does so by changing environment variables of the whole process.
 */
#include "platform/security/Keychain.h"
#include "platform/security/tests/support/GenericPasswordChecks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Keychain;
using platform::testing::bytes;
using platform::testing::exerciseGenericPasswords;
using platform::testing::text;

// Uses lstat, so a symbolic link would be judged itself and not its target. For a missing path the
// zeroed struct gives 0, which matches none of the modes expected below.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info{};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a string that can be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "keychain-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Neither "data" nor "keychain" exists yet; the store has to make both.
    folder_ = root_ / "data" / "keychain";
    keychain_ = platform::makeFileKeychain(folder_);
  }
  // Removes the root and not just the store's folder, so that a file written outside that folder
  // goes too.
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::unique_ptr<Keychain> keychain_;
};

TEST_F(FileKeychainTest, ItemsAreFoundByServiceAndAccountWithThePlatformStatuses) {
  // The checks remove the items they add, which is why the same service and account can be added
  // again below.
  exerciseGenericPasswords(*keychain_);
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("kept")), Keychain::success);
  // A second instance over the same folder sees what the first stored.
  EXPECT_EQ(text(*platform::makeFileKeychain(folder_)->copyPassword("svc", "acct")), "kept");
}

TEST_F(FileKeychainTest, TheFolderIsPrivateAndEveryItemIsAnOwnerOnlyFileWithoutClearNames) {
  // Taken as a path from root/data/keychain, this account would lead to root/escape, the place
  // checked below.
  ASSERT_EQ(keychain_->addPassword("dk.example.service", "../../escape", "L", bytes("secret")), Keychain::success);
  EXPECT_EQ(modeOf(folder_), 0700u);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << "no temporary file is left behind";
  EXPECT_EQ(modeOf(files[0]), 0600u);
  // The name has 69 characters, while service and account have 18 and 12, so it is not just the
  // two joined.
  EXPECT_EQ(files[0].filename().string().size(), 64u + 5u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape"));

  // A folder or item that was widened by hand is narrowed again on the next use.
  ::chmod(folder_.c_str(), 0755);
  ::chmod(files[0].c_str(), 0644);
  // Reading is enough to narrow the item's file; the folder's mode is checked after the update
  // that follows.
  ASSERT_TRUE(keychain_->copyPassword("dk.example.service", "../../escape"));
  EXPECT_EQ(modeOf(files[0]), 0600u);
  ASSERT_EQ(keychain_->updatePassword("dk.example.service", "../../escape", bytes("new")), Keychain::success);
  EXPECT_EQ(modeOf(folder_), 0700u);
}

TEST_F(FileKeychainTest, AnItemFileThatDoesNotDecodeIsReportedAndKept) {
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("secret")), Keychain::success);
  // Only one item is stored, so the first entry is its file.
  auto file = std::filesystem::directory_iterator(folder_)->path();
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::decodeError));
  // Adding over the damaged file must neither replace it nor call it a duplicate.
  EXPECT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("x")), Keychain::decodeError);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FileKeychainTest, InjectedFailuresAnswerInPlaceOfTheStore) {
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("secret")), Keychain::success);
  // The count covers the next two copies, and the third reaches the store again. Failures are kept
  // by operation: the copies do not use up the one set for update.
  keychain_->injectFailure(Keychain::Operation::copy, Keychain::interactionNotAllowed, 2);
  keychain_->injectFailure(Keychain::Operation::update, Keychain::writePermissionError);
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::interactionNotAllowed));
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::interactionNotAllowed));
  EXPECT_EQ(text(*keychain_->copyPassword("svc", "acct")), "secret");
  EXPECT_EQ(keychain_->updatePassword("svc", "acct", bytes("x")), Keychain::writePermissionError);
  EXPECT_EQ(text(*keychain_->copyPassword("svc", "acct")), "secret") << "a refused update changes nothing";

  // Cleared before any is used, so the add below must succeed.
  keychain_->injectFailure(Keychain::Operation::add, Keychain::ioError, 5);
  keychain_->clearInjectedFailures();
  EXPECT_EQ(keychain_->addPassword("svc", "b", "L", bytes("y")), Keychain::success);
}

TEST(SystemKeychain, FallsBackToTheFileStoreWithoutASecretServiceAndCanBeForcedToIt) {
  const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied at once, because the pointer from getenv may not hold once the environment is changed.
  std::optional<std::string> saved = oldBus ? std::optional<std::string>(oldBus) : std::nullopt;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(platform::makeSecretServiceKeychain(), nullptr);
  EXPECT_EQ(platform::makeSystemKeychain()->storeName(), "file");
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  }
  ::setenv("KIVO_KEYCHAIN_STORE", "file", 1);
  // The session bus address is back if there was one, so the variable must win even where a secret
  // service could be reached.
  EXPECT_EQ(platform::makeSystemKeychain()->storeName(), "file");
  ::unsetenv("KIVO_KEYCHAIN_STORE");
  EXPECT_EQ(platform::defaultFileKeychainFolder().filename(), "keychain");
}

}  // namespace
