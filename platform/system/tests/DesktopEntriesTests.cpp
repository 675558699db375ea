/*
 * Checks how desktop entries and icons are found, read and chosen, using a temporary home and
 * system data folder. Tests write files below the root, then call the scanning or lookup functions
 * with an environment function that names those folders in place of the real ones. A log sink kept
 * in memory shows which files were passed over and how often that was reported. Further tests
 * cover language fallback, command parsing and icon themes.
 */
#include "platform/system/DesktopEntries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/system/IconTheme.h"

namespace platform {
namespace {

// A home and a system data folder of their own, with the environment that names them.
class DesktopFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root = *defaultFileManager().makeTemporaryDirectory("kivo-entries");
    // Only these names are set, so the user's real data folders stay out of the results. PATH
    // keeps the ordinary program folders because TryExec is resolved through it.
    variables = {{"HOME", (root / "home").string()},
                 {"XDG_DATA_HOME", (root / "home/.local/share").string()},
                 {"XDG_DATA_DIRS", (root / "usr/share").string()},
                 {"PATH", "/usr/bin:/bin"}};
    sink = std::make_shared<MemoryLogSink>();
    setLogSink(sink);
  }
  void TearDown() override {
    // Takes this test's sink out again so that later tests do not log into it.
    setLogSink(nullptr);
    std::filesystem::remove_all(root);
  }

  // The function holds a copy of the map: later changes to the variables do not reach it, and it
  // has to be made anew after each change. An unset name gives nullopt, which differs from a name
  // set to an empty string.
  DesktopEntries::Environment environment() const {
    return [vars = variables](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }

  // Makes missing folders and overwrites an existing file. The path has to be relative, since
  // joining an absolute one would replace the root and write outside it.
  void write(const std::filesystem::path& relative, const std::string& text) {
    std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // The extra text lands in the same [Desktop Entry] group, after Exec, so each key passed in
  // needs its own line end.
  static std::string entry(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %U\n" + extra;
  }

  std::filesystem::path root;
  std::map<std::string, std::string> variables;
  std::shared_ptr<MemoryLogSink> sink;
};

// Keeps the order of the scan, so comparing these lists checks the sorting as well as the
// contents.
std::vector<std::string> ids(const std::vector<DesktopEntry>& entries) {
  std::vector<std::string> result;
  for (auto& e : entries) result.push_back(e.id);
  return result;
}

TEST_F(DesktopFolders, TheUsersEntriesComeFirstAndHideOrReplaceTheSystemsOfTheSameId) {
  write("usr/share/applications/org.example.Editor.desktop", entry("System editor"));
  write("home/.local/share/applications/org.example.Editor.desktop", entry("My editor"));
  write("usr/share/applications/org.example.Gone.desktop", entry("Gone"));
  // The user's entry claims the id and then hides it, so the system's entry of that id does not
  // show through.
  write("home/.local/share/applications/org.example.Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
  // A subfolder becomes part of the id, with a dash for the slash: kde/org.example.Nested.desktop
  // is kde-org.example.Nested.desktop.
  write("usr/share/applications/kde/org.example.Nested.desktop", entry("Nested"));
  write("usr/share/applications/org.example.Secret.desktop", entry("Secret", "NoDisplay=true\n"));
  // TryExec decides whether an entry is listed: this program is nowhere on the PATH, so the entry
  // is left out, while sh in the next one is found.
  write("usr/share/applications/org.example.Missing.desktop", entry("Missing", "TryExec=no-such-program-anywhere\n"));
  write("usr/share/applications/org.example.Present.desktop", entry("Present", "TryExec=sh\n"));

  auto entries = DesktopEntries::scan(environment());
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"org.example.Editor.desktop", "kde-org.example.Nested.desktop",
                                                    "org.example.Present.desktop", "org.example.Secret.desktop"}));
  EXPECT_EQ(entries[0].name, "My editor");
  EXPECT_TRUE(entries[3].noDisplay) << "NoDisplay entries stay findable; the workspace leaves them out of its list";
  // The id is also found without its .desktop ending.
  EXPECT_EQ(DesktopEntries::find("org.example.Editor", environment())->name, "My editor");
  EXPECT_FALSE(DesktopEntries::find("org.example.Gone.desktop", environment()));
  EXPECT_EQ(DesktopEntries::idFor(root / "usr/share/applications/kde/org.example.Nested.desktop", environment()),
            "kde-org.example.Nested.desktop");
}

