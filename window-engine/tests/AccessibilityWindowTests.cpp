/*
 * Checks window lookup, coordinate conversion, the lookup of window server calls and cursor
 * logging against a simulated desktop. The tests share the EngineSimulation fixture; several add
 * windows for process 4242, then change the desktop or remove library symbols and look at what the
 * engine answers. A recurring point is the difference between none, for what cannot be read, and
 * an empty list, for nothing there.
 */
#include "window-engine/AccessibilityWindow.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/system/SystemLibraries.h"
#include "support/EngineSimulation.h"
#include "window-engine/Log.h"
#include "window-engine/SpaceLayout.h"
#include "window-engine/WindowSpaces.h"
#include "window-engine/WindowCapture.h"
#include "window-engine/WindowServerCalls.h"

namespace vrel::testing {
namespace {

using Accessibility = EngineSimulation;
using platform::AppElement;
using platform::SimulatedElementContent;

TEST_F(Accessibility, AnElementFindsItsWindowThroughItsParentsButNotTooDeep) {
  addWindow({100, 100, 400, 300});
  auto windows = AccessibilityWindow::windows(4242);
  ASSERT_TRUE(windows && windows->size() == 1);
  AppElement window = windows->front();
  SimulatedElementContent toolbar;
  toolbar.attributes = {{"AXRole", "AXToolbar"}};
  AppElement bar = desktop->addElement(4242, window, toolbar);
  SimulatedElementContent button;
  button.attributes = {{"AXRole", "AXButton"}};
  AppElement press = desktop->addElement(4242, bar, button);
  EXPECT_EQ(AccessibilityWindow::containingWindow(press), window);

  AppElement deep = window;
  // Each new element becomes the parent of the next, so the last one has 26 steps to its window.
  // The button above needed two, and the test does not pin down where between them the limit lies.
  for (int level = 0; level < 26; ++level) deep = desktop->addElement(4242, deep, button);
  EXPECT_EQ(AccessibilityWindow::containingWindow(deep), std::nullopt) << "26 levels below its window";

  EXPECT_TRUE(AccessibilityWindow::at({150, 150}));
  EXPECT_FALSE(AccessibilityWindow::at({900, 700})) << "the desktop";
}

TEST_F(Accessibility, FactsAndWindowsById) {
  auto id = addWindow({100, 100, 400, 300});
  desktop->updateWindow(id, [](platform::SimulatedWindow& w) { w.minimized = true; });
  auto facts = AccessibilityWindow::allFacts(4242);
  ASSERT_TRUE(facts);
  EXPECT_EQ(*facts, (std::vector<AccessibilityWindow::Facts>{{id, "AXStandardWindow", "Dokument", true}}));
  // An empty list, not none: the process could be asked and has no windows.
  EXPECT_EQ(AccessibilityWindow::allFacts(5151), std::vector<AccessibilityWindow::Facts>{}) << "no windows";
  auto window = AccessibilityWindow::window(id, 4242);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isMinimized());
  EXPECT_EQ(window->unminimize(), 0);
  EXPECT_FALSE(window->isMinimized());

  desktop->setUnresponsive(4242, true);
  EXPECT_EQ(AccessibilityWindow::allFacts(4242), std::nullopt) << "windows that cannot be read";
  EXPECT_EQ(window->frame(), std::nullopt);
  desktop->setUnresponsive(4242, false);

  // Without the private id call there are no facts and no windows by id.
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(platform::SystemLibraries::accessibilityPath,
                                                                         "_AXUIElementGetWindow");
  EXPECT_EQ(AccessibilityWindow::allFacts(4242), std::nullopt);
  // The same id and process found the window above, so the removed symbol accounts for the none.
  EXPECT_EQ(AccessibilityWindow::window(id, 4242), std::nullopt);
}

TEST_F(Accessibility, CoordinatesConvertBothWays) {
  Rect r{10, 20, 300, 200};
  // The y axis flips within a height of 800: 800 - 20 - 200 = 580. The way back gives 800 - 580 -
  // 200 = 20, while x and the size stay as they are.
  EXPECT_EQ(CoordinateSpace::appKitRect(r, 800), Rect(10, 580, 300, 200));
  EXPECT_EQ(CoordinateSpace::topLeftRect(CoordinateSpace::appKitRect(r, 800), 800), r);
}

TEST_F(Accessibility, CallsResolveUnderEitherPrefixAndMissingOnesSwitchOnlyTheirFeatureOff) {
  auto& libraries = platform::SystemPlatform::get<platform::SystemLibraries>();
  const auto path = platform::SystemLibraries::windowServerPath;
  libraries.removeSymbol(path, "SLSCopyManagedDisplaySpaces");
  EXPECT_TRUE(WindowServerCalls::has(WindowServerCall::copyManagedDisplaySpaces)) << "the older name serves";
  libraries.removeSymbol(path, "CGSCopyManagedDisplaySpaces");
  EXPECT_FALSE(WindowServerCalls::has(WindowServerCall::copyManagedDisplaySpaces));
  // The missing call shows up as an empty layout, while the capture check and the Spaces of a
  // window below still work, since they look up other names.
  EXPECT_TRUE(SpaceLayout::displays().empty());
  EXPECT_TRUE(WindowCapture::isAvailable());
  EXPECT_EQ(WindowSpaces::spacesOfWindow(addWindow({0, 0, 10, 10})), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(WindowCapture::capture(424242), std::nullopt) << "a window that has gone";
}

TEST_F(Accessibility, RefusedCursorHidingOnlyLogs) {
  auto sink = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(sink);
  Log::overrideForTesting(true);
  desktop->refuseBackgroundCursorHiding(true);
  EXPECT_FALSE(Cursor::canHide());
  Cursor::hide();
  Cursor::show();
  EXPECT_EQ(desktop->cursorHideCount(), 0);
  auto messages = sink->messages("vrel");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "markoer: hide sprunget over, baggrundsskjulning ikke tilladt");
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message open.
  EXPECT_EQ(messages[0].rfind("markoer: forbindelse ", 0), 0u);

  // The missing frame selects the wording for an unknown one, and the old frame's numbers are
  // written with one decimal.
  Log::grabFrameChanged(std::nullopt, 12, {1, 2, 3, 4});
  EXPECT_EQ(sink->messages("vrel").back(), "greb: rammen er ukendt efter 12 µs og var (1.0, 2.0, 3.0, 4.0), grebet tages forfra");
  Log::overrideForTesting(false);
  bool built = false;
  Log::write([&] {
    built = true;
    return std::string("x");
  });
  EXPECT_FALSE(built) << "with logging off no message is built";
  // The override and the sink outlive the test body, so both are put back for the tests that
  // follow.
  Log::overrideForTesting(std::nullopt);
  platform::setLogSink(nullptr);
}

}  // namespace
}  // namespace vrel::testing
