#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Process.h"
#include "platform/system/AutostartLoginItem.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bundle = KIVO_BUNDLE_PATH;
const fs::path kivoProgram = bundle / "Contents/MacOS/Kivo";
const fs::path settingsProgram = bundle / "Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings";

// A program run as from a terminal, with an empty home of its own, no display and no bus.
platform::ProcessResult runAlone(const fs::path& program, const std::vector<std::string>& arguments,
                                 const fs::path& home) {
  std::vector<std::string> environment{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                       "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                       "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                       "KIVO_RUNTIME_DIR=" + (home / "runtime").string(), "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  platform::ProcessOptions options;
  options.timeout = 20s;
  options.environment = environment;
  auto result = platform::Process::run(program, arguments, options);
  EXPECT_TRUE(result) << program;
  return result ? *result : platform::ProcessResult{};
}

class InstallTests : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kivo-install-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home/runtime");
    fs::permissions(root / "home/runtime", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// Both programs answer --help and --version as Linux programs do: on standard output, and end
// at once; nothing starts, and nothing is written in the home.
TEST_F(InstallTests, HelpAndVersionPrintAndEnd) {
  struct Case {
    fs::path program;
    std::string argument;
    std::string printed;
  };
  for (const Case& c : {Case{kivoProgram, "--help", "Usage: Kivo [--help | --version]"},
                        Case{kivoProgram, "-h", "Usage: Kivo [--help | --version]"},
                        Case{kivoProgram, "--version", "Kivo 1.0\n"},
                        Case{settingsProgram, "--help", "Usage: KivoSettings [--help | --version]"},
                        Case{settingsProgram, "--version", "KivoSettings 1.0\n"}}) {
    SCOPED_TRACE(c.program.filename().string() + " " + c.argument);
    auto result = runAlone(c.program, {c.argument}, root / "home");
    EXPECT_TRUE(result.status.succeeded()) << result.standardError;
    EXPECT_NE(result.standardOutput.find(c.printed), std::string::npos) << result.standardOutput;
    EXPECT_EQ(result.standardError.find("Kivo kører"), std::string::npos) << result.standardError;
    EXPECT_FALSE(fs::exists(root / "home/.local/share/dk.brenvald.kivo")) << "the program started";
  }
}

// `cmake --install` makes a tree that outlives the build folder: the bundle, the program's name
// on the prefix's bin, a desktop entry that starts it and the icon; the login entry then names
// the installed program, not the build's.
TEST_F(InstallTests, TheInstalledTreeHoldsTheProgramAndTheLoginEntryNamesIt) {
  const fs::path prefix = root / "prefix with space";
  platform::ProcessOptions options;
  options.timeout = 120s;
  auto installed =
      platform::Process::run("cmake", {"--install", bundle.parent_path().string(), "--prefix", prefix.string()}, options);
  ASSERT_TRUE(installed);
  ASSERT_TRUE(installed->status.succeeded()) << installed->standardOutput << installed->standardError;

  for (const char* file : {"bin/Kivo", "lib/kivo/Kivo.app/Contents/MacOS/Kivo", "lib/kivo/Kivo.app/Contents/Info.plist",
                           "lib/kivo/Kivo.app/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings",
                           "share/applications/dk.brenvald.kivo.desktop",
                           "share/icons/hicolor/scalable/apps/dk.brenvald.kivo.svg",
                           "share/icons/hicolor/256x256/apps/dk.brenvald.kivo.png"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  EXPECT_TRUE(fs::is_symlink(prefix / "bin/Kivo"));
  EXPECT_EQ(::access((prefix / "bin/Kivo").c_str(), X_OK), 0);
  // The installed program is whole: it reads its own bundle.
  auto version = runAlone(prefix / "bin/Kivo", {"--version"}, root / "home");
  EXPECT_EQ(version.standardOutput, "Kivo 1.0\n") << version.standardError;

  std::ifstream in(prefix / "share/applications/dk.brenvald.kivo.desktop");
  std::string entry{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(entry.find("Exec=\"" + (prefix / "bin/Kivo").string() + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=dk.brenvald.kivo\n"), std::string::npos) << entry;
  if (auto validated = platform::Process::run("desktop-file-validate", {(prefix / "share/applications/dk.brenvald.kivo.desktop").string()});
      validated) {
    EXPECT_TRUE(validated->status.succeeded() && validated->standardOutput.empty())
        << validated->standardOutput << validated->standardError;
  }

  // This test runs from the build folder; with the installed Kivo on the PATH, the login entry
  // names that one.
  ASSERT_TRUE(platform::AutostartLoginItem::isInBuildFolder(kivoProgram));
  EXPECT_FALSE(platform::AutostartLoginItem::isInBuildFolder(prefix / "bin/Kivo"));
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", ((prefix / "bin").string() + ":" + path).c_str(), 1);
  platform::AutostartLoginItem item(root / "autostart", "dk.brenvald.kivo", "Kivo");
  auto registered = item.registerItem();
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(registered) << registered.error().description;
  EXPECT_EQ(item.entryProgram(), prefix / "bin/Kivo");
  EXPECT_EQ(item.status(), platform::LoginItemStatus::enabled);
}

}  // namespace
}  // namespace kivo
