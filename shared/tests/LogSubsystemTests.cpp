/*
 * Checks the text of benchmark stage lines, and that a test run is recognised by an environment
 * variable being present, even when empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shared/LogSubsystem.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

TEST(LogSubsystemTests, StageLinesAndTestRuns) {
  // Two seconds plus 5e17 attoseconds, half a second, makes 2500.0 ms.
  EXPECT_EQ(benchStageMessage("Panelet fremme", {2, 500'000'000'000'000'000}, std::nullopt), "Panelet fremme på 2500.0 ms");
  EXPECT_EQ(benchStageMessage("Vinduet hentet", StageDuration::from(1234567ns), "3 vinduer"),
            "Vinduet hentet på 1.2 ms (3 vinduer)");
  ::setenv("XCTestConfigurationFilePath", "", 1);
  EXPECT_TRUE(isRunningTests());
  ::unsetenv("XCTestConfigurationFilePath");
  EXPECT_FALSE(isRunningTests());
}

}  // namespace
}  // namespace kivo
