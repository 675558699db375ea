#include "platform/foundation/Folders.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/testing/AsRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Folders, XdgFoldersFallBackToTheHomeFolder) {
  ScopedEnvironment home("HOME", "/home/someone");
  {
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment data("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(platform::Folders::configHome(), "/home/someone/.config");
    EXPECT_EQ(platform::Folders::applicationSupport(), "/home/someone/.local/share");
  }
  ScopedEnvironment config("XDG_CONFIG_HOME", "/x/config");
  ScopedEnvironment data("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(platform::Folders::configHome(), "/x/config");
  EXPECT_EQ(platform::Folders::applicationSupport(), "/x/data");
}

TEST(Folders, SharedDataFoldersKeepTheAbsoluteEntriesInOrder) {
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(platform::Folders::dataDirectories(""), (Paths{"/usr/local/share", "/usr/share"}));
  EXPECT_EQ(platform::Folders::dataDirectories("/opt/share"), (Paths{"/opt/share"}));
  EXPECT_EQ(platform::Folders::dataDirectories("relative:/b::/a/:"), (Paths{"/b", "/a/"}));
  EXPECT_EQ(platform::Folders::dataDirectories("relative"), Paths{}) << "a value of only relative entries names no folder";
}

TEST(Folders, TildeAbbreviationOnlyInsideHome) {
  ScopedEnvironment home("HOME", "/home/u");
  EXPECT_EQ(platform::Folders::abbreviatingWithTilde("/home/u"), "~");
  EXPECT_EQ(platform::Folders::abbreviatingWithTilde("/home/u/Docs/a.txt"), "~/Docs/a.txt");
  EXPECT_EQ(platform::Folders::abbreviatingWithTilde("/home/user2/a"), "/home/user2/a");
  EXPECT_EQ(platform::Folders::abbreviatingWithTilde("/etc"), "/etc");
}

TEST(Folders, RuntimeFolderIsPrivate) {
  char pattern[] = "/tmp/kivo-folders-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string wanted = std::string(pattern) + "/run";
  ScopedEnvironment runtime("KIVO_RUNTIME_DIR", wanted.c_str());
  auto folder = platform::Folders::runtime("dk.brenvald.kivo");
  ASSERT_TRUE(folder.has_value());
  struct stat info{};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::filesystem::remove_all(pattern);
}

// While the folder stood open (0777), another user planted the names the bridge uses: a lock
// beside a socket of theirs, and a folder with a file in it. Repairing the mode removes all of
// it and keeps what is ours.
TEST(Folders, RepairingTheRuntimeFolderRemovesWhatOtherUsersPutInIt) {
  if (!platform::testing::runsAsRoot()) return;
  char pattern[] = "/tmp/kivo-folders-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path folder = std::string(pattern) + "/run";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(pattern, 0755), 0);
  std::ofstream(folder / "ours.lock") << "mine";

  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(99);
    int planted = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder / "dk.brenvald.kivo.settings-bridge").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool made = ::bind(planted, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::close(::open((path + ".lock").c_str(), O_CREAT | O_WRONLY, 0600)) == 0 &&
                ::mkdir((folder / "nest").c_str(), 0700) == 0 &&
                ::close(::open((folder / "nest" / "inside").c_str(), O_CREAT | O_WRONLY, 0600)) == 0;
    ::_exit(made ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 99) {
    std::filesystem::remove_all(pattern);
    GTEST_SKIP() << "this machine does not let root act as another user";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(folder / "dk.brenvald.kivo.settings-bridge"));

  ScopedEnvironment runtime("KIVO_RUNTIME_DIR", folder.c_str());
  auto repaired = platform::Folders::runtime("dk.brenvald.kivo");
  ASSERT_TRUE(repaired.has_value());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(*repaired)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"ours.lock"});
  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::filesystem::remove_all(pattern);
}