// Packaging tools link entries into the folder from where the program lives: the id is the
// link's own path below the folder, not its target's.
// OnlyShowIn and NotShowIn against the session's desktops, as XDG_CURRENT_DESKTOP lists them.
TEST_F(DesktopFolders, AnEntryIsListedOnlyOnTheDesktopsItNames) {
  write("usr/share/applications/gnome-only.desktop", entry("GNOME only", "OnlyShowIn=GNOME;Unity;\n"));
  write("usr/share/applications/not-kde.desktop", entry("Not on KDE", "NotShowIn=KDE;\n"));
  write("usr/share/applications/plain.desktop", entry("Anywhere"));
  // An empty optional means the variable is unset. With no desktop known, an OnlyShowIn entry is
  // not shown and a NotShowIn entry is.
  struct Case {
    std::optional<std::string> desktops;
    bool gnomeOnly, notKde;
  } cases[] = {
      {std::nullopt, false, true},
      {"openbox", false, true},
      {"ubuntu:GNOME", true, true},
      {"KDE", false, false},
      // Any of the session's names that a list holds counts, for each entry.
      {"KDE:GNOME", true, false},
  };
  // With "KDE:GNOME", GNOME satisfies the first entry's OnlyShowIn, while KDE still triggers the
  // second one's NotShowIn.
  for (const auto& c : cases) {
    if (c.desktops) {
      variables["XDG_CURRENT_DESKTOP"] = *c.desktops;
    } else {
      variables.erase("XDG_CURRENT_DESKTOP");
    }
    auto entries = DesktopEntries::scan(environment());
    // An entry counts as shown only if the scan returned it and showsIn() accepts it, so the test
    // holds whichever of the two does the filtering.
    auto shows = [&](const std::string& id) {
      auto found = std::ranges::find(entries, id, &DesktopEntry::id);
      return found != entries.end() && DesktopEntries::showsIn(*found, environment());
    };
    SCOPED_TRACE(c.desktops.value_or("(none)"));
    EXPECT_EQ(shows("gnome-only.desktop"), c.gnomeOnly);
    EXPECT_EQ(shows("not-kde.desktop"), c.notKde);
    EXPECT_TRUE(shows("plain.desktop"));
  }
}

TEST_F(DesktopFolders, AnEntryLinkedFromElsewhereIsKnownByItsPlaceInTheFolder) {
  // The target lies outside both data folders and has another file name, so the id can only have
  // come from the link.
  write("opt/tool/share/tool.desktop", entry("Tool"));
  std::filesystem::create_directories(root / "home/.local/share/applications/vendor");
  std::filesystem::create_symlink(root / "opt/tool/share/tool.desktop",
                                  root / "home/.local/share/applications/vendor/org.example.Tool.desktop");
  auto entries = DesktopEntries::scan(environment());
  EXPECT_EQ(ids(entries), std::vector<std::string>{"vendor-org.example.Tool.desktop"});
}

TEST_F(DesktopFolders, AMalformedEntryIsLoggedAndLeftOutWithoutHidingAnother) {
  // Unlike Hidden=true, a file that cannot be parsed does not claim its id, so the system's
  // broken.desktop is the one listed.
  write("home/.local/share/applications/broken.desktop", "[Desktop Entry\nName=oops");
  write("usr/share/applications/broken.desktop", entry("Working"));
  write("usr/share/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=No command\n");
  write("usr/share/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
  // The length is given because the text contains a zero byte, which would otherwise end it after
  // two bytes: four raw bytes and seven letters make 11.
  write("usr/share/applications/binary.desktop", std::string("\xff\xfe\x00\x01garbage", 11));
  auto entries = DesktopEntries::scan(environment());
  EXPECT_EQ(ids(entries), std::vector<std::string>{"broken.desktop"});
  EXPECT_EQ(entries[0].name, "Working");
  auto lines = sink->messages("workspace");
  // One line for each rejected file: the user's broken.desktop, noexec, link and binary.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_NE(lines.front().find("kunne ikke læses"), std::string::npos);

  // Read again, by every catalog build and lookup, the same broken files are not logged again;
  // one that changes and is still broken is news.
  (void)DesktopEntries::scan(environment());
  (void)DesktopEntries::find("broken", environment());
  EXPECT_EQ(sink->messages("workspace").size(), 4u);
  // Still without Exec, but with other contents, so exactly one new line joins the four.
  write("usr/share/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=Still no command\n");
  (void)DesktopEntries::scan(environment());
  lines = sink->messages("workspace");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines.back().find("noexec.desktop kunne ikke læses: no Exec"), std::string::npos) << lines.back();
}

