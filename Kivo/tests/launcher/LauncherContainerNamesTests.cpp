/*
 * Checks that container folder names in paths are replaced by looked-up names. The fixture's
 * lookup records what it was told was known and adds one name; the tests wait for that answer to
 * reach the results list, read subtitles through it, then ask for a second lookup.
 */
#include <mutex>

#include "Kivo/tests/launcher/LauncherModesSupport.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

// A launcher whose container lookup answers one synced container's name, noting what it knew.
struct Containers : ModesLauncher {
  // Guards the record of calls, as the lookup may run on another thread than the test that counts
  // them.
  std::mutex mutex;
  std::vector<ContainerNames> asked;

  Containers() : ModesLauncher(Deferred{}) {
    begin([this](LauncherController::Environment& env) {
      env.lookUpContainerNames = [this](const ContainerNames& known) {
        std::lock_guard lock(mutex);
        asked.push_back(known);
        // The answer builds on the known names, so an earlier name is kept when a new one is
        // added.
        ContainerNames names = known;
        names.names["com~apple~Numbers"] = "Numbers";
        return names;
      };
    });
  }
  std::size_t lookups() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
};

TEST(LauncherContainerNamesTests, TheStartUpLoadAsksAndTheListWritesPathsWithTheAnswer) {
  Containers c;
  ASSERT_TRUE(c.waitFor([&] { return !c.controller->content().results().containerNames().names.empty(); }));
  EXPECT_EQ(c.lookups(), 1u);
  EXPECT_TRUE(c.asked.front().names.empty()) << "nothing known before the first answer";

  auto row = SearchResult::fromEntry(AppEntry("Budget.numbers", "/x/Budget.numbers"));
  row.subtitle = Subtitle::path("~/Library/Mobile Documents/com~apple~Numbers/Documents/2026");
  // The path up to the container becomes its name and the Documents folder inside it is dropped,
  // leaving Numbers/2026.
  EXPECT_EQ(c.controller->content().results().subtitleText(row), "Numbers/2026");
  row.subtitle = Subtitle::path("~/Documents/2026");
  EXPECT_EQ(c.controller->content().results().subtitleText(row), "~/Documents/2026");
  row.subtitle = Subtitle::label("~/Library/Mobile Documents/com~apple~Numbers");
  EXPECT_EQ(c.controller->content().results().subtitleText(row), "~/Library/Mobile Documents/com~apple~Numbers")
      << "only paths are rewritten";

  // A later lookup (after an index build) starts from what the list knows.
  c.controller->refreshContainerNames();
  ASSERT_TRUE(c.waitFor([&] { return c.lookups() == 2; }));
  c.settle();
  // The second call was handed the first answer.
  EXPECT_EQ(c.asked.back().names.at("com~apple~Numbers"), "Numbers");
}

}  // namespace
}  // namespace kivo
