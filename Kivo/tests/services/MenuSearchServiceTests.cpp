/*
 * Drives menu reading and pressing against simulated apps. entry() reads an app's menu bar on
 * other queues and answers through a callback, keeping the result in a cache while menu search is
 * on; press() brings the app forward and then presses the item. Tests hand control to the loop
 * through serve() until a result shows, and judge the rest by request counts, action counts and
 * log lines.
 */
#include "Kivo/services/MenuSearchService.h"

#include <gtest/gtest.h>

#include "Kivo/tests/support/SimulatedMenuApps.h"
#include "core/sources/MenuSearch.h"
#include "platform/foundation/Log.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using platform::AppElement;
using platform::AXValue;
using platform::SimulatedElementContent;

// Apps of a simulated desktop with menu bars of the test's own, read for real by the core's
// reader on its queues; the main queue is the test's.
class MenuSearchServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(log);
    desktop.setTrusted(true);
    workspace.linkDesktop(desktop);
    MenuSearch::setEnabled(true, *defaults);
    // Takes the place of waiting for the app to come forward: it counts the call and answers at
    // once, true if the workspace already has that app in front.
    service.emplace(*defaults, workspace, accessibility,
                    [this](platform::RunningApplicationRef app, std::function<void(bool)> done) {
                      ++waits;
                      done(workspace.frontmostApplication() == app);
                    },
                    loop, ownPid);
    // Menu search was enabled above, so from here on the service observes terminations and caches
    // what it reads.
    service->settingsDidChange();
  }
  void TearDown() override {
    service.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
  }

  // An app with one "File" menu of the given items; answers its pid.
  pid_t launch(const std::string& bundle, std::vector<SimulatedElementContent> items = {}) {
    // An empty list would leave nothing to press, so it gets one Save item with S as its command
    // key.
    if (items.empty()) items.push_back({{{"AXTitle", AXValue("Save")}, {"AXMenuItemCmdChar", AXValue("S")}}});
    auto launched = testing::launchWithFileMenu(workspace, desktop, bundle, std::move(items));
    // Collected over all launches in order: with the default items, index 0 is the first app's
    // Save and index 1 the second's.
    pressables.insert(pressables.end(), launched.items.begin(), launched.items.end());
    return launched.pid;
  }
  MenuSearch::App app(pid_t pid, const std::string& bundle) {
    return {static_cast<std::int32_t>(pid), bundle, "/usr/share/applications/" + bundle};
  }
  // Presses land on the core's queue without a word to the main loop: serve it in short turns.
  bool serve(const std::function<bool()>& done) {
    // Measured in real time: if the condition never comes true, the turns end after five seconds
    // and the last check returns false, so the test fails instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) loop.runUntil(done, 10ms);
    return done();
  }
  std::vector<std::string> lines() { return log->messages("menus"); }

  static constexpr pid_t ownPid = 77;
  platform::RunLoop loop;
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  platform::SimulatedWorkspace workspace;
  std::vector<AppElement> pressables;
  int waits = 0;
  std::optional<MenuSearchService> service;
};

TEST_F(MenuSearchServiceTest, CallsForTheSameProcessShareOneReadAndItIsCached) {
  pid_t pid = launch("editor.desktop");
  int before = desktop.requestCount(pid);
  std::vector<MenuCache::Entry> got;
  // The loop is not run between the two calls, so the first is still unanswered when the second
  // arrives and can share its read.
  service->entry(app(pid, "editor.desktop"), [&](const MenuCache::Entry& e) { got.push_back(e); });
  service->entry(app(pid, "editor.desktop"), [&](const MenuCache::Entry& e) { got.push_back(e); });
  ASSERT_TRUE(serve([&] { return got.size() == 2; }));
  int shared = desktop.requestCount(pid) - before;
  EXPECT_EQ(got[0], got[1]);
  EXPECT_TRUE(got[0].complete);
  ASSERT_FALSE(got[0].rows.empty());
  EXPECT_EQ(service->pendingCount(), 0u);
  EXPECT_TRUE(service->cache.lookup("editor.desktop", pid));

  // One call alone costs what the two cost together.
  before = desktop.requestCount(pid);
  // The cache already holds this app, yet entry() reads the menus again: the request count rises
  // by as much as for the shared read.
  service->entry(app(pid, "editor.desktop"), [&](const MenuCache::Entry& e) { got.push_back(e); });
  ASSERT_TRUE(serve([&] { return got.size() == 3; }));
  EXPECT_EQ(desktop.requestCount(pid) - before, shared);
}

