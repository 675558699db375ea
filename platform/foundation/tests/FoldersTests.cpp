#include "platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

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

}  // namespace