// An entry made to cost: an 8 MB Name, 200,000 keys, a FIFO named like an entry. Each is
// passed over with a log line naming it (or, for a single over-long value, the value alone is
// dropped), and the entries beside them load as ever.
TEST_F(DesktopFolders, EntriesPastTheirBoundsArePassedOverWithALogLine) {
  const std::string apps = "home/.local/share/applications/";
  write(apps + "calculator.desktop", entry("Calculator", "Name[da]=Lommeregner\n"));
  write(apps + "huge-name.desktop", entry(std::string(8 * 1024 * 1024, 'N')));
  std::string manyKeys = entry("Many keys");
  // Each line is at least 9 bytes, so the file passes 1.8 MB and is turned away for its size,
  // before the number of keys matters.
  for (int i = 0; i < 200000; ++i) manyKeys += "X-Key" + std::to_string(i) + "=v\n";
  write(apps + "many-keys.desktop", manyKeys);
  // Small enough as a file, but more lines than any entry has.
  std::string manyLines = entry("Many lines");
  // Two bytes a line keep the file at about 40 KB, well below the size limit. The entry's own four
  // lines take the total past mostLines, so only the line limit can refuse it.
  for (std::size_t i = 0; i < DesktopEntries::mostLines; ++i) manyLines += "#\n";
  write(apps + "many-lines.desktop", manyLines);
  // One byte over the limit. An entry cannot do without its Name, so the whole entry goes, not
  // just the value.
  write(apps + "long-name.desktop", entry(std::string(DesktopEntries::longestName + 1, 'L')));
  // "Longest " is 8 bytes, so the name is exactly longestName bytes long and has to be accepted.
  write(apps + "longest-name.desktop", entry("Longest " + std::string(DesktopEntries::longestName - 8, 'l')));
  // Over-long values other than Name and Exec are dropped; the entry stays.
  write(apps + "editor.desktop",
        entry("Editor", "Name[de]=" + std::string(DesktopEntries::longestName + 1, 'E') + "\nName[da]=Redigering\n" +
                            "Icon=" + std::string(DesktopEntries::longestText + 1, 'i') + "\n" +
                            "MimeType=text/plain;" + std::string(DesktopEntries::longestList, 'm') + ";\n"));
  std::filesystem::path pipe = root / (apps + "pipe.desktop");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
  // scan.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  auto entries = DesktopEntries::scan(environment());
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"calculator.desktop", "editor.desktop", "longest-name.desktop"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].localizedNames.at("da"), "Lommeregner");
  const DesktopEntry& editor = entries[1];
  EXPECT_EQ(editor.name, "Editor");
  // The over-long German name is gone while the Danish one beside it survives, so values are
  // dropped one by one.
  EXPECT_EQ(editor.localizedNames, (std::map<std::string, std::string>{{"da", "Redigering"}}));
  EXPECT_FALSE(editor.icon);
  EXPECT_TRUE(editor.mimeTypes.empty());
  EXPECT_EQ(editor.exec, "true %U");
  EXPECT_EQ(entries[2].name.size(), DesktopEntries::longestName);

  const auto lines = sink->messages("workspace");
  // Both pieces have to be in the same line, so a reason logged for another file does not count.
  auto logged = [&](const std::string& file, const std::string& reason) {
    return std::ranges::any_of(lines, [&](const std::string& line) {
      return line.find(file) != std::string::npos && line.find(reason) != std::string::npos;
    });
  };
  EXPECT_TRUE(logged("huge-name.desktop kunne ikke læses", "larger than 1024 KB"));
  EXPECT_TRUE(logged("many-keys.desktop kunne ikke læses", "larger than 1024 KB"));
  EXPECT_TRUE(logged("many-lines.desktop kunne ikke læses", "more than 20000 lines"));
  EXPECT_TRUE(logged("long-name.desktop kunne ikke læses", "Name longer than 1024 bytes"));
  // The three dropped values share a single line, sorted by key.
  EXPECT_TRUE(logged("editor.desktop: for lange værdier sprunget over", "Icon, MimeType, Name[de]"));
  // Every line is short: what was passed over is named, not repeated.
  for (const auto& line : lines) EXPECT_LT(line.size(), 1000u);

  // Read directly, the FIFO is refused at once rather than waited on.
  auto read = DesktopEntries::read(pipe, "pipe.desktop");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "not a regular file");
}

