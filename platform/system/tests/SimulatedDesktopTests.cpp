/*
 * Builds a small simulated desktop and checks that its window server, accessibility, displays and
 * system libraries answer as their callers expect. In the fixture, the server and the
 * accessibility tree work on one shared desktop, so a change made through one side, such as
 * raising a window, is read back through another. Calls that can fail answer with a nonzero code,
 * an empty result or an AXError, and the tests check those as closely as the successes. The last
 * two tests go through SystemPlatform instead, whose areas are shared by the process, and bracket
 * their work with startSimulated and stop.
 */
#include "platform/system/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDisplays.h"
#include "platform/system/SimulatedWindowServer.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/system/SystemLibraries.h"
#include "platform/system/SystemPlatform.h"

namespace platform {
namespace {

// A desktop of two displays: the first with three desktops, the second with one; two windows
// of app 41 and one of app 42.
class SimulatedDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty list of displays, so that the two added below are the whole arrangement
    // and the display counts in the tests hold.
    desktop.removeDisplays();
    SimulatedDisplay left;
    // The second rectangle begins 24 lower and is 776 high, so both end at 800. The right display
    // has no such strip: its two rectangles are equal.
    left.description = {1, "UUID-LEFT", Rect{0, 0, 1280, 800}, Rect{0, 24, 1280, 776}, true, 60};
    left.spaces = {{11, 0}, {12, 0}, {13, 4}};
    left.currentSpace = 11;
    SimulatedDisplay right;
    // Starts at x 1280, exactly where the left display ends, so a point belongs to one display or
    // the other.
    right.description = {2, "UUID-RIGHT", Rect{1280, 0, 1024, 768}, Rect{1280, 0, 1024, 768}, false, 60};
    right.spaces = {{21, 0}};
    right.currentSpace = 21;
    desktop.addDisplay(left);
    desktop.addDisplay(right);
    // The order of these calls matters: a window added later goes in front. Front to back the
    // desktop therefore reads viewer, hidden, editor, and hidden is on Space 12, which does not
    // show at first.
    editor = desktop.addWindow({.pid = 41, .bounds = {100, 100, 400, 300}, .title = "Notes", .spaces = {11}});
    hidden = desktop.addWindow({.pid = 41, .bounds = {0, 0, 200, 200}, .title = "Later", .spaces = {12}});
    viewer = desktop.addWindow({.pid = 42, .bounds = {150, 150, 300, 200}, .title = "", .spaces = {11}});
  }

  // Declared before the server and the accessibility, which are built from it: members are made in
  // this order and destroyed in reverse, so the desktop outlasts both.
  SimulatedDesktop desktop;
  SimulatedWindowServer server{desktop};
  SimulatedAccessibility accessibility{desktop};
  WindowID editor = 0, hidden = 0, viewer = 0;
};

// Reduces a window list to its numbers, keeping the order. A missing list makes value() throw,
// which fails the test, so it can't be mistaken for an empty one.
std::vector<WindowID> numbers(const std::optional<std::vector<WindowInfo>>& list) {
  std::vector<WindowID> ids;
  for (auto& info : list.value()) ids.push_back(info.number);
  return ids;
}

TEST_F(SimulatedDesktopTests, WindowListOptionsPickFromTheFrontToBackOrder) {
  EXPECT_EQ(numbers(server.windowList(WindowListOption::all, 0)), (std::vector{viewer, hidden, editor}));
  // The hidden window drops out because Space 12 does not show; the order of the others is
  // unchanged.
  EXPECT_EQ(numbers(server.windowList(WindowListOption::onScreenOnly, 0)), (std::vector{viewer, editor}));
  // Taken relative to viewer, the frontmost window: hidden is behind it as well but not on screen,
  // which leaves editor.
  EXPECT_EQ(numbers(server.windowList(WindowListOption::onScreenBelowWindow, viewer)), (std::vector{editor}));
  // The two options combine: viewer is above editor, and includingWindow adds editor itself at its
  // own place in the order.
  EXPECT_EQ(numbers(server.windowList(WindowListOption::onScreenAboveWindow | WindowListOption::includingWindow, editor)),
            (std::vector{viewer, editor}));
  auto list = server.windowList(WindowListOption::all, 0);
  EXPECT_FALSE(list->front().name) << "an untitled window has no name";
  EXPECT_EQ(list->back().name, "Notes");
}

