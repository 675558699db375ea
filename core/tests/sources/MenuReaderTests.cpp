/*
 * Runs the menu reader and the menu presser against a menu tree held in memory. FakeApp answers
 * attribute requests from FakeNode objects and counts them, and a press is counted on the node it
 * lands on. The tests build a tree with editorApp, change single nodes to bring in errors, hangs
 * or duplicate titles, and go through readOnQueue or pressOnQueue, which run the call
 * synchronously on the queue the reader provides for it. They then compare the returned reading or
 * press result with the tree and its counters.
 */
#include "core/sources/MenuReader.h"

#include <gtest/gtest.h>

namespace {

using kivo::MenuAccessibility;
using kivo::MenuCommand;
using kivo::MenuStep;
namespace MenuReader = kivo::MenuReader;
using Press = MenuReader::Press;

// Another app's menus as its accessibility shows them: items whose one child is their menu.
struct FakeNode final : MenuAccessibility::Node {
  std::optional<std::string> title;
  // Wins over title when both are set, in the single request as well as in the batch.
  std::optional<std::int32_t> titleError;
  std::optional<std::string> character;
  std::int64_t modifiers = 0;
  std::vector<std::shared_ptr<FakeNode>> children;
  // Makes attribute requests to this node answer cannotComplete; a press on it would still
  // succeed.
  bool hangs = false;
  // Mutable because performAction reaches the node through a const reference.
  mutable int presses = 0;
};
using NodePtr = std::shared_ptr<FakeNode>;

// The submenu's entries sit one level down, in an untitled menu node, so tests reach them through
// children[0]->children. With an empty submenu the item gets no child at all, which makes it a
// plain command.
NodePtr item(std::string title, std::vector<NodePtr> submenu = {}) {
  auto node = std::make_shared<FakeNode>();
  node->title = std::move(title);
  if (!submenu.empty()) {
    auto menu = std::make_shared<FakeNode>();
    menu->children = std::move(submenu);
    node->children.push_back(menu);
  }
  return node;
}

class FakeApp final : public MenuAccessibility {
 public:
  NodePtr bar = std::make_shared<FakeNode>();
  bool hasBar = true;
  // Goes up by one per attribute call, however many names a batch asks for, so it can be compared
  // with the calls a reading reports. Presses and timeouts are not counted.
  std::int64_t requests = 0;

  Element application(std::int32_t) override { return app_; }
  // The exact comparison holds because 0.25 has an exact binary representation.
  void setMessagingTimeout(const Element&, float seconds) override { EXPECT_EQ(seconds, 0.25f); }
  std::pair<std::int32_t, Value> copyAttribute(const Element& element, std::string_view name) override {
    ++requests;
    // Elements are compared by pointer. The application element answers with the menu bar whatever
    // attribute name is asked for.
    if (element == app_) {
      if (!hasBar) return {-25211, {}};
      return {bar->hangs ? cannotComplete : success, Value{Element(bar)}};
    }
    const auto& node = static_cast<const FakeNode&>(*element);
    if (node.hangs) return {cannotComplete, {}};
    if (name == "AXTitle") {
      if (node.titleError) return {*node.titleError, {}};
      return node.title ? std::pair{success, Value{*node.title}} : std::pair{noValue, Value{}};
    }
    if (name == "AXChildren") return {success, list(node)};
    return {attributeUnsupported, {}};
  }
  std::pair<std::int32_t, std::vector<Value>> copyAttributes(const Element& element,
                                                             std::span<const std::string_view> names) override {
    ++requests;
    const auto& node = static_cast<const FakeNode&>(*element);
    if (node.hangs) return {cannotComplete, {}};
    std::vector<Value> values;
    for (auto name : names) {
      if (name == "AXTitle") {
        // A batch succeeds as a whole and carries a failed attribute as an ErrorValue in its own
        // slot, so the values stay lined up with the names.
        values.push_back(node.titleError ? Value{ErrorValue{*node.titleError}}
                                         : (node.title ? Value{*node.title} : Value{ErrorValue{noValue}}));
      } else if (name == "AXMenuItemCmdChar") {
        values.push_back(node.character ? Value{*node.character} : Value{ErrorValue{noValue}});
      } else if (name == "AXMenuItemCmdModifiers") {
        values.push_back(Value{node.modifiers});
      } else if (name == "AXMenuItemCmdGlyph") {
        values.push_back(Value{ErrorValue{attributeUnsupported}});
      } else {
        values.push_back(list(node));
      }
    }
    return {success, values};
  }
  std::int32_t performAction(const Element& element, std::string_view action) override {
    EXPECT_EQ(action, "AXPress");
    ++static_cast<const FakeNode&>(*element).presses;
    return success;
  }

