/*
 * Checks that a folder probe starts on demand, runs once and keeps its answer. The test passes in
 * its own lister, which counts calls and decides which folders can be read, and runs the loop
 * until the probe is done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Kivo/launcher/SetupFolderProbe.h"
#include "platform/foundation/Clock.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

TEST(SetupFolderProbeTests, ProbesOnceWhenWantedAndKeepsTheAnswer) {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  // Atomic, so the lister may read and count on another thread than the test's.
  std::atomic<bool> documentsOnly = true;
  std::atomic<int> listings = 0;
  SetupFolderProbe probe("/home/someone", [&](const std::filesystem::path& folder) {
    ++listings;
    return documentsOnly ? folder.filename() == "Documents" : true;
  }, &loop);

  // Not wanted yet, or the index being built: nothing starts.
  EXPECT_EQ(probe.status(false), std::nullopt);
  probe.setWanted();
  EXPECT_EQ(probe.status(true), std::nullopt);
  EXPECT_FALSE(probe.isProbing());

  EXPECT_EQ(probe.status(false), std::nullopt);
  EXPECT_TRUE(probe.isProbing());
  EXPECT_EQ(probe.status(false), std::nullopt);  // one probe at a time
  // The deadline uses the real clock, since a ManualClock moves only when told to.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (probe.isProbing() && std::chrono::steady_clock::now() < deadline) {
    loop.runUntil([&] { return !probe.isProbing(); }, 1s);
  }
  ASSERT_FALSE(probe.isProbing());
  auto folders = probe.status(false);
  ASSERT_TRUE(folders);
  EXPECT_FALSE(folders->desktop);
  EXPECT_TRUE(folders->documents);
  EXPECT_FALSE(folders->downloads);
  // One listing each for desktop, documents and downloads; the repeated status calls added none.
  EXPECT_EQ(listings, 3);

  // Access granted later changes nothing until Kivo starts again.
  documentsOnly = false;
  EXPECT_EQ(probe.status(false)->desktop, false);
  EXPECT_EQ(listings, 3);
}

}  // namespace
}  // namespace kivo
