/*
 * Builds small accessibility trees on a simulated desktop and reads them back through the menu and
 * selection adapters with the core's readers. A test adds its elements first, then hands one to
 * the desktop as the app's menu bar or focused element, which is where the reader starts. Readings
 * and presses run inside sync on the queue that the reader itself supplies, and the checks follow
 * once the block has filled the local result. Two of the tests end by making the app unresponsive,
 * to see how a reading reports that it was cut short.
 */
#include <gtest/gtest.h>

#include "Kivo/services/MenuAccessibilityAdapter.h"
#include "Kivo/services/SelectionAccessibilityAdapter.h"
#include "core/sources/MenuReader.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"

namespace kivo {
namespace {

using platform::AppElement;
using platform::AXValue;
using platform::SimulatedElementContent;

constexpr pid_t editorPid = 4242;

// Another app's accessibility tree on the simulated desktop, read through the adapters by the
// core's own readers, as Kivo reads a real app's through AT-SPI.
struct AccessibilityAdapterTest : ::testing::Test {
  // Declared before the accessibility object, which is built from it: members are constructed in
  // this order and destroyed in reverse.
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};

  void SetUp() override {
    desktop.setTrusted(true);
    desktop.setApplicationTitle(editorPid, "Editor");
  }

  // Adds an element to the editor's tree and returns its handle; without a parent it becomes a
  // root. AXPress succeeds on whatever is made here, menus and rows included, so a successful
  // press alone does not show that the right element was hit. The tests look at the action count
  // of the element they meant.
  AppElement element(std::optional<AppElement> parent, std::map<std::string, AXValue, std::less<>> attributes) {
    SimulatedElementContent content;
    content.attributes = std::move(attributes);
    content.actions["AXPress"] = platform::AXError::success;
    return desktop.addElement(editorPid, std::move(parent), std::move(content));
  }
};

TEST_F(AccessibilityAdapterTest, TheMenuReaderReadsAndPressesAnotherAppsMenus) {
  AppElement bar = element(std::nullopt, {{"AXRole", "AXMenuBar"}});
  element(bar, {{"AXRole", "AXMenuBarItem"}, {"AXTitle", "Editor"}});  // the app's own menu, left unread
  AppElement file = element(bar, {{"AXRole", "AXMenuBarItem"}, {"AXTitle", "File"}});
  AppElement menu = element(file, {{"AXRole", "AXMenu"}});
  element(menu, {{"AXRole", "AXMenuItem"}, {"AXTitle", "Open…"}, {"AXMenuItemCmdChar", "O"},
                 {"AXMenuItemCmdModifiers", 0}});
  AppElement save = element(menu, {{"AXRole", "AXMenuItem"}, {"AXTitle", "Save As…"}, {"AXMenuItemCmdChar", "S"},
                                   {"AXMenuItemCmdModifiers", 1}});
  desktop.setMenuBar(editorPid, bar);

  MenuAccessibilityAdapter adapter(accessibility);
  MenuReader::Reading reading;
  MenuReader::menusQueue().sync([&] { reading = MenuReader::read(adapter, editorPid, {}); });
  EXPECT_TRUE(reading.complete);
  // The app's own menu keeps its place in the bar although its content is left unread, so File is
  // at index 1.
  ASSERT_EQ(reading.bar.size(), 2u);
  const auto& fileItem = reading.bar[1];
  EXPECT_EQ(fileItem.title, "File");
  ASSERT_TRUE(fileItem.submenu);
  // The AXMenu element between File and its items does not become a level of its own: the submenu
  // holds the two items directly.
  ASSERT_EQ(fileItem.submenu->size(), 2u);
  EXPECT_EQ((*fileItem.submenu)[1].title, "Save As…");
  // The key S with modifiers 1 reads as Shift+Super+S. The 1 adds Shift, while Super is there
  // without being asked for.
  EXPECT_EQ((*fileItem.submenu)[1].shortcut.text(), "Shift+Super+S");

  // Each step of the path pairs a title with its zero-based place among its siblings: File is 1 in
  // the bar, and Save As… is 1 in the menu, after Open… at 0.
  MenuCommand command{editorPid, "editor.desktop", {{"File", 1}, {"Save As…", 1}}, "Shift+Super+S"};
  MenuReader::Press pressed;
  MenuReader::pressQueue().sync([&] { pressed = MenuReader::press(adapter, command); });
  EXPECT_EQ(pressed, MenuReader::Press{MenuReader::Press::Kind::pressed});
  EXPECT_EQ(desktop.actionCount(save, "AXPress"), 1);

  // An app that does not answer in time cuts the reading short with the platform's code.
  desktop.setUnresponsive(editorPid, true);
  MenuReader::Reading stopped;
  MenuReader::menusQueue().sync([&] { stopped = MenuReader::read(adapter, editorPid, {}); });
  EXPECT_FALSE(stopped.complete);
  EXPECT_TRUE(stopped.errors.contains(MenuAccessibility::cannotComplete));
}

TEST_F(AccessibilityAdapterTest, ABarWithoutTheSystemMenuIsShownWithAnEmptyOneFirst) {
  AppElement bar = element(std::nullopt, {{"AXRole", "AXMenuBar"}});
  AppElement file = element(bar, {{"AXRole", "AXMenuBarItem"}, {"AXTitle", "File"}});
  AppElement menu = element(file, {{"AXRole", "AXMenu"}});
  AppElement quit = element(menu, {{"AXRole", "AXMenuItem"}, {"AXTitle", "Quit"}});
  desktop.setMenuBar(editorPid, bar);

  // With true as its second argument the adapter puts an untitled item in front, so the tree's
  // single bar item is read as two.
  MenuAccessibilityAdapter adapter(accessibility, true);
  MenuReader::Reading reading;
  MenuReader::menusQueue().sync([&] { reading = MenuReader::read(adapter, editorPid, {}); });
  ASSERT_EQ(reading.bar.size(), 2u);
  EXPECT_EQ(reading.bar[0].title, "");
  EXPECT_EQ(reading.bar[1].title, "File");
  ASSERT_TRUE(reading.bar[1].submenu);
  ASSERT_EQ(reading.bar[1].submenu->size(), 1u);
  EXPECT_TRUE(reading.complete);

  MenuReader::Press pressed;
  // The path counts the added item: File is 1 here although it is the bar's first real child. The
  // press has to translate that back to reach Quit, at 0 in its menu. Quit has no shortcut, hence
  // the nullopt.
  MenuCommand command{editorPid, "editor.desktop", {{"File", 1}, {"Quit", 0}}, std::nullopt};
  MenuReader::pressQueue().sync([&] { pressed = MenuReader::press(adapter, command); });
  EXPECT_EQ(pressed, MenuReader::Press{MenuReader::Press::Kind::pressed});
  EXPECT_EQ(desktop.actionCount(quit, "AXPress"), 1);
}

TEST_F(AccessibilityAdapterTest, TheSelectionReaderGetsSelectedTextAndFilesThroughTheAdapter) {
  AppElement field = element(std::nullopt, {{"AXRole", "AXTextArea"}, {"AXSelectedText", "chosen words"}});
  desktop.setFocusedElement(editorPid, field);
  SelectionAccessibilityAdapter adapter(accessibility);
  SelectionReader::Reading reading;
  SelectionReader::queue().sync([&] { reading = SelectionReader::read(adapter, editorPid, false); });
  EXPECT_EQ(reading.text, "chosen words");

  // A text-marker range handed out by the app comes back to it unchanged.
  SimulatedElementContent marked;
  marked.attributes = {{"AXRole", "AXWebArea"}, {"AXSelectedTextMarkerRange", AXValue(std::int64_t{77})}};
  // Answers only for the very value the element handed out. If the adapter altered the range on
  // the way, the app would refuse it and the text checked below would not arrive.
  marked.parameterized["AXStringForTextMarkerRange"] = [](const AXValue& range) -> std::expected<AXValue, platform::AXError> {
    if (range == AXValue(std::int64_t{77})) return AXValue("from the range");
    return std::unexpected(platform::AXError::illegalArgument);
  };
  desktop.setFocusedElement(editorPid, desktop.addElement(editorPid, std::nullopt, std::move(marked)));
  SelectionReader::queue().sync([&] { reading = SelectionReader::read(adapter, editorPid, false); });
  EXPECT_EQ(reading.text, "from the range");

  // Selected files: a list of rows whose URLs are files.
  AppElement list = element(std::nullopt, {{"AXRole", "AXList"}});
  // The row is made first because its handle goes into the selection below. The focused list is a
  // separate element without children, so it leads to the row only through AXSelectedRows.
  AppElement row = element(list, {{"AXRole", "AXRow"}, {"AXURL", platform::URL::fileURL("/home/user/notes.txt")}});
  SimulatedElementContent selecting;
  selecting.attributes = {{"AXRole", "AXList"}, {"AXSelectedRows", AXValue(std::vector<AXValue>{AXValue(row)})}};
  desktop.setFocusedElement(editorPid, desktop.addElement(editorPid, std::nullopt, std::move(selecting)));
  // The last argument is true where paths are expected and false for the text readings above. The
  // row's file URL comes back as a plain path.
  SelectionReader::queue().sync([&] { reading = SelectionReader::read(adapter, editorPid, true); });
  EXPECT_EQ(reading.paths, std::vector<std::string>{"/home/user/notes.txt"});

  desktop.setUnresponsive(editorPid, true);
  SelectionReader::queue().sync([&] { reading = SelectionReader::read(adapter, editorPid, true); });
  EXPECT_EQ(reading.stopped, SelectionReader::cannotComplete);
}

}  // namespace
}  // namespace kivo