// Locale names in the file become language tags: pt_BR is stored as pt-BR, and de_DE@euro loses
// its modifier and becomes de-DE.
TEST_F(DesktopFolders, NamesFollowThePreferredLanguages) {
  write("usr/share/applications/app.desktop",
        entry("Calculator", "Name[da]=Lommeregner\nName[pt_BR]=Calculadora\nName[de_DE@euro]=Rechner\n"));
  auto app = DesktopEntries::scan(environment()).front();
  EXPECT_EQ(app.localizedNames.at("pt-BR"), "Calculadora");
  EXPECT_EQ(app.localizedNames.at("de-DE"), "Rechner");
  struct Case {
    std::vector<std::string> languages;
    std::string name;
  };
  // Matching works in both directions: da-DK falls back to da, and plain pt finds pt-BR. A
  // language without a translation passes the turn to the next, so fr then pt-BR gives
  // Calculadora; when none matches, the untranslated Name is used.
  for (const Case& c : std::vector<Case>{{{"da-DK"}, "Lommeregner"},
                                         {{"fr", "pt-BR"}, "Calculadora"},
                                         {{"pt"}, "Calculadora"},
                                         {{"de"}, "Rechner"},
                                         {{"fr"}, "Calculator"},
                                         {{}, "Calculator"}}) {
    EXPECT_EQ(DesktopEntries::localizedName(app, c.languages), c.name) << ::testing::PrintToString(c.languages);
  }
}

// Keywords name what a panel is for; a person finds it by them in their language and in the
// entry's own (English) words.
TEST_F(DesktopFolders, KeywordsFollowThePreferredLanguagesAndKeepTheUntranslatedOnes) {
  write("usr/share/applications/network.desktop",
        entry("Network", "Keywords=Network;wifi;ethernet;\nKeywords[da]=Netværk;trådløst;wifi;\n"
                         "Keywords[de_DE]=Netzwerk;WLAN;\n"));
  write("usr/share/applications/plain.desktop", entry("Plain"));
  auto entries = DesktopEntries::scan(environment());
  ASSERT_EQ(ids(entries), (std::vector<std::string>{"network.desktop", "plain.desktop"}));
  const DesktopEntry& network = entries[0];
  EXPECT_EQ(network.keywords, (std::vector<std::string>{"Network", "wifi", "ethernet"}));
  EXPECT_EQ(network.localizedKeywords.at("de-DE"), (std::vector<std::string>{"Netzwerk", "WLAN"}));
  using Words = std::vector<std::string>;
  // The translated words come first, then the untranslated ones not yet in the list: wifi is in
  // both, so it appears once, at its Danish place.
  EXPECT_EQ(DesktopEntries::keywords(network, {"da-DK"}), (Words{"Netværk", "trådløst", "wifi", "Network", "ethernet"}));
  EXPECT_EQ(DesktopEntries::keywords(network, {"de"}), (Words{"Netzwerk", "WLAN", "Network", "wifi", "ethernet"}));
  EXPECT_EQ(DesktopEntries::keywords(network, {"fr"}), (Words{"Network", "wifi", "ethernet"}));
  // An entry without a Keywords key gives an empty list, not an error.
  EXPECT_TRUE(DesktopEntries::keywords(entries[1], {"da"}).empty());
}

TEST(DesktopEntryCommandTests, FieldCodesLeaveTheCommand) {
  struct Case {
    std::string exec;
    std::vector<std::string> command;
  };
  // A code standing alone disappears together with its argument, while one inside a quoted
  // argument leaves the rest, so 'echo %u' keeps its trailing space. A doubled percent becomes a
  // single one, and an unterminated quote gives an empty command.
  for (const Case& c : std::vector<Case>{{"gedit %U", {"gedit"}},
                                         {"\"/opt/My App/run\" --new-window %f", {"/opt/My App/run", "--new-window"}},
                                         {"printf 100%% %i %c", {"printf", "100%"}},
                                         {"sh -c 'echo %u'", {"sh", "-c", "echo "}},
                                         {"\"unterminated", {}}}) {
    EXPECT_EQ(DesktopEntries::commandLine(c.exec), c.command) << c.exec;
  }
}

