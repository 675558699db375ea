/*
 * Drives AutostartLoginItem inside a temporary folder: registering writes a desktop entry, and
 * status() is then compared with what is on disk. Between calls the tests edit the entry, delete
 * the program or block the folder, so status() has to follow the files and not remember the last
 * registration. The written command is read back with GLib's own parsers, and a separate table
 * checks the quoting without touching any file.
 */
#include "platform/system/AutostartLoginItem.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/FileManager.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and program file. The autostart folder is deliberately not
// created here: registering has to make it, and one test puts a file in its place.
class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest()
      : root(*defaultFileManager().makeTemporaryDirectory("kivo-autostart")),
        program(root / "Kivo 1.0 $HOME \"q\" 100%.app/Contents/MacOS/Kivo"),
        item(root / "autostart", "dk.brenvald.kivo", "Kivo", program) {
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  ~AutostartTest() override { fs::remove_all(root); }

  // Gives an empty string when the entry does not exist, since the stream then yields nothing.
  std::string entryText() {
    std::ifstream in(item.entryPath());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Changes the first occurrence only. The old text has to be present: otherwise find() gives npos
  // and replace() throws std::out_of_range. The temporary stream closes at the end of its
  // statement, so the next status() reads the whole file.
  void rewrite(const std::string& from, const std::string& to) {
    std::string text = entryText();
    text.replace(text.find(from), from.size(), to);
    std::ofstream(item.entryPath()) << text;
  }

  // Members are initialised in this order, and each one is built from those before it, so the
  // order has to stay.
  fs::path root;
  fs::path program;
  AutostartLoginItem item;
};

// The program's path holds spaces, a dollar sign, double quotes and a percent sign, so the round
// trip through the Exec line covers each kind of escaping at once.
TEST_F(AutostartTest, RegisteringWritesAnEntryThatStartsThisProgramAndUnregisteringRemovesIt) {
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  auto registered = item.registerItem();
  ASSERT_TRUE(registered) << registered.error().description;
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  EXPECT_EQ(item.entryPath(), root / "autostart/dk.brenvald.kivo.desktop");
  // The desktop parses the Exec line back into exactly our path, however odd it is.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, item.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gchar* type = g_key_file_get_string(file, "Desktop Entry", "Type", nullptr);
  EXPECT_STREQ(type, "Application");
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
  ASSERT_EQ(argc, 1);
  std::string parsed = argv[0];
  // Shell parsing removes the quotes and backslashes but knows nothing of desktop field codes, so
  // the doubled percent is still there: "100%%.app" becomes "100%.app" here before the comparison.
  EXPECT_EQ(parsed.replace(parsed.find("%%"), 2, "%"), program.string());
  g_strfreev(argv);
  g_free(exec);
  g_free(type);
  g_key_file_free(file);

  ASSERT_TRUE(item.unregisterItem());
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  EXPECT_FALSE(fs::exists(item.entryPath()));
  // Removing an entry that is already gone is an error with a description, not a silent success.
  auto again = item.unregisterItem();
  ASSERT_FALSE(again);
  EXPECT_FALSE(again.error().description.empty());
}

TEST_F(AutostartTest, AnEntryTheUserSwitchedOffOrWhoseProgramIsGoneSaysSo) {
  ASSERT_TRUE(item.registerItem());
  rewrite("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
  EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
  // Replaces the GNOME key instead of adding to it, so Hidden=true is shown to be enough by
  // itself.
  rewrite("X-GNOME-Autostart-enabled=false", "Hidden=true");
  EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
  // Turning it on from Kivo writes a fresh entry over the switched-off one.
  ASSERT_TRUE(item.registerItem());
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  // The entry itself still says enabled; a missing program outweighs that.
  fs::remove(program);
  EXPECT_EQ(item.status(), LoginItemStatus::notFound);
  std::ofstream(item.entryPath()) << "not a desktop entry\n";
  EXPECT_EQ(item.status(), LoginItemStatus::notFound);
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeFailsWithItsReason) {
  // A regular file where the folder belongs makes creating the folder fail, even for a user who
  // may write everywhere.
  std::ofstream(root / "autostart") << "a file in the way";
  auto made = item.registerItem();
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().description.find("autostart"), std::string::npos) << made.error().description;
}

// Inside the double quotes a backslash goes before each dollar sign, backtick, double quote and
// backslash, and a percent sign is doubled, so "/50%/" becomes "/50%%/". A path with a line break,
// or an empty one, gives no Exec line at all.
TEST(AutostartExecLineTests, PathsAreQuotedForTheDesktopAndUnwritableOnesRefused) {
  struct Case {
    const char* path;
    std::optional<std::string> exec;
  } cases[] = {
      {"/opt/Kivo.app/Contents/MacOS/Kivo", "\"/opt/Kivo.app/Contents/MacOS/Kivo\""},
      {"/a b/$x`y`\"z\"\\w", "\"/a b/\\$x\\`y\\`\\\"z\\\"\\\\w\""},
      {"/50%/Kivo", "\"/50%%/Kivo\""},
      {"/line\nbreak", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AutostartLoginItem::execLine(c.path), c.exec) << c.path;
}

}  // namespace
}  // namespace platform
