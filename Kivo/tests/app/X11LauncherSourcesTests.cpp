#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// A square of one colour, as an app's icon.
void writeIcon(const fs::path& file, const std::string& colour) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                         "<rect x=\"2\" y=\"2\" width=\"60\" height=\"60\" fill=\"" << colour << "\"/></svg>\n";
}

// Kivo's built program on its own X server, bus and home, with the launcher's sources of rows the
// tests look at: menus of another program, the calculator's answer, the web rows.
class X11LauncherSourcesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : apps) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    kivo.stop();
  }

  // A person past the first start.
  void prepare(const std::string& name) {
    auto prepared = kivo.prepare(name);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("");
  }
  void start() {
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  std::string tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run(program, arguments);
    return result ? result->standardOutput : std::string();
  }
  // How many pixels of the screen have exactly this colour.
  int pixelsOf(const std::string& colour) {
    fs::path shot = kivo.home / "shot.png";
    tool("import", {"-window", "root", shot.string()});
    std::string count = tool("convert", {shot.string(), "-fuzz", "4%", "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque",
                                         colour, "-format", "%[fx:int(mean*w*h+0.5)]", "info:"});
    return count.empty() ? 0 : std::atoi(count.c_str());
  }
  // Another program of the desktop, started on Kivo's display and bus.
  pid_t startApp(const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", kivo.session.address().c_str(), 1);
      ::setenv("HOME", kivo.home.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid > 0) apps.push_back(pid);
    return pid;
  }

  KivoOnX11 kivo;
  std::vector<pid_t> apps;
};

// A Danish program pads its menu labels ("Gem      "), as Mousepad does, and ships the
// translations of its menus. Menu search over it finds "Save" by its English title and presses
// it, and the rows read without gaps, their keys named as Kivo names keys.
TEST_F(X11LauncherSourcesTest, MenusWithPaddedLabelsAreFoundByTheirEnglishTitlesAndPressed) {
  prepare("kivo-x11-menu-titles");
  const fs::path& home = kivo.home;
  // The program's catalog, where the desktop keeps translations.
  fs::path catalog = home / "none/locale/da/LC_MESSAGES";
  fs::create_directories(catalog);
  std::ofstream(home / "kivoskriv.po")
      << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         "msgid \"_File\"\nmsgstr \"_Fil\"\n\nmsgid \"_Save\"\nmsgstr \"_Gem\"\n\n"
         "msgid \"Open _Recent\"\nmsgstr \"Åbn _seneste\"\n\nmsgid \"Clear _History\"\nmsgstr \"Ryd _historik\"\n\n"
         "msgid \"_Edit\"\nmsgstr \"_Rediger\"\n\nmsgid \"Delete Selection\"\nmsgstr \"Slet markering\"\n";
  ASSERT_EQ(std::system(("msgfmt -o " + (catalog / "kivoskriv.mo").string() + " " + (home / "kivoskriv.po").string()).c_str()), 0);
  fs::path marker = home / "saved";
  std::ofstream(home / ".local/share/applications/skriv.desktop")
      << "[Desktop Entry]\nType=Application\nName=Skriv\nX-GNOME-Gettext-Domain=kivoskriv\n"
         "Exec=/usr/bin/python3 " KIVO_TEST_FIXTURES "/danish_menu_app.py " << marker.string() << "\n";
  kivo.storeSettings("<key>menuSearchEnabled</key><true/>");
  kivo.environment = {"LANGUAGE=da"};
  start();
  // The person has the desktop's accessibility on, as its settings switch it on.
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        auto set = kivo.xvfb->run("gdbus", {"call", "--address", kivo.session.address(), "--dest", "org.a11y.Bus",
                                            "--object-path", "/org/a11y/bus", "--method",
                                            "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                                            "<true>"});
        return set && set->status.succeeded();
      },
      10s));
  ASSERT_GT(startApp({"/usr/bin/python3", KIVO_TEST_FIXTURES "/danish_menu_app.py", marker.string()}), 0);
  std::string window;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        window = tool("xdotool", {"search", "--onlyvisible", "--name", "^Skriv$"});
        return !window.empty();
      },
      20s));
  window = window.substr(0, window.find('\n'));

  // The person calls menu search over the program, as often as the rows take to come.
  bool pressed = KivoOnX11::waitFor(
      [&] {
        if (kivo.panelShown()) {
          (void)kivo.key("Escape");
          if (!KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s)) return false;
        }
        tool("xdotool", {"windowactivate", "--sync", window});
        if (!kivo.showPanel("ctrl+shift+space")) return false;
        std::this_thread::sleep_for(800ms);
        if (!kivo.type("ryd")) return false;
        std::this_thread::sleep_for(500ms);
        kivo.screenshot("kivo-x11-menu-titles-clear-history");
        (void)kivo.key("ctrl+a");
        if (!kivo.type("save")) return false;
        std::this_thread::sleep_for(500ms);
        kivo.screenshot("kivo-x11-menu-titles-save");
        (void)kivo.key("Return");
        return KivoOnX11::waitFor([&] { return KivoOnX11::read(marker) == "gem"; }, 3s);
      },
      60s);
  // Whether the desktop's accessibility was on, should the rows never have come.
  auto state = kivo.xvfb->run("gdbus", {"call", "--address", kivo.session.address(), "--dest", "org.a11y.Bus",
                                        "--object-path", "/org/a11y/bus", "--method",
                                        "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
  EXPECT_TRUE(pressed) << "\"save\" did not press Fil → Gem\n" << kivo.log() << "accessibility on: " << (state ? state->standardOutput : "no answer");
}

// The calculator's answer row and card show the desktop's calculator: the icon of its desktop
// entry where one is installed, else the icon theme's picture of a calculator.
TEST_F(X11LauncherSourcesTest, TheCalculatorsAnswerShowsTheDesktopsCalculator) {
  prepare("kivo-x11-calculator-icon");
  const fs::path& home = kivo.home;
  const std::string teal = "#2a9d8f";
  writeIcon(home / "regnemaskine.svg", teal);
  std::ofstream(home / ".local/share/applications/regnemaskine.desktop")
      << "[Desktop Entry]\nType=Application\nName=Regnemaskine\nCategories=Utility;Calculator;\nIcon="
      << (home / "regnemaskine.svg").string() << "\nExec=true\n";
  start();
  ASSERT_TRUE(kivo.showPanel());
  ASSERT_TRUE(kivo.type("2+3*4"));
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return pixelsOf(teal) > 400; }, 8s)) << "the calculator's icon is not drawn";
  kivo.screenshot("kivo-x11-calculator-icon-desktop-entry");
}