TEST_F(SimulatedDesktopTests, SpacesFollowTheCurrentSpaceWhileWindowsStayOrderedInOnTheirOwn) {
  auto displays = server.copyManagedDisplaySpaces(server.mainConnectionID());
  ASSERT_EQ(displays->size(), 2u);
  EXPECT_EQ((*displays)[0].currentSpace, 11u);
  // The answer is the Space the window is on, 12, and not the current one, 11.
  EXPECT_EQ(server.copySpacesForWindows(1, 7, {hidden}), (std::vector<SpaceID>{12}));
  EXPECT_EQ(server.copySpacesForWindows(1, 7, {9999}), (std::vector<SpaceID>{})) << "unknown windows hold no Space";

  // A window on a Space that does not show is still ordered in there; minimizing takes it out.
  bool orderedIn = false;
  // The return value tells whether there is an answer, 0 for success, and the answer itself goes
  // to the last argument. That starts as false, so the true below must have been written by the
  // call.
  EXPECT_EQ(server.windowIsOrderedIn(1, hidden, orderedIn), 0);
  EXPECT_TRUE(orderedIn);
  EXPECT_NE(server.windowIsOrderedIn(1, 9999, orderedIn), 0) << "a window that has gone gives no answer";
  // Being ordered in and being on screen are separate questions: hidden is ordered in, yet it is
  // missing from this list.
  EXPECT_EQ(numbers(server.windowList(WindowListOption::onScreenOnly, 0)), (std::vector{viewer, editor}));

  EXPECT_FALSE(server.stepSpace(false)) << "the first Space has nothing on its left";
  // True steps to the right, from Space 11 to 12, where the hidden window is. Its ordered-in state
  // is the same before and after.
  EXPECT_TRUE(server.stepSpace(true));
  EXPECT_EQ(server.windowIsOrderedIn(1, hidden, orderedIn), 0);
  EXPECT_TRUE(orderedIn);
  EXPECT_TRUE(server.moveWindowToSpace(hidden, 13));
  // Minimizing is set directly on the desktop, and the server's next answer follows it without any
  // further call.
  desktop.updateWindow(hidden, [](SimulatedWindow& w) { w.minimized = true; });
  EXPECT_EQ(server.windowIsOrderedIn(1, hidden, orderedIn), 0);
  EXPECT_FALSE(orderedIn);
  // A move needs both a known Space and a known window; either one missing refuses it.
  EXPECT_FALSE(server.moveWindowToSpace(hidden, 999));
  EXPECT_FALSE(server.moveWindowToSpace(9999, 11));
}

// Kept outside the test because the callback is a plain function, which can't capture. It outlives
// a single test, so its user clears it first.
std::vector<std::uint32_t> delivered;
void record(std::uint32_t type, void*, std::size_t, void*) { delivered.push_back(type); }

TEST_F(SimulatedDesktopTests, RegisteredCallbacksHearTheirSpaceNotificationsUntilRemoved) {
  delivered.clear();
  // The same function is registered once for each of two types, which lets the test remove one
  // registration and see that the other stays.
  ASSERT_EQ(server.registerNotifyProc(record, SpaceNotification::spaceDidChange, nullptr), 0);
  ASSERT_EQ(server.registerNotifyProc(record, SpaceNotification::displayConfigurationChanged, nullptr), 0);
  // No run loop is drained in this test: the callback has to have run by the time showSpace
  // returns.
  server.showSpace(12);
  EXPECT_EQ(delivered, (std::vector<std::uint32_t>{SpaceNotification::spaceDidChange}));
  EXPECT_EQ(server.removeNotifyProc(record, SpaceNotification::spaceDidChange, nullptr), 0);
  // Changes the Space again with that registration gone, so nothing is recorded. Removing the
  // displays then adds the one remaining type, which gives two entries in all.
  server.showSpace(11);
  desktop.removeDisplays();
  EXPECT_EQ(delivered,
            (std::vector<std::uint32_t>{SpaceNotification::spaceDidChange, SpaceNotification::displayConfigurationChanged}));
}

