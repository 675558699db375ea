#include "platform/security/Keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Keychain;

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text(const platform::SecretBytes& data) { return std::string(data.begin(), data.end()); }

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info{};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "keychain-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    folder_ = root_ / "data" / "keychain";
    keychain_ = platform::makeFileKeychain(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::unique_ptr<Keychain> keychain_;
};

// What callers rely on from either store: items by service and account, the platform's
// statuses, and labels kept across updates.
void exerciseGenericPasswords(Keychain& keychain) {
  EXPECT_EQ(keychain.copyPassword("svc", "acct"), std::unexpected(Keychain::itemNotFound));
  EXPECT_EQ(keychain.updatePassword("svc", "acct", bytes("x")), Keychain::itemNotFound);
  EXPECT_EQ(keychain.removePassword("svc", "acct"), Keychain::itemNotFound);

  ASSERT_EQ(keychain.addPassword("svc", "acct", "A label", bytes("first")), Keychain::success);
  EXPECT_EQ(keychain.addPassword("svc", "acct", "Other", bytes("again")), Keychain::duplicateItem);
  ASSERT_EQ(keychain.addPassword("svc", "other", "B", bytes("second")), Keychain::success);
  ASSERT_EQ(keychain.addPassword("svc2", "acct", "C", bytes(std::string_view("\0\xff\x01", 3))), Keychain::success);

  EXPECT_EQ(text(*keychain.copyPassword("svc", "acct")), "first");
  EXPECT_EQ(text(*keychain.copyPassword("svc", "other")), "second");
  EXPECT_EQ(text(*keychain.copyPassword("svc2", "acct")), std::string("\0\xff\x01", 3)) << "data is bytes, not text";

  ASSERT_EQ(keychain.updatePassword("svc", "acct", bytes("replaced")), Keychain::success);
  EXPECT_EQ(text(*keychain.copyPassword("svc", "acct")), "replaced");
  EXPECT_EQ(keychain.label("svc", "acct"), "A label") << "an update keeps the label";

  EXPECT_EQ(keychain.removePassword("svc", "acct"), Keychain::success);
  EXPECT_EQ(keychain.copyPassword("svc", "acct"), std::unexpected(Keychain::itemNotFound));
  EXPECT_EQ(text(*keychain.copyPassword("svc", "other")), "second");
  keychain.removePassword("svc", "other");
  keychain.removePassword("svc2", "acct");
}

TEST_F(FileKeychainTest, ItemsAreFoundByServiceAndAccountWithThePlatformStatuses) {
  exerciseGenericPasswords(*keychain_);
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("kept")), Keychain::success);
  // A second instance over the same folder sees what the first stored.
  EXPECT_EQ(text(*platform::makeFileKeychain(folder_)->copyPassword("svc", "acct")), "kept");
}

// Runs only where a Secret Service answers on the session bus (a desktop session, or a
// keyring daemon started for the run); elsewhere the file store is what the programs use.
TEST(SecretServiceKeychain, BehavesLikeTheFileStore) {
  auto keychain = platform::makeSecretServiceKeychain();
  if (!keychain) {
    GTEST_SKIP() << "no Secret Service on the session bus";
  }
  EXPECT_EQ(keychain->storeName(), "secret-service");
  exerciseGenericPasswords(*keychain);
}

TEST_F(FileKeychainTest, TheFolderIsPrivateAndEveryItemIsAnOwnerOnlyFileWithoutClearNames) {
  ASSERT_EQ(keychain_->addPassword("dk.example.service", "../../escape", "L", bytes("secret")), Keychain::success);
  EXPECT_EQ(modeOf(folder_), 0700u);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << "no temporary file is left behind";
  EXPECT_EQ(modeOf(files[0]), 0600u);
  EXPECT_EQ(files[0].filename().string().size(), 64u + 5u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape"));

  // A folder or item that was widened by hand is narrowed again on the next use.
  ::chmod(folder_.c_str(), 0755);
  ::chmod(files[0].c_str(), 0644);
  ASSERT_TRUE(keychain_->copyPassword("dk.example.service", "../../escape"));
  EXPECT_EQ(modeOf(files[0]), 0600u);
  ASSERT_EQ(keychain_->updatePassword("dk.example.service", "../../escape", bytes("new")), Keychain::success);
  EXPECT_EQ(modeOf(folder_), 0700u);
}

TEST_F(FileKeychainTest, AnItemFileThatDoesNotDecodeIsReportedAndKept) {
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("secret")), Keychain::success);
  auto file = std::filesystem::directory_iterator(folder_)->path();
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::decodeError));
  EXPECT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("x")), Keychain::decodeError);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FileKeychainTest, InjectedFailuresAnswerInPlaceOfTheStore) {
  ASSERT_EQ(keychain_->addPassword("svc", "acct", "L", bytes("secret")), Keychain::success);
  keychain_->injectFailure(Keychain::Operation::copy, Keychain::interactionNotAllowed, 2);
  keychain_->injectFailure(Keychain::Operation::update, Keychain::writePermissionError);
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::interactionNotAllowed));
  EXPECT_EQ(keychain_->copyPassword("svc", "acct"), std::unexpected(Keychain::interactionNotAllowed));
  EXPECT_EQ(text(*keychain_->copyPassword("svc", "acct")), "secret");
  EXPECT_EQ(keychain_->updatePassword("svc", "acct", bytes("x")), Keychain::writePermissionError);
  EXPECT_EQ(text(*keychain_->copyPassword("svc", "acct")), "secret") << "a refused update changes nothing";

  keychain_->injectFailure(Keychain::Operation::add, Keychain::ioError, 5);
  keychain_->clearInjectedFailures();
  EXPECT_EQ(keychain_->addPassword("svc", "b", "L", bytes("y")), Keychain::success);
}

TEST(SystemKeychain, FallsBackToTheFileStoreWithoutASecretServiceAndCanBeForcedToIt) {
  const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved = oldBus ? std::optional<std::string>(oldBus) : std::nullopt;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(platform::makeSecretServiceKeychain(), nullptr);
  EXPECT_EQ(platform::makeSystemKeychain()->storeName(), "file");
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  }
  ::setenv("KIVO_KEYCHAIN_STORE", "file", 1);
  EXPECT_EQ(platform::makeSystemKeychain()->storeName(), "file");
  ::unsetenv("KIVO_KEYCHAIN_STORE");
  EXPECT_EQ(platform::defaultFileKeychainFolder().filename(), "keychain");
}

}  // namespace