TEST_F(DesktopFolders, IconsAreFoundByTheThemesSizesInheritanceAndThePixmapsFolder) {
  write("usr/share/icons/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps,scalable/apps\n"
        "[16x16/apps]\nSize=16\nType=Threshold\n[48x48/apps]\nSize=48\nType=Threshold\n"
        "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  write("usr/share/icons/Custom/index.theme",
        "[Icon Theme]\nName=Custom\nInherits=hicolor\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n");
  std::filesystem::path fixtures = KIVO_TEST_FIXTURES;
  // The icon's name comes from the target path and its pixels from the fixture. copy_file throws
  // if the target already exists, so each place can be filled only once.
  auto place = [&](const std::string& relative, const std::string& fixture) {
    std::filesystem::create_directories((root / relative).parent_path());
    std::filesystem::copy_file(fixtures / fixture, root / relative);
  };
  place("usr/share/icons/hicolor/16x16/apps/editor.png", "blue-16.png");
  place("usr/share/icons/hicolor/48x48/apps/editor.png", "red-48.png");
  place("usr/share/icons/Custom/32x32/apps/editor.png", "red-48.png");
  place("usr/share/icons/hicolor/48x48/apps/only-big.png", "red-48.png");
  place("usr/share/pixmaps/legacy.png", "blue-16.png");
  write("usr/share/icons/hicolor/48x48/apps/corrupt.png", "not a picture");

  IconTheme hicolor("hicolor", environment());
  // Two folders above the file is the size folder; three above, as used for the Custom theme
  // below, is the theme's own.
  EXPECT_EQ(hicolor.lookup("editor", 16)->parent_path().parent_path().filename(), "16x16");
  // No Threshold key is written, so the icon theme standard's default of 2 applies and the 48
  // folder serves 46 to 50.
  EXPECT_EQ(hicolor.lookup("editor", 47)->parent_path().parent_path().filename(), "48x48") << "within the threshold";
  // No folder holding this icon fits 256, and the scalable one that would has no such file, so the
  // nearest size wins.
  EXPECT_EQ(hicolor.lookup("only-big", 256)->parent_path().parent_path().filename(), "48x48") << "the closest size";
  // Found in no theme folder, so the search ends in the pixmaps folder.
  EXPECT_EQ(hicolor.lookup("legacy", 48)->filename(), "legacy.png");
  // A name with path parts finds nothing, even though it points at a file that exists on most
  // systems.
  EXPECT_FALSE(hicolor.lookup("../../../../etc/passwd", 48));
  EXPECT_FALSE(hicolor.lookup("nowhere", 48));

  IconTheme custom("Custom", environment());
  EXPECT_EQ(custom.lookup("editor", 32)->parent_path().parent_path().parent_path().filename(), "Custom");
  // Custom has no such icon, so its Inherits line leads the search on to hicolor.
  EXPECT_EQ(custom.lookup("only-big", 48)->parent_path().parent_path().parent_path().filename(), "hicolor")
      << "inherited";

  // Written after the hicolor object was made, so the load below also shows that icons added later
  // are found.
  write("usr/share/icons/hicolor/scalable/apps/drawn.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>");
  auto drawn = hicolor.load("drawn", 64);
  ASSERT_TRUE(drawn) << "a scalable icon is drawn at the asked size";
  EXPECT_EQ(drawn->pixelWidth(), 64);
  // The drawing is 10 units wide and fully green, so a green centre at 32,32 shows it was scaled
  // up to the 64 pixels and not left in a corner.
  EXPECT_EQ(drawn->pixel(32, 32).green, 255);

  auto image = hicolor.load("editor", 48);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 48);
  // The 16-pixel icon of the same name is blue, so this red value shows the 48-pixel file was the
  // one loaded.
  EXPECT_EQ(image->pixel(10, 10).red, 220);
  EXPECT_FALSE(hicolor.load("corrupt", 48));
  // Counts by file name, so lines about other icons or entries do not disturb the numbers.
  auto refusals = [&] {
    auto messages = sink->messages("workspace");
    return std::ranges::count_if(messages, [](const std::string& m) { return m.find("corrupt.png") != std::string::npos; });
  };
  EXPECT_EQ(refusals(), 1) << "an icon that does not decode is logged";
  // Asked for again at the next search, the same file is not logged again; once it changes, it is.
  EXPECT_FALSE(hicolor.load("corrupt", 48));
  // Another size leads to the same file, so it adds no line: reports are kept for the file, not
  // for the request.
  EXPECT_FALSE(hicolor.load("corrupt", 32));
  EXPECT_EQ(refusals(), 1);
  // The new contents are still no picture, so the load fails again, but the changed file is
  // reported once more.
  write("usr/share/icons/hicolor/48x48/apps/corrupt.png", "still not a picture");
  EXPECT_FALSE(hicolor.load("corrupt", 48));
  EXPECT_EQ(refusals(), 2);
}

}  // namespace
}  // namespace platform