TEST_F(SimulatedDesktopTests, CursorHidingCountsAndTheBackgroundPropertyCanBeRefused) {
  int connection = server.mainConnectionID();
  EXPECT_EQ(server.setConnectionProperty(connection, connection, "SetsCursorInBackground", true), 0);
  // Hiding is counted: two hides and one show leave a count of one, so the cursor stays hidden
  // until the second show.
  server.hideCursor(1);
  server.hideCursor(1);
  server.showCursor(1);
  EXPECT_FALSE(server.cursorIsVisible());
  server.showCursor(1);
  EXPECT_TRUE(server.cursorIsVisible());
  // The same property call that succeeded above now returns an error, which lets callers be tested
  // against a server that refuses it.
  desktop.refuseBackgroundCursorHiding(true);
  EXPECT_NE(server.setConnectionProperty(connection, connection, "SetsCursorInBackground", true), 0);
}

TEST_F(SimulatedDesktopTests, CapturesGiveTheWindowsPictureAndNoneForAGoneWindow) {
  auto images = server.captureWindowList(1, {editor}, 0xA00);
  ASSERT_TRUE(images);
  // The editor's bounds are 400 wide, so the picture has one pixel to a point.
  EXPECT_EQ(images->front().pixelWidth(), 400);
  // A missing window makes the whole capture fail, in place of a result holding no pictures.
  EXPECT_FALSE(server.captureWindowList(1, {9999}, 0xA00));
}

TEST_F(SimulatedDesktopTests, WindowElementsReadAndChangeTheDesktopsWindows) {
  auto app = accessibility.application(41);
  auto windows = accessibility.copyAttributeValue(app, AXName::windows)->elements();
  // Both windows of app 41 are listed, the one on the hidden Space included. They come front to
  // back, so the last is editor, which was added first.
  ASSERT_EQ(windows->size(), 2u);
  AppElement notes = windows->back();
  EXPECT_EQ(accessibility.windowID(notes), editor);
  EXPECT_EQ(*accessibility.copyAttributeValue(notes, AXName::position), AXValue(Point{100, 100}));

  EXPECT_EQ(accessibility.setAttributeValue(notes, AXName::position, Point{10, 20}), AXError::success);
  EXPECT_EQ(accessibility.setAttributeValue(notes, AXName::size, Size{500, 400}), AXError::success);
  // A value of the wrong type is refused before it changes anything: the bounds checked next still
  // have the size set one line above.
  EXPECT_EQ(accessibility.setAttributeValue(notes, AXName::size, "wide"), AXError::illegalArgument);
  EXPECT_EQ(desktop.window(editor)->bounds, (Rect{10, 20, 500, 400}));
  // Raising moves editor from the back of the whole desktop's order to its front, past the other
  // app's window as well.
  EXPECT_EQ(accessibility.performAction(notes, AXName::raise), AXError::success);
  EXPECT_EQ(desktop.windows().front().id, editor);
  EXPECT_EQ(accessibility.setAttributeValue(app, AXName::frontmost, true), AXError::success);
  EXPECT_EQ(desktop.frontmostProcess(), 41);

  // The element held by the test stays behind as a handle to a window that has gone. Reads and
  // actions on it report invalidElement.
  desktop.removeWindow(editor);
  EXPECT_EQ(accessibility.copyAttributeValue(notes, AXName::title).error(), AXError::invalidElement);
  EXPECT_EQ(accessibility.performAction(notes, AXName::raise), AXError::invalidElement);
}

