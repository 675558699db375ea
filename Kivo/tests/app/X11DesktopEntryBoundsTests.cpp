#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::KivoOnX11;

// What one run of Kivo cost, read from outside as a person's tools would.
struct Figures {
  long highWaterKB = 0;     // VmHWM once the panel has been shown and used
  long residentKB = 0;      // VmRSS then
  double idleSeconds = 0;   // CPU time used while the panel stood open and idle
  double idleWindow = 0;    // over how long
};

long statusKB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

double cpuSeconds(pid_t pid) {
  std::string stat = KivoOnX11::read("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command's closing parenthesis; user and system time are the 12th and 13th.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long user = 0, system = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i == 12) user = std::stoul(field);
    if (i == 13) system = std::stoul(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Desktop entries made to cost in the person's applications folder: one whose Name is 8 MB,
// one with 200,000 keys. Kivo passes both over with a log line, starts as ever, takes what is
// typed and finds the other apps, a long but allowed name among them, while its memory stays
// where a run without those entries has it.
class X11DesktopEntryBoundsTests : public ::testing::Test {
 protected:
  Figures run(bool hostile) {
    Figures figures;
    KivoOnX11 kivo;
    std::string failed = kivo.prepare(hostile ? "kivo-entry-bounds-hostile" : "kivo-entry-bounds");
    EXPECT_TRUE(failed.empty()) << failed;
    if (!failed.empty()) return figures;
    kivo.storeSettings("");
    const fs::path apps = kivo.home / ".local/share/applications";
    const fs::path marker = kivo.home / "calculated";
    std::ofstream(apps / "calculator.desktop")
        << "[Desktop Entry]\nType=Application\nName=Lommeregner\nExec=sh -c \"echo ran > " << marker.string() << "\"\n";
    // The longest name an entry may have, laid out in its row like any other.
    std::ofstream(apps / "long-name.desktop")
        << "[Desktop Entry]\nType=Application\nName=Langnavn " << std::string(1024 - 9, 'x') << "\nExec=true\n";
    if (hostile) {
      std::ofstream(apps / "huge-name.desktop")
          << "[Desktop Entry]\nType=Application\nName=Reliq " << std::string(8 * 1024 * 1024, 'R') << "\nExec=true\n";
      std::ofstream many(apps / "many-keys.desktop");
      many << "[Desktop Entry]\nType=Application\nName=Reliq Keys\nExec=true\n";
      for (int i = 0; i < 200000; ++i) many << "X-Key" << i << "=value\n";
    }
    failed = kivo.start();
    EXPECT_TRUE(failed.empty()) << failed;
    if (!failed.empty()) return figures;
    if (hostile) {
      const std::string log = kivo.log();
      EXPECT_NE(log.find("huge-name.desktop kunne ikke læses: larger than 1024 KB"), std::string::npos) << log;
      EXPECT_NE(log.find("many-keys.desktop kunne ikke læses: larger than 1024 KB"), std::string::npos) << log;
    }

    EXPECT_TRUE(kivo.showPanel()) << kivo.log();
    // The long name's row shows, and the panel then stands open and idle.
    EXPECT_TRUE(kivo.type("Langnavn"));
    std::this_thread::sleep_for(1s);
    kivo.screenshot(hostile ? "x11-entry-bounds-long-name-hostile" : "x11-entry-bounds-long-name");
    const auto from = std::chrono::steady_clock::now();
    const double before = cpuSeconds(kivo.pid());
    std::this_thread::sleep_for(3s);
    figures.idleSeconds = cpuSeconds(kivo.pid()) - before;
    figures.idleWindow = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    // What is typed next still reaches the field and finds the app.
    (void)kivo.xvfb->run("xdotool", {"key", "--clearmodifiers", "--repeat", "8", "--delay", "30", "BackSpace"});
    EXPECT_TRUE(kivo.type("Lommereg"));
    std::this_thread::sleep_for(500ms);
    kivo.screenshot(hostile ? "x11-entry-bounds-typed-hostile" : "x11-entry-bounds-typed");
    EXPECT_TRUE(kivo.key("Return"));
    EXPECT_TRUE(KivoOnX11::waitFor([&] { return fs::exists(marker); }, 10s))
        << "the typed app did not start\n" << kivo.log();
    if (hostile) {
      // Read by the start's catalog, its lookups and the rebuild each showing makes, an entry
      // that stays broken is logged once.
      const std::string log = kivo.log();
      auto count = [&](const std::string& line) {
        std::size_t found = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
        return found;
      };
      EXPECT_EQ(count("huge-name.desktop kunne ikke læses"), 1u) << log;
      EXPECT_EQ(count("many-keys.desktop kunne ikke læses"), 1u) << log;
    }
    figures.highWaterKB = statusKB(kivo.pid(), "VmHWM");
    figures.residentKB = statusKB(kivo.pid(), "VmRSS");
    return figures;
  }
};

TEST_F(X11DesktopEntryBoundsTests, EntriesMadeToCostArePassedOverAndKivoWorksAsEver) {
  const Figures plain = run(false);
  const Figures hostile = run(true);
  std::printf("without: VmHWM %ld kB, VmRSS %ld kB, idle panel %.2f CPU s in %.1f s\n", plain.highWaterKB,
              plain.residentKB, plain.idleSeconds, plain.idleWindow);
  std::printf("with:    VmHWM %ld kB, VmRSS %ld kB, idle panel %.2f CPU s in %.1f s\n", hostile.highWaterKB,
              hostile.residentKB, hostile.idleSeconds, hostile.idleWindow);
  ASSERT_GT(plain.highWaterKB, 0);
  ASSERT_GT(hostile.highWaterKB, 0);
  // The entries are refused by their size, unread: their megabytes never reach Kivo's memory
  // (they once took it from about 100 MB to over 800 MB).
  EXPECT_LT(hostile.highWaterKB, plain.highWaterKB + 64 * 1024);
}

}  // namespace
}  // namespace kivo
