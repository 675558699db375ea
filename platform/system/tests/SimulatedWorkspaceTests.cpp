/*
 * Checks the simulated workspace: launching, ending, activating and opening applications, choosing
 * the one for a document, and recycling and revealing files. State changes at once, while
 * notifications and completions wait on the main queue, so the tests act, call drain on the
 * fixture's loop and then look at what arrived. Failures and refusals are set up beforehand on the
 * workspace, by process or for the operation.
 */
#include "platform/system/SimulatedWorkspace.h"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

// Gives each test its own loop as the main queue, along with a fresh workspace.
class SimulatedWorkspaceTests : public ::testing::Test {
 protected:
  void SetUp() override { setMainQueue(&loop); }
  // Runs before the fixture's members are destroyed, so the main queue never points at a loop that
  // has gone.
  void TearDown() override { setMainQueue(nullptr); }

  // The path is the fixed directory followed by the id; tests that open the application have to
  // spell out the same path.
  DesktopApplication app(std::string id) {
    return DesktopApplication{id, "/usr/share/applications/" + id, id + " name", {}, std::nullopt, {}, {}};
  }

  // Declared before the workspace and therefore destroyed after it.
  RunLoop loop;
  SimulatedWorkspace workspace;
};

TEST_F(SimulatedWorkspaceTests, LaunchAndEndAreNotifiedOnTheMainQueueWithTheSameObject) {
  std::vector<std::pair<WorkspaceNotification, RunningApplicationRef>> seen;
  for (auto name : {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication}) {
    // Both observers append to one list, so it also shows the order in which the notifications
    // arrive.
    workspace.addObserver(name, [&](const WorkspaceEvent& event) { seen.emplace_back(event.name, event.application); });
  }
  auto launched = workspace.launch({.bundleIdentifier = "org.example.Editor.desktop"});
  EXPECT_TRUE(seen.empty()) << "delivered only when the main queue runs";
  loop.drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, launched);

  // Ending takes effect at once: the object reads as terminated and has left the running list
  // before the loop is drained. The notification alone waits.
  workspace.endProcess(launched->processIdentifier());
  EXPECT_TRUE(launched->isTerminated());
  EXPECT_TRUE(workspace.runningApplications().empty());
  loop.drain();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, WorkspaceNotification::didTerminateApplication);
  // Compares references, not identifiers: observers get the very object that launch returned, even
  // after the process has ended.
  EXPECT_EQ(seen[1].second, launched);
}

TEST_F(SimulatedWorkspaceTests, AnObserverRemovedBeforeDeliveryIsNotCalled) {
  int calls = 0;
  auto token = workspace.addObserver(WorkspaceNotification::didLaunchApplication, [&](const WorkspaceEvent&) { ++calls; });
  workspace.launch({});
  // The launch has already happened and its notification is still waiting. Removal has to hold for
  // that one too, so a caller may drop what its callback uses once this returns.
  workspace.removeObserver(token);
  loop.drain();
  EXPECT_EQ(calls, 0);
}

TEST_F(SimulatedWorkspaceTests, TerminationCanBeRefusedButNotAForcedOne) {
  auto app = workspace.launch({});
  workspace.refuseTermination(app->processIdentifier());
  // True means that the request was accepted, not that the app ended: a refusing app goes on
  // running. The forced request overrides the refusal.
  EXPECT_TRUE(app->terminate());
  EXPECT_FALSE(app->isTerminated());
  EXPECT_TRUE(app->forceTerminate());
  EXPECT_TRUE(app->isTerminated());
  EXPECT_FALSE(app->terminate()) << "an ended app refuses everything";
  // Three calls were made but two are recorded, because the one to the ended app was turned down
  // without becoming a request.
  EXPECT_EQ(workspace.terminationRequests().size(), 2u);
}

TEST_F(SimulatedWorkspaceTests, OpeningAnApplicationReusesTheRunningOneUnlessANewInstanceIsAsked) {
  workspace.addApplication(app("org.example.Viewer.desktop"));
  std::filesystem::path path = "/usr/share/applications/org.example.Viewer.desktop";
  std::vector<RunningApplicationRef> answers;
  auto keep = [&](std::expected<RunningApplicationRef, WorkspaceError> result) {
    // Inside a lambda this leaves the lambda and not the test, so the count of answers below is
    // what stops the test after a failure.
    ASSERT_TRUE(result.has_value());
    answers.push_back(*result);
  };
  // Nothing is running yet, so this launches the app without bringing it forward. The second call
  // finds that instance, and the third asks for another.
  workspace.openApplication(path, {.activates = false}, keep);
  workspace.openApplication(path, {}, keep);
  workspace.openApplication(path, {.createsNewApplicationInstance = true}, keep);
  loop.drain();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_NE(answers[0], answers[2]);
  // The third open activates by default, which leaves the new instance in front and not the reused
  // one.
  EXPECT_EQ(workspace.frontmostApplication(), answers[2]);
  EXPECT_EQ(answers[0]->bundleIdentifier(), "org.example.Viewer.desktop");
}

TEST_F(SimulatedWorkspaceTests, OpenFailuresReachTheCompletion) {
  std::vector<WorkspaceError::Code> codes;
  auto keep = [&](std::expected<RunningApplicationRef, WorkspaceError> result) {
    ASSERT_FALSE(result.has_value());
    codes.push_back(result.error().code);
  };
  // Fails because no application was added at that path; the next one is added, and fails through
  // failOpens with the error given there.
  workspace.openApplication("/nowhere/Missing.desktop", {}, keep);
  workspace.addApplication(app("a.desktop"));
  workspace.failOpens(WorkspaceError{WorkspaceError::Code::launchFailed, "no"});
  workspace.openApplication("/usr/share/applications/a.desktop", {}, keep);
  loop.drain();
  // The codes come in the order of the calls, and neither failure leaves a running application
  // behind.
  EXPECT_EQ(codes, (std::vector{WorkspaceError::Code::notFound, WorkspaceError::Code::launchFailed}));
  EXPECT_TRUE(workspace.runningApplications().empty());
}