TEST_F(SimulatedDesktopTests, MultipleAttributeReadsPutErrorsInTheirSlots) {
  // Built without a parent element. One attribute has a value and another a fixed error, so a
  // single read can meet both.
  auto item = desktop.addElement(41, std::nullopt,
                                 {.attributes = {{"AXTitle", "Open…"}},
                                  .attributeErrors = {{"AXMenuItemCmdChar", AXError::cannotComplete}}});
  // With false as the last argument the read goes on past errors, and the slots keep the order of
  // the names asked for. The third name was never set on the element, so its slot holds
  // attributeUnsupported.
  auto values = accessibility.copyAttributeValues(item, {"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdGlyph"}, false);
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[0], AXValue("Open…"));
  EXPECT_EQ((*values)[1], AXValue(AXValue::ErrorValue{AXError::cannotComplete}));
  EXPECT_EQ((*values)[2], AXValue(AXValue::ErrorValue{AXError::attributeUnsupported}));
  // With true the first error ends the read and becomes the result of the whole call, so the title
  // that was read is not returned.
  EXPECT_EQ(accessibility.copyAttributeValues(item, {"AXTitle", "AXMenuItemCmdChar"}, true).error(),
            AXError::cannotComplete);
}

TEST_F(SimulatedDesktopTests, RefusedTrustAndUnresponsiveAppsAnswerTheirErrors) {
  auto app = accessibility.application(42);
  desktop.setUnresponsive(42, true);
  EXPECT_EQ(accessibility.copyAttributeValue(app, AXName::windows).error(), AXError::cannotComplete);
  // A request that the app fails to answer is still counted. Making the application element
  // beforehand is not a request.
  EXPECT_EQ(desktop.requestCount(42), 1);
  desktop.setTrusted(false);
  // Asking with true counts as a prompt to the user, though the answer is still no.
  EXPECT_FALSE(accessibility.isProcessTrusted(true));
  EXPECT_EQ(desktop.trustPrompts(), 1);
  // App 41 does respond, so this error comes from the missing trust alone.
  EXPECT_EQ(accessibility.copyAttributeValue(accessibility.application(41), AXName::windows).error(), AXError::apiDisabled);
}

TEST_F(SimulatedDesktopTests, TheFocusedElementAndItsParameterizedAttributesAnswerAsBuilt) {
  SimulatedElementContent field;
  field.attributes = {{"AXSelectedText", ""}, {"AXSelectedTextMarkerRange", 7}, {"AXURL", *URL::parse("file:///tmp/a%20b.txt")}};
  // The marker range is an opaque value to callers: they read it from one attribute and hand it
  // back here as the parameter. This handler knows the value 7 and refuses others.
  field.parameterized["AXStringForTextMarkerRange"] = [](const AXValue& range) -> std::expected<AXValue, AXError> {
    if (range != AXValue(7)) return std::unexpected(AXError::illegalArgument);
    return AXValue("word");
  };
  auto element = desktop.addElement(41, std::nullopt, field);
  // Adding an element does not focus it. Until a focus is set the attribute exists but has no
  // value, which is a different error from an unsupported one.
  EXPECT_EQ(accessibility.copyAttributeValue(accessibility.application(41), AXName::focusedElement).error(), AXError::noValue);
  desktop.setFocusedElement(41, element);
  // The system-wide element finds the focus through the frontmost app, so the process has to be in
  // front as well as have a focused element.
  desktop.setFrontmostProcess(41);
  EXPECT_EQ(*accessibility.copyAttributeValue(accessibility.application(41), AXName::focusedElement), AXValue(element));
  EXPECT_EQ(*accessibility.copyAttributeValue(accessibility.systemWide(), AXName::focusedElement), AXValue(element));
  auto range = accessibility.copyAttributeValue(element, AXName::selectedTextMarkerRange);
  EXPECT_EQ(*accessibility.copyParameterizedAttributeValue(element, AXName::stringForTextMarkerRange, *range), AXValue("word"));
  // No handler was given under this name, so the call fails before the parameter matters.
  EXPECT_EQ(accessibility.copyParameterizedAttributeValue(element, "AXBoundsForRange", *range).error(),
            AXError::parameterizedAttributeUnsupported);
  EXPECT_EQ(accessibility.copyAttributeValue(element, AXName::url)->get<URL>()->filePath(), "/tmp/a b.txt");
  // An app that does not respond fails even the call that its handler answered a moment ago.
  desktop.setUnresponsive(41, true);
  EXPECT_EQ(accessibility.copyParameterizedAttributeValue(element, AXName::stringForTextMarkerRange, *range).error(),
            AXError::cannotComplete);
}