TEST_F(MenuSearchServiceTest, AReadOfAProcessThatWentIsAnsweredButNotCached) {
  pid_t old = launch("editor.desktop");
  std::optional<MenuCache::Entry> first, second;
  service->entry(app(old, "editor.desktop"), [&](const MenuCache::Entry& e) { first = e; });
  // Relaunched before the first read came back: the new process reads for itself.
  workspace.endProcess(old);
  // Same bundle, new process: pending reads are told apart by pid, so the new process is not
  // answered with the old one's menus.
  pid_t fresh = launch("editor.desktop");
  service->entry(app(fresh, "editor.desktop"), [&](const MenuCache::Entry& e) { second = e; });
  ASSERT_TRUE(serve([&] { return first && second; }));
  EXPECT_EQ(first->pid, old);
  // The caller still gets its answer, but the old process has already ended, so no later
  // termination would clear an entry stored for it.
  EXPECT_FALSE(service->cache.lookup("editor.desktop", old));
  EXPECT_TRUE(service->cache.lookup("editor.desktop", fresh));

  // Quitting removes the app's menus from the cache.
  workspace.endProcess(fresh);
  ASSERT_TRUE(serve([&] { return service->cache.count() == 0; }));

  // With menu search off the menus are still read, but kept nowhere, and nothing is observed.
  MenuSearch::setEnabled(false, *defaults);
  service->settingsDidChange();
  EXPECT_FALSE(service->isObservingTerminations());
  pid_t other = launch("other.desktop");
  std::optional<MenuCache::Entry> off;
  service->entry(app(other, "other.desktop"), [&](const MenuCache::Entry& e) { off = e; });
  ASSERT_TRUE(serve([&] { return off.has_value(); }));
  EXPECT_FALSE(off->rows.empty());
  EXPECT_EQ(service->cache.count(), 0u);
}

TEST_F(MenuSearchServiceTest, AnIncompleteReadIsLoggedWithItsCodesInOrder) {
  SimulatedElementContent noChar{{{"AXTitle", AXValue("Open")}}};
  // The first item fails with failure (-25200), the second with cannotComplete (-25204), but the
  // log lists -25204 first: the codes are ordered by value, lowest first.
  noChar.attributeErrors["AXMenuItemCmdChar"] = platform::AXError::failure;
  SimulatedElementContent slow{{{"AXTitle", AXValue("Close")}}};
  slow.attributeErrors["AXMenuItemCmdGlyph"] = platform::AXError::cannotComplete;
  pid_t pid = launch("slow.desktop", {noChar, slow});
  std::optional<MenuCache::Entry> got;
  service->entry(app(pid, "slow.desktop"), [&](const MenuCache::Entry& e) { got = e; });
  ASSERT_TRUE(serve([&] { return got.has_value(); }));
  EXPECT_FALSE(got->complete);
  EXPECT_EQ(lines(), std::vector<std::string>{"menuerne er læst ufuldstændigt, fejl -25204,-25200"});
}

TEST_F(MenuSearchServiceTest, PressingBringsTheAppForwardFirstAndLogsAMissingItem) {
  pid_t editor = launch("editor.desktop");
  pid_t other = launch("other.desktop");
  workspace.setFrontmost(ownPid);
  EXPECT_FALSE(service->frontmostApp()) << "our own process is never the app in front";
  workspace.setFrontmost(other);
  ASSERT_TRUE(service->frontmostApp());
  EXPECT_EQ(service->frontmostApp()->pid, other);

  AppElement save = pressables[0];
  // The path gives each step a title and a position. Another app is in front at this point, so the
  // editor has to be brought forward, which asks the waiter once.
  service->press({editor, "editor.desktop", {{"File", 1}, {"Save", 0}}, std::nullopt});
  ASSERT_TRUE(serve([&] { return desktop.actionCount(save, "AXPress") == 1; }));
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), editor);
  EXPECT_EQ(waits, 1);

  // No item matches the last step, so a line is logged in place of a press.
  service->press({editor, "editor.desktop", {{"File", 1}, {"Gone", 4}}, std::nullopt});
  ASSERT_TRUE(serve([&] { return !lines().empty(); }));
  EXPECT_EQ(lines(), std::vector<std::string>{"menupunktet fandtes ikke mere"});

  // A process that has gone, or that is another app now, is not pressed at all.
  workspace.endProcess(other);
  service->press({other, "other.desktop", {{"File", 1}, {"Save", 0}}, std::nullopt});
  // The editor is still running, but under another bundle than the one given: a living pid alone
  // is not enough.
  service->press({editor, "impostor.desktop", {{"File", 1}, {"Save", 0}}, std::nullopt});
  // Nothing signals that a press did not happen, so the loop gets 200 ms in which a wrong one
  // could land before the counts are checked.
  loop.runUntil([] { return false; }, 200ms);
  EXPECT_EQ(desktop.actionCount(save, "AXPress"), 1);
  EXPECT_EQ(desktop.actionCount(pressables[1], "AXPress"), 0);
}

}  // namespace
}  // namespace kivo