TEST_F(SimulatedWorkspaceTests, DefaultApplicationsAreFoundByExtensionOrScheme) {
  workspace.setDefaultApplication("pdf", "/apps/reader.desktop");
  // Adds a second choice for the extension without displacing the default, so one query still
  // gives the reader and the other gives both.
  workspace.addApplicationToOpen("pdf", "/apps/other.desktop");
  workspace.setDefaultApplication("https", "/apps/browser.desktop");
  // The extension is matched without regard to case: PDF finds what was registered as pdf. A web
  // address is looked up by its scheme instead.
  EXPECT_EQ(workspace.urlForApplicationToOpen(URL::fileURL("/tmp/Report.PDF")), "/apps/reader.desktop");
  EXPECT_EQ(workspace.urlsForApplicationsToOpen(URL::fileURL("/tmp/a.pdf")).size(), 2u);
  EXPECT_EQ(workspace.urlForApplicationToOpen(*URL::parse("https://example.com")), "/apps/browser.desktop");
  EXPECT_FALSE(workspace.urlForApplicationToOpen(*URL::parse("mailto:a@example.com")));
}

TEST_F(SimulatedWorkspaceTests, RunningApplicationsObservationStartsWithTheWholeList) {
  auto first = workspace.launch({});
  // Delivers the first launch before anyone observes, so that it can't also turn up later as an
  // insertion.
  loop.drain();
  std::vector<RunningApplicationsChange> changes;
  workspace.observeRunningApplications([&](const RunningApplicationsChange& change) { changes.push_back(change); });
  ASSERT_EQ(changes.size(), 1u) << "the initial value is delivered at once";
  EXPECT_EQ(changes[0].kind, RunningApplicationsChange::Kind::setting);
  EXPECT_EQ(changes[0].newApplications, std::vector{first});
  auto second = workspace.launch({});
  // An insertion carries the new application and a removal the old one, not the whole list. With
  // the initial value that makes three changes.
  workspace.endProcess(first->processIdentifier());
  loop.drain();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[1].kind, RunningApplicationsChange::Kind::insertion);
  EXPECT_EQ(changes[1].newApplications, std::vector{second});
  EXPECT_EQ(changes[2].kind, RunningApplicationsChange::Kind::removal);
  EXPECT_EQ(changes[2].oldApplications, std::vector{first});
}

TEST_F(SimulatedWorkspaceTests, FrontmostChangesAreNotifiedAndRefusedActivationKeepsTheFront) {
  // Launching puts neither app in front: the first event expected below is an activation of a,
  // with no deactivation before it.
  auto a = workspace.launch({});
  auto b = workspace.launch({});
  std::vector<std::pair<WorkspaceNotification, pid_t>> seen;
  for (auto name : {WorkspaceNotification::didActivateApplication, WorkspaceNotification::didDeactivateApplication}) {
    workspace.addObserver(name, [&](const WorkspaceEvent& e) { seen.emplace_back(e.name, e.application->processIdentifier()); });
  }
  EXPECT_TRUE(a->activate());
  EXPECT_TRUE(a->isActive());
  workspace.refuseActivation(b->processIdentifier());
  // A refused activation returns false, leaves a in front and posts nothing, so it has no entry in
  // the expected list.
  EXPECT_FALSE(b->activate());
  EXPECT_EQ(workspace.frontmostApplication(), a);
  EXPECT_TRUE(b->hide());
  // Sets the front app directly and so passes over the refusal. The app that loses the front is
  // notified first, then the one that gains it.
  workspace.setFrontmost(b->processIdentifier());
  loop.drain();
  EXPECT_EQ(seen, (std::vector<std::pair<WorkspaceNotification, pid_t>>{
                      {WorkspaceNotification::didActivateApplication, a->processIdentifier()},
                      {WorkspaceNotification::didDeactivateApplication, a->processIdentifier()},
                      {WorkspaceNotification::didActivateApplication, b->processIdentifier()}}));
}

TEST_F(SimulatedWorkspaceTests, RecycleAndRevealAreRecordedAndCanFail) {
  std::optional<WorkspaceError> error;
  std::map<std::filesystem::path, std::filesystem::path> trashed;
  // The answer reaches the completion when the loop is drained. Success gives one entry for the
  // one file and no error.
  workspace.recycle({"/home/u/a.txt"}, [&](auto moved, auto e) { trashed = moved, error = e; });
  loop.drain();
  EXPECT_FALSE(error);
  EXPECT_EQ(trashed.size(), 1u);
  // Now the completion gets the error and an empty map, which replaces the entry from before. The
  // failed request is recorded all the same, making two.
  workspace.failRecycle(WorkspaceError{WorkspaceError::Code::notPermitted, "no"});
  workspace.recycle({"/home/u/b.txt"}, [&](auto moved, auto e) { trashed = moved, error = e; });
  loop.drain();
  ASSERT_TRUE(error);
  EXPECT_TRUE(trashed.empty());
  EXPECT_EQ(workspace.recycleRequests().size(), 2u);

  // Revealing answers through its return value, so no drain is needed.
  EXPECT_TRUE(workspace.activateFileViewerSelecting({"/home/u/a.txt"}));
  workspace.failReveal(true);
  EXPECT_FALSE(workspace.activateFileViewerSelecting({"/home/u/a.txt"}));
}

}  // namespace
}  // namespace platform
