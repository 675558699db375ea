#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kivo started for the first time opens the settings program with what is still owed: the
// setup window before anything else, or the intro when setup is done but the intro unseen.
TEST(X11FirstRunTests, AFirstStartOpensWhatIsOwed) {
  struct Case {
    std::string stored;  // the defaults domain's keys
    std::string window;  // the settings program's window that comes
  };
  for (const Case& c : {Case{"", "Set Up Kivo"}, Case{"<key>setupDone</key><true/>", "Welcome to Kivo"}}) {
    SCOPED_TRACE(c.window);
    testing::KivoOnX11 kivo;
    auto prepared = kivo.prepare("kivo-x11-first-run");
    ASSERT_TRUE(prepared.empty()) << prepared;
    std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << c.stored
        << "</dict></plist>\n";
    kivo.useOwnBundle();
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    bool shown = kivo.waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + c.window + "$"});
          return found && !found->standardOutput.empty();
        },
        30000ms);
    kivo.screenshot("kivo-x11-first-run-" + std::string(c.stored.empty() ? "setup" : "intro"));
    EXPECT_TRUE(shown) << "no \"" << c.window << "\" window; Kivo's log:\n" << kivo.log();
    EXPECT_EQ(kivo.log().find("kunne ikke åbnes"), std::string::npos) << kivo.log();
  }
}

}  // namespace
}  // namespace kivo
