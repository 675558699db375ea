#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/tests/support/StoredClips.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/X11Pasteboard.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// Kivo's built program over a home whose desktop entries the test writes; each entry, started,
// notes that it ran in a file of the home.
class X11AppCatalogTest : public ::testing::Test {
 protected:
  void TearDown() override { kivo.stop(); }

  void prepare(const std::string& name, const std::string& settings) {
    kivo.stop();
    auto prepared = kivo.prepare(name);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(settings);
  }
  // An entry with these extra lines, that writes "ran-<id>" when started.
  void addApp(const std::string& id, const std::string& name, const std::string& extra = "") {
    std::ofstream(kivo.home / ".local/share/applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\n" << extra
        << "Exec=sh -c 'echo ran >> " << (kivo.home / ("ran-" + id)).string() << "'\n";
  }
  bool ran(const std::string& id) { return fs::exists(kivo.home / ("ran-" + id)); }
  void start() {
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  // The person calls the panel, types, and looks at the rows a moment before choosing.
  void typeInPanel(const std::string& text) {
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type(text));
    std::this_thread::sleep_for(700ms);
  }
  bool logged(const std::string& text) { return kivo.log().find(text) != std::string::npos; }
  void quit() {
    ::kill(kivo.pid(), SIGINT);
    ASSERT_TRUE(kivo.waitForExit(20s)) << kivo.log();
  }

  KivoOnX11 kivo;
};

// Apps named with numbers are listed with the numbers by value, in a light and a dark panel: the
// second row of "Zebra" is "Zebra 2", not "Zebra 10".
TEST_F(X11AppCatalogTest, AppsAreListedWithTheirNumbersByValueInALightAndADarkPanel) {
  for (std::string appearance : {"light", "dark"}) {
    SCOPED_TRACE(appearance);
    prepare("kivo-x11-catalog-order-" + appearance, "<key>appearance</key><string>" + appearance + "</string>");
    if (HasFatalFailure()) return;
    for (const char* number : {"10", "2", "1", "20"}) addApp(std::string("zebra") + number, std::string("Zebra ") + number);
    start();
    if (HasFatalFailure()) return;
    typeInPanel("Zebra");
    if (HasFatalFailure()) return;
    kivo.screenshot("kivo-x11-catalog-order-" + appearance);
    ASSERT_TRUE(kivo.key("Down"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(kivo.key("Return"));
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return ran("zebra2"); }, 8s)) << kivo.log();
    EXPECT_FALSE(ran("zebra10"));
  }
}

// An app started from its desktop entry counts as an app in the usage statistics, and a row
// action chosen in the action panel counts as an action.
TEST_F(X11AppCatalogTest, AnAppStartedFromItsEntryAndARowActionAreCounted) {
  prepare("kivo-x11-catalog-usage", "");
  if (HasFatalFailure()) return;
  addApp("kivo-lab-drawing", "Tegnebræt");
  start();
  if (HasFatalFailure()) return;
  typeInPanel("Tegneb");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return ran("kivo-lab-drawing"); }, 8s)) << kivo.log();

  typeInPanel("Tegneb");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kivo.key("ctrl+k"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(kivo.type("copy path"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(kivo.key("Return"));
  auto clipboard = [&] {
    auto result = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return result && result->status.succeeded() ? result->standardOutput : "";
  };
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return clipboard().find("kivo-lab-drawing") != std::string::npos; }, 8s))
      << "the action did not run\n" << kivo.log();
  quit();
  if (HasFatalFailure()) return;
  std::string usage = KivoOnX11::read(kivo.home / ".local/share/dk.brenvald.kivo/usage.json");
  EXPECT_TRUE(std::regex_search(usage, std::regex(R"("app"\s*:\s*1\b)"))) << usage;
  EXPECT_TRUE(std::regex_search(usage, std::regex(R"("action"\s*:\s*1\b)"))) << usage;
  EXPECT_FALSE(std::regex_search(usage, std::regex(R"("file"\s*:)"))) << usage;
}

// A settings entry the person hid in App search stays hidden with Settings search on, and a panel
// meant only for another desktop is neither listed nor started here; the desktop's own is.
TEST_F(X11AppCatalogTest, AHiddenAppAndAnotherDesktopsPanelAreNeitherListedNorStarted) {
  prepare("kivo-x11-catalog-panels", "");
  if (HasFatalFailure()) return;
  const fs::path hidden = kivo.home / ".local/share/applications/kivo-lab-editor-settings.desktop";
  kivo.storeSettings("<key>appSearchPreferences</key><dict><key>" + hidden.string() +
                     "</key><dict><key>enabled</key><false/></dict></dict>");
  addApp("kivo-lab-editor-settings", "Skrivebordsindstillinger", "Categories=Settings;\n");
  addApp("kivo-lab-gnome-panel", "Gnomepanel", "NoDisplay=true\nOnlyShowIn=GNOME;Unity;\nCategories=Settings;\n");
  addApp("kivo-lab-own-panel", "Egetpanel", "NoDisplay=true\nNotShowIn=GNOME;\nCategories=Settings;\n");
  start();
  if (HasFatalFailure()) return;
  for (auto [id, typed] : {std::pair{"kivo-lab-editor-settings", "Skrivebordsind"}, std::pair{"kivo-lab-gnome-panel", "Gnomepan"}}) {
    SCOPED_TRACE(id);
    typeInPanel(typed);
    if (HasFatalFailure()) return;
    kivo.screenshot(std::string("kivo-x11-catalog-absent-") + id);
    ASSERT_TRUE(kivo.key("Return"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(ran(id)) << "a row was offered and started";
    (void)kivo.key("Escape");
    (void)KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s);
  }
  typeInPanel("Egetpan");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return ran("kivo-lab-own-panel"); }, 8s)) << kivo.log();
}