TEST_F(SimulatedDesktopTests, ElementAtAPointIsTheDeepestBuiltElementOfTheFrontWindow) {
  auto viewerWindow = accessibility.copyAttributeValue(accessibility.application(42), AXName::windows)->elements()->front();
  // The viewer window covers x 150 to 450 and y 150 to 350. The toolbar takes its top 40 points,
  // and the button lies inside the toolbar at x 160 to 180, y 155 to 175.
  auto toolbar = desktop.addElement(42, viewerWindow, {.attributes = {{"AXPosition", Point{150, 150}}, {"AXSize", Size{300, 40}}}});
  auto button = desktop.addElement(42, toolbar, {.attributes = {{"AXPosition", Point{160, 155}}, {"AXSize", Size{20, 20}}}});
  auto system = accessibility.systemWide();
  // This point is inside the window, the toolbar and the button, and the innermost wins. The next
  // one, at y 300, is below the toolbar, so the window itself answers.
  EXPECT_EQ(*accessibility.elementAtPosition(system, 165, 160), button);
  EXPECT_EQ(*accessibility.elementAtPosition(system, 300, 300), viewerWindow);
  EXPECT_EQ(accessibility.windowID(*accessibility.elementAtPosition(system, 120, 120)), editor)
      << "outside the front window the one behind answers";
  EXPECT_EQ(accessibility.elementAtPosition(system, 1200, 700).error(), AXError::noValue) << "the bare desktop";
  EXPECT_EQ(*accessibility.copyAttributeValue(button, AXName::parent), AXValue(toolbar));
}

TEST_F(SimulatedDesktopTests, GammaTablesAreWrittenReadBackAndRestoredWhenTheAreaEnds) {
  // Declared outside the block so that the table read at the start can be compared after the area
  // has ended.
  GammaChannels original;
  {
    SimulatedDisplays displays(desktop);
    EXPECT_EQ(displays.activeDisplays(), (std::vector<DisplayID>{1, 2}));
    EXPECT_EQ(displays.mainDisplay(), 1u);
    // X 1300 is past the left display's edge at 1280, so the point is on the second display.
    EXPECT_EQ(displays.displaysContaining({1300, 10}, 4), (std::vector<DisplayID>{2}));
    ASSERT_EQ(displays.transferTable(1, original), 0);
    EXPECT_EQ(original.size(), 256u);
    // Three entries a channel, far fewer than the display's 256. Halving blue makes its last entry
    // 0.5 while red still ends at 1, and both ends must survive the spreading.
    GammaChannels dim = GammaChannels::identity(3);
    for (auto& v : dim.blue) v *= 0.5f;
    ASSERT_EQ(displays.setTransferTable(1, dim), 0);
    GammaChannels now;
    ASSERT_EQ(displays.transferTable(1, now), 0);
    EXPECT_EQ(now.size(), 256u) << "a short table is spread over the display's capacity";
    EXPECT_FLOAT_EQ(now.blue.back(), 0.5f);
    EXPECT_FLOAT_EQ(now.red.back(), 1.0f);
    // A failing display refuses writing and reading alike. Display 9 does not exist and gives an
    // error too.
    desktop.updateDisplay(2, [](SimulatedDisplay& d) { d.gammaFails = true; });
    EXPECT_NE(displays.setTransferTable(2, dim), 0);
    EXPECT_NE(displays.transferTable(2, now), 0);
    EXPECT_NE(displays.setTransferTable(9, dim), 0);
  }
  // A new area over the same desktop reads what the first one left behind, so equality shows that
  // ending the first area put the table back.
  SimulatedDisplays again(desktop);
  GammaChannels after;
  ASSERT_EQ(again.transferTable(1, after), 0);
  EXPECT_EQ(after, original);
}

TEST_F(SimulatedDesktopTests, ReconfigurationObserversRunOnTheMainQueue) {
  RunLoop loop;
  // Has to be set before the displays change, as the observer's call is queued here and waits for
  // drain. It is cleared at the end because the loop is local to this test.
  setMainQueue(&loop);
  SimulatedDisplays displays(desktop);
  int calls = 0;
  displays.addReconfigurationObserver([&] { ++calls; });
  desktop.removeDisplays();
  EXPECT_EQ(calls, 0);
  loop.drain();
  EXPECT_EQ(calls, 1);
  setMainQueue(nullptr);
}

