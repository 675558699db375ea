#include "platform/foundation/Folders.h"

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
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user";
  }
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

}  // namespace