TEST_F(X11LauncherSourcesTest, WithoutACalculatorAppTheAnswerShowsTheIconThemesCalculator) {
  prepare("kivo-x11-calculator-theme-icon");
  const fs::path& home = kivo.home;
  const std::string purple = "#8e44ad";
  fs::path theme = home / ".local/share/icons/hicolor";
  fs::create_directories(theme);
  std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                                          "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n";
  writeIcon(theme / "scalable/apps/accessories-calculator.svg", purple);
  start();
  ASSERT_TRUE(kivo.showPanel());
  ASSERT_TRUE(kivo.type("2+3*4"));
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return pixelsOf(purple) > 400; }, 8s)) << "no calculator is drawn";
  kivo.screenshot("kivo-x11-calculator-icon-theme");
}

// A desktop where no browser was made the default, as after installing one by hand: its entry
// says it handles web addresses, and that is what xdg-open would open them with. Typed
// addresses and web searches show their rows and open in it.
TEST_F(X11LauncherSourcesTest, WithoutADefaultBrowserTheWebRowsOpenInTheDesktopsHandler) {
  prepare("kivo-x11-web-handler");
  const fs::path& home = kivo.home;
  fs::path opened = home / "opened";
  std::ofstream(home / ".local/share/applications/netlaeser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Netlæser\nCategories=Network;WebBrowser;\n"
         "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
         "Exec=sh -c 'echo \"$1\" >> " << opened.string() << "' sh %u\n";
  start();
  for (auto [typed, address] : {std::pair{"dr.dk", "https://dr.dk"},
                                std::pair{"kattevideoer", "https://www.google.com/search?q=kattevideoer"}}) {
    ASSERT_TRUE(kivo.showPanel());
    ASSERT_TRUE(kivo.type(typed));
    std::this_thread::sleep_for(400ms);
    kivo.screenshot(std::string("kivo-x11-web-row-") + typed);
    ASSERT_TRUE(kivo.key("Return"));
    EXPECT_TRUE(KivoOnX11::waitFor([&] { return KivoOnX11::read(opened).find(address) != std::string::npos; }, 8s))
        << typed << " opened: \"" << KivoOnX11::read(opened) << "\"\n" << kivo.log();
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s));
  }
}

}  // namespace
}  // namespace kivo