TEST(SystemLibrariesTests, CallsResolveUnderBothPrefixesAndCanBeTakenAway) {
  SystemLibraries libraries;
  auto skyLight = libraries.open(SystemLibraries::windowServerPath);
  ASSERT_TRUE(skyLight);
  EXPECT_TRUE(libraries.exports(skyLight, "SLSCopyManagedDisplaySpaces"));
  EXPECT_TRUE(libraries.exports(skyLight, "CGSCopyManagedDisplaySpaces"));
  // Takes away one name only: the same call under the other prefix still resolves, which is how a
  // caller's fallback can be tried.
  libraries.removeSymbol(SystemLibraries::windowServerPath, "SLSHWCaptureWindowList");
  EXPECT_FALSE(libraries.exports(skyLight, "SLSHWCaptureWindowList"));
  EXPECT_TRUE(libraries.exports(skyLight, "CGSHWCaptureWindowList"));
  libraries.removeLibrary(SystemLibraries::accessibilityPath);
  EXPECT_FALSE(libraries.open(SystemLibraries::accessibilityPath));
  // A library that did not open exports nothing, so the result of open can be passed on without a
  // check.
  EXPECT_FALSE(libraries.exports(std::nullopt, "_AXUIElementGetWindow"));
}

TEST(SimulatedDesktopDefaultsTests, TheSimulatedAreasShareTheProcessDesktop) {
  SystemPlatform::startSimulated();
  auto& desktop = SystemPlatform::get<SimulatedDesktop>();
  WindowID id = desktop.addWindow({.pid = 7, .bounds = {0, 0, 10, 10}, .title = "Shared"});
  auto list = SystemPlatform::get<WindowServer>().windowList(WindowListOption::all, 0);
  // A count of one shows that the process desktop starts without windows and that the server made
  // on first use reads this same desktop.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().number, id);
  auto& accessibility = SystemPlatform::get<AppAccessibility>();
  auto windows = accessibility.copyAttributeValue(accessibility.application(7), AXName::windows)->elements();
  EXPECT_EQ(windows->size(), 1u);
  SystemPlatform::stop();
}

TEST(SimulatedDesktopDefaultsTests, TheSimulatedWorkspaceAndDesktopAgreeOnTheFrontApp) {
  SystemPlatform::startSimulated();
  auto& desktop = SystemPlatform::get<SimulatedDesktop>();
  // The cast reaches launch, which the simulated class offers; on a reference it throws if the
  // area is of another kind.
  auto& workspace = dynamic_cast<SimulatedWorkspace&>(SystemPlatform::get<Workspace>());
  // The process numbers are what ties the two together: the windows below carry the same 7 and 8.
  auto editor = workspace.launch({.processIdentifier = 7});
  auto viewer = workspace.launch({.processIdentifier = 8});
  desktop.addWindow({.pid = 7, .bounds = {0, 0, 100, 100}, .title = "Editor"});
  desktop.addWindow({.pid = 8, .bounds = {0, 0, 100, 100}, .title = "Viewer"});

  // The viewer's window was added last and is in front, so this has to reorder the windows to
  // pass.
  ASSERT_TRUE(editor->activate());
  EXPECT_EQ(desktop.windows().front().pid, 7) << "activating through the workspace brings its windows forward";
  auto& accessibility = SystemPlatform::get<AppAccessibility>();
  // The opposite direction: the change enters through accessibility and must show both in the
  // workspace and in the window list.
  ASSERT_EQ(accessibility.setAttributeValue(accessibility.application(8), AXName::frontmost, true), AXError::success);
  EXPECT_EQ(workspace.frontmostApplication(), viewer) << "and an app brought forward by its accessibility is in front";
  EXPECT_EQ(SystemPlatform::get<WindowServer>().windowList(WindowListOption::onScreenOnly, 0)->front().ownerPID, 8);
  SystemPlatform::stop();
}

}  // namespace
}  // namespace platform