// The system's files, except that the predictable runtime name in /tmp shows as another user's
// folder, open to everyone, as when that user made it before us; or, once `taken` is false, as
// a free name (made as ours, without touching the real /tmp). The machines are root, so the
// other owner can only be shown through the file manager.
class TakenTemporaryName final : public platform::SystemFileManager {
 public:
  explicit TakenTemporaryName(std::filesystem::path name) : name_(std::move(name)) {}
  bool taken = true;
  int madeThere = 0;

  platform::FileResult<void> makeDirectory(const std::filesystem::path& path, unsigned mode) override {
    if (path != name_) return SystemFileManager::makeDirectory(path, mode);
    if (taken) return std::unexpected(platform::FileFailure{EEXIST, "mkdir", path});
    ++madeThere;
    return {};
  }
  platform::FileResult<platform::FileStatus> linkStatus(const std::filesystem::path& path) override {
    if (path != name_) return SystemFileManager::linkStatus(path);
    platform::FileStatus status;
    status.type = platform::FileType::directory;
    status.mode = taken ? 0777 : 0700;
    status.owner = taken ? 65534 : ::getuid();
    return status;
  }

 private:
  std::filesystem::path name_;
};

// Without a session folder, another user who made /tmp/dk.brenvald.kivo-<uid> first kept the
// bridge from opening at all. Then the folder under the user's own cache serves, and goes on
// serving once it exists, even after the name in /tmp came free, so that Kivo, the settings
// program and a second start all meet there.
TEST(Folders, ARuntimeNameInTmpTakenByAnotherUserGivesWayToOneInTheHome) {
  char pattern[] = "/tmp/kivo-folders-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path scratch = pattern;
  ScopedEnvironment kivo("KIVO_RUNTIME_DIR", nullptr);
  ScopedEnvironment session("XDG_RUNTIME_DIR", nullptr);
  ScopedEnvironment home("HOME", (scratch / "home").c_str());
  ScopedEnvironment cache("XDG_CACHE_HOME", (scratch / "cache").c_str());
  auto log = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(log);
  TakenTemporaryName files(platform::Folders::sharedTemporaryRuntime("dk.brenvald.kivo"));
  platform::setDefaultFileManager(&files);

  auto first = platform::Folders::runtime("dk.brenvald.kivo");
  ASSERT_TRUE(first.has_value()) << static_cast<int>(first.error());
  EXPECT_EQ(*first, scratch / "cache" / "dk.brenvald.kivo" / "runtime");
  struct stat info{};
  ASSERT_EQ(::lstat(first->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
  auto lines = log->messages("folders");
  ASSERT_EQ(lines.size(), 1u) << "the change of folder is told once";
  EXPECT_NE(lines[0].find(first->string()), std::string::npos) << lines[0];

  EXPECT_EQ(platform::Folders::runtime("dk.brenvald.kivo"), first) << "a second program finds the same folder";
  files.taken = false;
  EXPECT_EQ(platform::Folders::runtime("dk.brenvald.kivo"), first) << "and still does when /tmp comes free";
  EXPECT_EQ(files.madeThere, 0);
  EXPECT_EQ(log->messages("folders").size(), 1u);

  // A user for whom the name in /tmp was free all along keeps it, as before.
  {
    ScopedEnvironment otherCache("XDG_CACHE_HOME", (scratch / "other-cache").c_str());
    EXPECT_EQ(platform::Folders::runtime("dk.brenvald.kivo"), platform::Folders::sharedTemporaryRuntime("dk.brenvald.kivo"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "other-cache"));
  }
  // With the name taken and no folder possible in the home either, the failure is logged.
  files.taken = true;
  std::ofstream(scratch / "not-a-folder") << "x";
  {
    ScopedEnvironment blockedCache("XDG_CACHE_HOME", (scratch / "not-a-folder").c_str());
    EXPECT_EQ(platform::Folders::runtime("dk.brenvald.kivo"),
              std::unexpected(platform::Folders::RuntimeFailure::ownedByAnotherUser));
    EXPECT_EQ(log->messages("folders").size(), 2u);
  }
  platform::setDefaultFileManager(nullptr);
  platform::setLogSink(nullptr);
  std::filesystem::remove_all(scratch);
}

}  // namespace