 private:
  // Hands out the same shared nodes the test holds, so a press through the reader shows up in the
  // test's own presses counter.
  static Value list(const FakeNode& node) {
    std::vector<Value> kids;
    for (const auto& child : node.children) kids.push_back(Value{Element(child)});
    return Value{kids};
  }
  Element app_ = std::make_shared<FakeNode>();
};

MenuReader::Reading readOnQueue(FakeApp& app, const MenuReader::Uptime& uptime = MenuReader::systemUptime) {
  MenuReader::Reading reading;
  // Capturing by reference works because sync returns only after the block has run.
  MenuReader::menusQueue().sync([&] { reading = MenuReader::read(app, 42, {"Services", "Tjenester"}, uptime); });
  return reading;
}

Press pressOnQueue(FakeApp& app, std::vector<MenuStep> steps) {
  Press result;
  MenuCommand command{42, "org.example.App", std::move(steps), std::nullopt};
  MenuReader::pressQueue().sync([&] { result = MenuReader::press(app, command); });
  return result;
}

std::vector<NodePtr> numbered(int count) {
  std::vector<NodePtr> items;
  for (int i = 0; i < count; ++i) items.push_back(item("Item " + std::to_string(i)));
  return items;
}

FakeApp editorApp() {
  FakeApp app;
  auto save = item("Save");
  save->character = "S";
  save->modifiers = 0;
  // The positions matter to the tests: 0 is the system's menu, 1 the app's own, 2 File. The last
  // two menus stand on either side of the size limit, 75 entries being read and 76 not.
  app.bar->children = {item("System", {item("About This Computer")}),
                       item("Editor", {item("About Editor"), item("Services", {item("Make Note")})}),
                       item("File", {item("New"), save, item("Services", {item("Shown")}), item("")}),
                       item("Seventy-five", numbered(75)), item("Seventy-six", numbered(76))};
  // Lands after New, Save, Services and the untitled item, so its index in File is 4, which the
  // press test relies on.
  app.bar->children[2]->children[0]->children.push_back(item("Untitled", {item("Hidden")}));
  return app;
}

TEST(MenuReader, ReadsTheBarButLeavesSystemServicesAndHugeMenusUnread) {
  FakeApp app = editorApp();
  auto reading = readOnQueue(app);
  ASSERT_EQ(reading.bar.size(), 5u);
  EXPECT_TRUE(reading.complete);
  EXPECT_TRUE(reading.errors.empty());
  EXPECT_EQ(reading.calls, app.requests);

  EXPECT_EQ(reading.bar[0].title, "System");
  // An empty list means a menu that exists but was left unread; a plain command such as editor[0]
  // has no submenu value at all.
  EXPECT_EQ(reading.bar[0].submenu, std::vector<kivo::MenuSearch::Item>{});
  const auto& editor = *reading.bar[1].submenu;
  EXPECT_EQ(editor[1].title, "Services");
  EXPECT_EQ(editor[1].submenu, std::vector<kivo::MenuSearch::Item>{});  // the app menu's Services
  EXPECT_FALSE(editor[0].submenu);

  const auto& file = *reading.bar[2].submenu;
  EXPECT_EQ(file[1].shortcut, (kivo::MenuShortcut{"S", 0, 0}));
  EXPECT_EQ(file[1].index, 1);
  EXPECT_EQ(file[2].submenu->size(), 1u);  // "Services" elsewhere is an ordinary menu
  EXPECT_EQ(file[3].title, "");
  EXPECT_EQ(reading.bar[3].submenu->size(), 75u);
  EXPECT_EQ(reading.bar[4].submenu, std::vector<kivo::MenuSearch::Item>{});
}

TEST(MenuReader, ErrorsAreCountedAndAHungAppStopsTheRead) {
  FakeApp app = editorApp();
  // The item with the failing title stays in the list with an empty title, and the read goes on;
  // the code is only counted.
  app.bar->children[2]->children[0]->children[0]->titleError = -25201;
  // Entries 0 to 4 of this menu come before the hanging one, hence the size of 5 below, and the
  // menu of 76 after it is never reached.
  app.bar->children[3]->children[0]->children[5]->hangs = true;
  auto reading = readOnQueue(app);
  EXPECT_FALSE(reading.complete);
  EXPECT_EQ(reading.errors, (std::map<std::int32_t, std::int64_t>{{-25201, 1}, {-25204, 1}}));
  EXPECT_EQ(reading.bar.back().title, "Seventy-five");  // what was read before the hang is kept
  EXPECT_EQ(reading.bar.back().submenu->size(), 5u);
  EXPECT_EQ((*reading.bar[2].submenu)[0].title, "");

  FakeApp silent;
  silent.bar->hangs = true;
  auto nothing = readOnQueue(silent);
  EXPECT_EQ(nothing, (MenuReader::Reading{{}, false, 0, 1, {{-25204, 1}}}));

  FakeApp untrusted;
  untrusted.hasBar = false;
  EXPECT_EQ(readOnQueue(untrusted).errors, (std::map<std::int32_t, std::int64_t>{{-25211, 1}}));
  EXPECT_EQ(pressOnQueue(untrusted, {{"File", 2}, {"New", 0}}), Press::failed(-25211));
}

TEST(MenuReader, TheBudgetEndsAReadWithoutAnError) {
  FakeApp app = editorApp();
  std::uint64_t now = 0;
  // The fake clock makes the budget run out after a few looks, with no real waiting.
  auto reading = readOnQueue(app, [&] { return now += 200'000'000; });  // each look at the clock: 0.2 s
  EXPECT_FALSE(reading.complete);
  EXPECT_TRUE(reading.errors.empty());
  EXPECT_LT(reading.calls, 30);
}

TEST(MenuReader, PressFindsTheItemByItsPathOrByAUniqueTitle) {
  FakeApp app = editorApp();
  // A reference to the live list, so entries added or changed here are what the next press sees.
  auto& file = app.bar->children[2]->children[0]->children;
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Save", 1}}), Press{Press::Kind::pressed});
  EXPECT_EQ(file[1]->presses, 1);
  // Moved: found by its title among its siblings.
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Save", 0}}), Press{Press::Kind::pressed});
  // Index 0 now holds New, so the title decides; Save occurs once, at index 1, and gets its second
  // press.
  EXPECT_EQ(file[1]->presses, 2);
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Untitled", 4}, {"Hidden", 0}}), Press{Press::Kind::pressed});

  file.push_back(item("Save"));
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Save", 0}}), Press{Press::Kind::notFound});  // ambiguous
  // The recorded index still holds the right title, so the duplicate elsewhere does not matter.
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Save", 1}}), Press{Press::Kind::pressed});
  // Save has no submenu, so a path that goes on below it finds nothing.
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Save", 1}, {"Deeper", 0}}), Press{Press::Kind::notFound});

  const auto before = app.requests;
  EXPECT_EQ(pressOnQueue(app, {}), Press{Press::Kind::notFound});
  // An empty path is answered without asking the app anything.
  EXPECT_EQ(app.requests, before);

  file[0]->hangs = true;
  // Looking for a moved item means reading its siblings' titles, so a hanging sibling is reported
  // as a failure with its code and not as notFound.
  EXPECT_EQ(pressOnQueue(app, {{"File", 2}, {"Gone", 0}}), Press::failed(-25204));
}

// The given index wins if its title matches, even among duplicates. Otherwise, also when the index
// is past the end as in the second case, a single equal title is taken. Two candidates give
// nothing, a missing title matches nothing, and case counts.
TEST(MenuReader, MatchTitle) {
  using Titles = std::vector<std::optional<std::string>>;
  EXPECT_EQ(MenuReader::matchTitle("a", 1, Titles{"a", "a"}), 1u);
  EXPECT_EQ(MenuReader::matchTitle("a", 2, Titles{"b", "a"}), 1u);
  EXPECT_FALSE(MenuReader::matchTitle("a", 2, Titles{"a", "a", "b"}));
  EXPECT_FALSE(MenuReader::matchTitle("a", 0, Titles{std::nullopt, "A"}));
}

}  // namespace