// An index left on disk by a run with file search on is neither loaded nor watched at the next
// start once file search is off.
TEST_F(X11AppCatalogTest, WithFileSearchOffAnIndexOnDiskIsNeitherLoadedNorWatched) {
  prepare("kivo-x11-catalog-index", "<key>fileSearchEnabled</key><true/><key>fileSearchPrefixEnabled</key><true/>");
  if (HasFatalFailure()) return;
  fs::create_directories(kivo.home / "Documents");
  std::ofstream(kivo.home / "Documents/havnerapport.txt") << "tidevand\n";
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("Filindeks bygget"); }, 60s)) << kivo.log();
  quit();
  if (HasFatalFailure()) return;

  // File search switched off in the settings Kivo wrote (its index's stamp among them).
  const fs::path settings = kivo.home / ".config/dk.brenvald.kivo.plist";
  auto bytes = platform::defaultFileManager().contents(settings);
  ASSERT_TRUE(bytes);
  auto stored = platform::PropertyList::decode(*bytes);
  ASSERT_TRUE(stored && stored->dictionary());
  auto dictionary = *stored->dictionary();
  dictionary["fileSearchEnabled"] = false;
  auto encoded = platform::PropertyList::encode(dictionary, platform::PropertyList::Format::xml);
  ASSERT_TRUE(encoded);
  ASSERT_TRUE(platform::defaultFileManager().writeAtomically(settings, *encoded));

  start();
  if (HasFatalFailure()) return;
  // The watch and the index come right after the start's other services; the tray's and the
  // bridge's lines come later still.
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(logged("Filindeks genbrugt")) << kivo.log();
  EXPECT_FALSE(logged("Vagt sat på")) << kivo.log();
}

// An app whose icon file does not decode shows without it; the refusal is logged once, not at
// every search that shows the row.
TEST_F(X11AppCatalogTest, ARefusedIconIsLoggedOnceWhileItsFileStaysTheSame) {
  prepare("kivo-x11-catalog-icon", "");
  if (HasFatalFailure()) return;
  const fs::path icon = kivo.home / "broken-icon.png";
  std::ofstream(icon) << "not a picture";
  addApp("kivo-lab-broken-icon", "Brudtikon", "Icon=" + icon.string() + "\n");
  start();
  if (HasFatalFailure()) return;
  auto refusals = [&] {
    std::string log = kivo.log();
    std::size_t count = 0;
    for (auto at = log.find(icon.string()); at != std::string::npos; at = log.find(icon.string(), at + 1)) ++count;
    return count;
  };
  for (int search = 0; search < 3; ++search) {
    typeInPanel("Brudtik");
    if (HasFatalFailure()) return;
    if (search == 0) kivo.screenshot("kivo-x11-catalog-refused-icon");
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return refusals() > 0; }, 5s)) << kivo.log();
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s));
  }
  EXPECT_EQ(refusals(), 1u) << kivo.log();
}

// Another program's copy that carries a marker named in plain words ("Pasteboard generator
// type") is not kept, nor is a copy from a password manager among the default ignored apps
// (KeePassXC, by its desktop id); the next ordinary copy is.
TEST_F(X11AppCatalogTest, CopiesMarkedInPlainWordsOrFromAPasswordManagerAreNotKept) {
  prepare("kivo-x11-catalog-marker", "<key>clipboardHistoryEnabled</key><true/>");
  if (HasFatalFailure()) return;
  addApp("org.keepassxc.KeePassXC", "KeePassXC");
  start();
  if (HasFatalFailure()) return;
  auto other = platform::X11Pasteboard::open(kivo.xvfb->displayName());
  ASSERT_TRUE(other);
  auto text = [](std::string_view t) { return platform::PasteboardData(t.begin(), t.end()); };
  const std::string plain(platform::PasteboardType::plainText);
  for (const auto& item : {platform::PasteboardItem{{{plain, text("generator-six")}, {"Pasteboard generator type", text("1")}}},
                           platform::PasteboardItem{{{std::string(platform::PasteboardType::source),
                                                      text("org.keepassxc.KeePassXC.desktop")},
                                                     {plain, text("hemmelig-adgangskode")}}}}) {
    (void)other->clearContents();  // takes the clipboard
    ASSERT_TRUE(other->writeItems(std::vector<platform::PasteboardItem>{item}));
    // Each copy is judged before the next takes the clipboard.
    std::this_thread::sleep_for(1500ms);
  }
  auto unchanged = testing::storeChanged(kivo.home);
  auto copied = kivo.xvfb->run("sh", {"-c", "printf 'Efter markoeren' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 10s)) << kivo.log();
  other.reset();
  quit();
  if (HasFatalFailure()) return;
  EXPECT_EQ(testing::storedClipTexts(kivo.home), std::vector<std::string>{"Efter markoeren"});
}

}  // namespace
}  // namespace kivo
