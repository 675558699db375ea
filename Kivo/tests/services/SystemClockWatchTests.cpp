#include "Kivo/services/SystemClockWatch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The zone's files in a folder of the test's own, replaced as the desktop's date settings do.
TEST(SystemClockWatchTests, ReplacingTheZoneFileTellsOnceAndOtherFilesTellNothing) {
  std::string pattern = (fs::temp_directory_path() / "kivo-zone-XXXXXX").string();
  fs::path folder = ::mkdtemp(pattern.data());
  fs::create_symlink("/usr/share/zoneinfo/Europe/Copenhagen", folder / "localtime");
  platform::RunLoop loop;
  int notices = 0;
  {
    SystemClockWatch watch([&] { ++notices; }, {.zoneFolder = folder}, loop);
    EXPECT_TRUE(watch.watchesClock());
    EXPECT_TRUE(watch.watchesZone());
    { std::ofstream(folder / "hostname") << "kivo\n"; }
    loop.runUntil([&] { return notices > 0; }, 200ms);
    EXPECT_EQ(notices, 0);

    fs::create_symlink("/usr/share/zoneinfo/America/Godthab", folder / "localtime.new");
    fs::rename(folder / "localtime.new", folder / "localtime");
    EXPECT_TRUE(loop.runUntil([&] { return notices > 0; }, 2000ms));
    EXPECT_EQ(notices, 1);
  }
  // A folder that cannot be watched leaves the clock watch.
  SystemClockWatch without([&] { ++notices; }, {.zoneFolder = folder / "missing"}, loop);
  EXPECT_FALSE(without.watchesZone());
  EXPECT_TRUE(without.watchesClock());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kivo
