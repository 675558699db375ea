#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/ScreenComposite.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// Counts the presses that reach it, to see that a press closing a menu goes no further.
class PressCounter : public View {
 public:
  using View::View;
  void mouseDown(const Event&) override { ++presses; }
  int presses = 0;
};

struct MenuFixture {
  testing::UIEnvironment env;
  Window window{{200, 300, 400, 300}, WindowStyle::titled};
  std::shared_ptr<PressCounter> below = std::make_shared<PressCounter>(Rect{0, 0, 400, 300});
  std::vector<std::string> chosen;
  int closes = 0;
  int fills = 0;

  MenuFixture() {
    window.contentView()->addSubview(below);
    window.makeKeyAndOrderFront();
  }
  MenuItemRef item(Menu& menu, const std::string& title) {
    auto item = menu.addItem(title);
    item->onSelect = [this](MenuItem& i) { chosen.push_back(i.title()); };
    return item;
  }
  // Schedule, two times, a separator, a region whose cities arrive when it first opens, a
  // disabled item and one more.
  std::shared_ptr<Menu> makeMenu() {
    auto menu = std::make_shared<Menu>("Schedule");
    item(*menu, "Sunset at my location");
    item(*menu, "Set times");
    menu->addItem(MenuItem::separator());
    auto europe = menu->addItem("Europe");
    auto cities = std::make_shared<Menu>("Europe");
    cities->onNeedsUpdate = [this](Menu& m) {
      if (m.numberOfItems() > 0) return;
      ++fills;
      item(m, "Copenhagen");
      item(m, "Oslo")->setEnabled(false);
      item(m, "Paris");
    };
    europe->setSubmenu(cities);
    item(*menu, "Disabled")->setEnabled(false);
    item(*menu, "Zebra");
    menu->onDidClose = [this](Menu&) { ++closes; };
    return menu;
  }
  std::vector<MenuWindow*> open() const { return MenuTracker::shared().windows(); }
  std::string highlighted() const {
    auto windows = open();
    if (windows.empty()) return "(closed)";
    MenuWindow& w = *windows.back();
    auto* item = w.menu().itemAt(static_cast<std::size_t>(std::max(0, w.highlightedIndex())));
    return w.highlightedIndex() < 0 || !item ? "(none)" : item->title();
  }
  void key(Event e) { window.sendEvent(std::move(e)); }
  // The middle of an open menu's row, in the parent window's coordinates.
  Point rowInWindow(std::size_t level, int index) const {
    MenuWindow& w = *open().at(level);
    Rect r = w.itemRect(index);
    return {w.frame().minX() + r.midX() - window.frame().minX(), w.frame().minY() + r.midY() - window.frame().minY()};
  }
  void mouse(Event::Type type, Point inWindow) { window.sendEvent(Event::mouse(type, inWindow)); }
};

TEST(Menus, KeysMoveThroughItemsAndSubmenusAndChoose) {
  MenuFixture f;
  auto menu = f.makeMenu();
  ASSERT_TRUE(menu->popUp(nullptr, {100, 250}, f.window.contentView()));
  struct Step {
    Event event;
    std::string highlighted;
    std::size_t depth;
  };
  const Step steps[] = {
      {Event::arrow(KeyCode::downArrow), "Sunset at my location", 1},
      {Event::arrow(KeyCode::downArrow), "Set times", 1},
      {Event::arrow(KeyCode::downArrow), "Europe", 1},  // the separator is passed over
      {Event::arrow(KeyCode::rightArrow), "Copenhagen", 2},
      {Event::arrow(KeyCode::downArrow), "Paris", 2},  // and so is a disabled item
      {Event::arrow(KeyCode::downArrow), "Paris", 2},  // the end stops it
      {Event::arrow(KeyCode::leftArrow), "Europe", 1},
      {Event::keyDown(KeyCode::z, "z"), "Zebra", 1},  // typing finds an item by its title
      {Event::keyDown(KeyCode::s, "s"), "Sunset at my location", 1},
      {Event::arrow(KeyCode::downArrow), "Set times", 1},
      {Event::arrow(KeyCode::downArrow), "Europe", 1},
      {Event::keyDown(KeyCode::returnKey, "\r"), "Copenhagen", 2},  // Return on a submenu opens it
      {Event::arrow(KeyCode::downArrow), "Paris", 2},
  };
  for (const auto& s : steps) {
    // Letters typed a while apart start a new search.
    f.env.advance(1.5);
    f.key(s.event);
    EXPECT_EQ(f.highlighted(), s.highlighted);
    EXPECT_EQ(f.open().size(), s.depth);
  }
  EXPECT_EQ(f.fills, 1);  // the submenu was filled once, when it first opened
  EXPECT_TRUE(f.chosen.empty());
  EXPECT_EQ(f.below->presses, 0);
  f.key(Event::keyDown(KeyCode::space, " "));
  EXPECT_EQ(f.chosen, (std::vector<std::string>{"Paris"}));
  EXPECT_TRUE(f.open().empty());
  EXPECT_EQ(f.closes, 1);
  EXPECT_FALSE(menu->isOpen());

  // Escape closes everything and chooses nothing; so does Return with nothing highlighted.
  ASSERT_TRUE(menu->popUp(nullptr, {100, 250}, f.window.contentView()));
  f.key(Event::keyDown(KeyCode::escape, "\x1b"));
  ASSERT_TRUE(menu->popUp(nullptr, {100, 250}, f.window.contentView()));
  f.key(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_TRUE(f.open().empty());
  EXPECT_EQ(f.chosen.size(), 1u);
  EXPECT_EQ(f.closes, 3);
}

TEST(Menus, APopUpOpensOverItselfAndThePointerChooses) {
  MenuFixture f;
  auto popUp = std::make_shared<PopUpButton>();
  popUp->addItemsWithTitles({"Everything", "Folders", "Documents", "Images"});
  popUp->setFrame({50, 200, 160, 22});
  f.window.contentView()->addSubview(popUp);
  popUp->selectItemAtIndex(2);
  std::vector<int> sent;
  popUp->onAction = [&](Control& c) { sent.push_back(static_cast<PopUpButton&>(c).indexOfSelectedItem()); };

  // A click opens it with the selected item right over the button, as wide as the button.
  f.mouse(Event::Type::leftMouseDown, {100, 211});
  f.mouse(Event::Type::leftMouseUp, {100, 211});
  ASSERT_EQ(f.open().size(), 1u);
  MenuWindow& menu = *f.open()[0];
  Rect row = menu.itemRect(2);
  EXPECT_EQ(menu.frame().minY() + row.maxY(), f.window.frame().minY() + 222);
  EXPECT_LT(menu.frame().minX(), f.window.frame().minX() + 50) << "the check marks stand left of the button";
  EXPECT_GE(menu.frame().maxX(), f.window.frame().minX() + 50 + 160) << "and the menu reaches its trailing end";
  EXPECT_EQ(menu.level(), WindowLevel::popUpMenu);
  EXPECT_EQ(f.highlighted(), "Documents");
  EXPECT_EQ(f.below->presses, 0);
  // The pointer highlights what it rests on; a click there chooses it.
  f.mouse(Event::Type::mouseMoved, f.rowInWindow(0, 3));
  EXPECT_EQ(f.highlighted(), "Images");
  f.mouse(Event::Type::leftMouseDown, f.rowInWindow(0, 3));
  f.mouse(Event::Type::leftMouseUp, f.rowInWindow(0, 3));
  EXPECT_TRUE(f.open().empty());
  EXPECT_EQ(popUp->indexOfSelectedItem(), 3);

  // Press, drag onto an item and let go: one gesture chooses it.
  f.mouse(Event::Type::leftMouseDown, {100, 211});
  f.mouse(Event::Type::leftMouseDragged, f.rowInWindow(0, 1));
  f.mouse(Event::Type::leftMouseUp, f.rowInWindow(0, 1));
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Folders");
  // A drag that ends outside every item closes the menu and chooses nothing.
  f.mouse(Event::Type::leftMouseDown, {100, 211});
  f.mouse(Event::Type::leftMouseDragged, f.rowInWindow(0, 2));
  f.mouse(Event::Type::leftMouseUp, {380, 20});
  EXPECT_TRUE(f.open().empty());
  // A press outside an open menu closes it and goes no further.
  f.mouse(Event::Type::leftMouseDown, {100, 211});
  f.mouse(Event::Type::leftMouseUp, {100, 211});
  f.mouse(Event::Type::leftMouseDown, {380, 20});
  f.mouse(Event::Type::leftMouseUp, {380, 20});
  EXPECT_TRUE(f.open().empty());
  EXPECT_EQ(f.below->presses, 0);
  EXPECT_EQ(sent, (std::vector<int>{3, 1}));
  // The keyboard opens it too, with full keyboard access.
  displayOptions().fullKeyboardAccess = true;
  f.window.makeFirstResponder(popUp.get());
  f.key(Event::keyDown(KeyCode::space, " "));
  EXPECT_TRUE(popUp->isMenuOpen());
  f.key(Event::arrow(KeyCode::upArrow));
  f.key(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Everything");
  // choose() stays for code that chooses as a person would.
  popUp->choose(2);
  EXPECT_EQ(sent, (std::vector<int>{3, 1, 0, 2}));
}

// The menu opens with the chosen item's title exactly over the button's: the same leading edge
// and the same baseline (the ink's lower edge, as no title here reaches below its baseline), with
// the system font, a smaller font and an image column, in light and dark.
TEST(Menus, APopUpsMenuOpensWithTheChosenTitleOverTheButtonsTitle) {
  struct Case {
    const char* name;
    double fontSize;
    bool images;
    bool dark;
  };
  const Case cases[] = {{"popup-aligned-light", 13, false, false},
                        {"popup-aligned-small-font", 11, false, false},
                        {"popup-aligned-images-dark", 13, true, true}};
  for (const Case& c : cases) {
    MenuFixture f;
    displayOptions().systemIsDark = c.dark;
    auto popUp = std::make_shared<PopUpButton>();
    popUp->addItemsWithTitles({"Documents", "Folders", "Mnemonic", "Last"});
    if (c.fontSize != 13) popUp->setFont(Font::system(c.fontSize));
    if (c.images) {
      std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
      for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = 40;  // red, opaque
      for (int i : {0, 2}) popUp->itemAtIndex(i)->setImage(*Image::fromPixels(16, 16, pixels, 16 * 4));
      popUp->synchronizeTitleAndSelectedItem();
    }
    popUp->setFrame({47, 200, 170, 22});
    f.window.contentView()->addSubview(popUp);
    popUp->selectItemAtIndex(2);
    Rect button = popUp->convertRectToView(popUp->bounds(), nullptr).offsetBy(f.window.frame().minX(), f.window.frame().minY());
    // The title's room: inside the bezel, after where an image would stand, before the arrows.
    Rect titleArea{button.minX() + 4 + (c.images ? 20 : 0), button.minY() + 2, 100, 18};
    auto closed = HeadlessDisplay::snapshot(f.window);
    ASSERT_TRUE(closed);
    auto inButton = testing::inkOnScreen(*closed, f.window.frame(), titleArea);
    ASSERT_TRUE(inButton) << c.name;
    auto before = testing::screenComposite({&f.window});
    ASSERT_TRUE(before);

    f.mouse(Event::Type::leftMouseDown, {100, 211});
    f.mouse(Event::Type::leftMouseUp, {100, 211});
    ASSERT_EQ(f.open().size(), 1u);
    MenuWindow& menu = *f.open()[0];
    std::vector<Window*> shown{&f.window, &menu};
    testing::writeCompositeArtifact(shown, c.name);
    // For a person to look at: the open menu at half strength over the closed button. Titles that
    // line up read as one; a shifted one shows twice.
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      auto after = testing::screenComposite(shown);
      ASSERT_TRUE(after);
      auto overlay = BitmapContext::make(before->size(), before->scale(), Origin::bottomLeft);
      ASSERT_TRUE(overlay);
      overlay->context().drawImage(*before, {{0, 0}, before->size()});
      overlay->context().drawImage(*after, {{0, 0}, after->size()}, 0.5);
      (void)overlay->makeImage()->writePNG(std::filesystem::path(folder) / (std::string(c.name) + "-over-button.png"));
    }
    auto drawn = HeadlessDisplay::snapshot(menu);
    ASSERT_TRUE(drawn);
    Rect row = menu.itemRect(2).offsetBy(menu.frame().minX(), menu.frame().minY());
    auto inMenu = testing::inkOnScreen(*drawn, menu.frame(), {titleArea.minX(), row.minY() + 1, titleArea.width(), row.height() - 2});
    ASSERT_TRUE(inMenu) << c.name;
    const double pixel = 1 / closed->scale();
    EXPECT_NEAR(inMenu->minX(), inButton->minX(), pixel) << c.name << ": the titles start together";
    EXPECT_NEAR(inMenu->minY(), inButton->minY(), pixel) << c.name << ": the titles share their baseline";
    if (c.fontSize == 13) {
      EXPECT_NEAR(inMenu->maxY(), inButton->maxY(), pixel) << c.name << ": the same letters";
    }
    EXPECT_LE(menu.frame().minX(), button.minX() - 12) << c.name << ": the check mark column is left of the button";
    EXPECT_GE(menu.frame().maxX(), button.maxX()) << c.name;
  }
}

TEST(Menus, HoverOpensSubmenusAndAClickThereActsOnTheItemsOwnTarget) {
  MenuFixture f;
  auto menu = f.makeMenu();
  // The items of a region carry the zone they stand for; the choice goes to the page's action.
  struct Page : Responder {
    std::vector<std::string> zones;
  } page;
  page.setActionHandler("locationChosen:", [&](Responder* sender) {
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (item) page.zones.push_back(std::any_cast<std::string>(item->representedObject()));
  });
  auto region = menu->itemWithTitle("Europe")->submenu();
  region->onNeedsUpdate = [&](Menu& m) {
    if (m.numberOfItems() > 0) return;
    for (const char* zone : {"Europe/Copenhagen", "Europe/Paris"}) {
      auto item = m.addItem(std::string(zone).substr(7), "locationChosen:");
      item->setTarget(&page);
      item->setRepresentedObject(std::string(zone));
    }
  };
  ASSERT_TRUE(menu->popUp(menu->itemAt(1), {100, 250}, f.window.contentView()));
  f.mouse(Event::Type::mouseMoved, f.rowInWindow(0, 3));
  ASSERT_EQ(f.open().size(), 2u);
  MenuWindow& parent = *f.open()[0];
  MenuWindow& sub = *f.open()[1];
  // Beside its item, its first row level with it.
  EXPECT_NEAR(sub.frame().minX(), parent.frame().maxX(), 4);
  EXPECT_EQ(sub.frame().minY() + sub.itemRect(0).maxY(), parent.frame().minY() + parent.itemRect(3).maxY());
  f.mouse(Event::Type::mouseMoved, f.rowInWindow(1, 1));
  EXPECT_EQ(f.highlighted(), "Paris");
  EXPECT_EQ(f.open()[0]->highlightedIndex(), 3);  // the way there stays lit
  // Back on another item of the first menu, the submenu goes.
  f.mouse(Event::Type::mouseMoved, f.rowInWindow(0, 0));
  EXPECT_EQ(f.open().size(), 1u);
  f.mouse(Event::Type::mouseMoved, f.rowInWindow(0, 3));
  f.mouse(Event::Type::leftMouseDown, f.rowInWindow(1, 1));
  f.mouse(Event::Type::leftMouseUp, f.rowInWindow(1, 1));
  EXPECT_EQ(page.zones, (std::vector<std::string>{"Europe/Paris"}));
  EXPECT_TRUE(f.open().empty());
  // The accessibility tree shows a menu of items; pressing one chooses it.
  ASSERT_TRUE(menu->popUp(nullptr, {100, 250}, f.window.contentView()));
  View* content = f.open()[0]->contentView();
  EXPECT_EQ(content->accessibilityRole(), "AXMenu");
  auto items = content->accessibilityChildren();
  ASSERT_EQ(items.size(), 5u);  // no separator
  EXPECT_EQ(items[4]->accessibilityRole(), "AXMenuItem");
  EXPECT_EQ(items[4]->accessibilityLabel(), "Zebra");
  EXPECT_FALSE(items[3]->accessibilityPerformPress());  // disabled
  EXPECT_TRUE(items[4]->accessibilityPerformPress());
  EXPECT_EQ(f.chosen.back(), "Zebra");
}

// Items that carry images (browsers with their icons) show them in the open menu and the
// chosen one's in the button, before the title; an item without one leaves its place empty.
TEST(Menus, APopUpShowsItsItemsImagesInTheButtonAndTheMenu) {
  auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels(32 * 32 * 4, 255);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = b;  // the bytes are blue, green, red, alpha
      pixels[i + 1] = g;
      pixels[i + 2] = r;
    }
    return Image::fromPixels(32, 32, pixels, 32 * 4)->withSize({16, 16});
  };
  for (bool dark : {false, true}) {
    MenuFixture f;
    displayOptions().systemIsDark = dark;
    auto popUp = std::make_shared<PopUpButton>();
    popUp->addItemsWithTitles({"Default Browser", "Firefox", "org.example.gone (not installed)"});
    double plainWidth = popUp->intrinsicContentSize().width;
    popUp->itemAtIndex(0)->setImage(solid(220, 40, 40));
    popUp->itemAtIndex(1)->setImage(solid(40, 180, 40));
    popUp->synchronizeTitleAndSelectedItem();
    EXPECT_EQ(popUp->intrinsicContentSize().width, plainWidth + PopUpButton::imageSide + PopUpButton::imageGap)
        << "the widest title still fits beside the image column";
    popUp->setFrame({40, 230, popUp->intrinsicContentSize().width, 22});
    f.window.contentView()->addSubview(popUp);
    popUp->selectItemAtIndex(1);

    auto button = HeadlessDisplay::snapshot(f.window);
    ASSERT_TRUE(button);
    auto at = [](const Image& image, Point p) {
      return image.pixel(static_cast<int>(p.x * image.scale()), image.pixelHeight() - 1 - static_cast<int>(p.y * image.scale()));
    };
    Rgba8 icon = at(*button, {40 + 0.5 + 8 + 6, 241});
    EXPECT_GT(icon.green, 150) << "the chosen item's image is drawn in the button";
    EXPECT_LT(icon.red, 80);

    f.mouse(Event::Type::leftMouseDown, {60, 241});
    f.mouse(Event::Type::leftMouseUp, {60, 241});
    ASSERT_EQ(f.open().size(), 1u);
    MenuWindow& menu = *f.open()[0];
    std::vector<Window*> shown{&f.window, &menu};
    testing::writeCompositeArtifact(shown, dark ? "popup-images-open-dark" : "popup-images-open-light");
    auto drawn = HeadlessDisplay::snapshot(menu);
    ASSERT_TRUE(drawn);
    double imageX = MenuWindow::leadingColumn + 8;
    Rgba8 first = at(*drawn, {imageX, menu.itemRect(0).midY()});
    EXPECT_GT(first.red, 180) << "each item's image is drawn in the menu";
    EXPECT_LT(first.green, 80);
    Rgba8 none = at(*drawn, {imageX, menu.itemRect(2).midY()});
    EXPECT_FALSE(none.red > 150 && none.green < 80) << "an item without an image shows none";
    f.mouse(Event::Type::leftMouseDown, f.rowInWindow(0, 2));
    f.mouse(Event::Type::leftMouseUp, f.rowInWindow(0, 2));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    auto after = HeadlessDisplay::snapshot(f.window);
    ASSERT_TRUE(after);
    Rgba8 empty = at(*after, {40 + 0.5 + 8 + 6, 241});
    EXPECT_LT(std::abs(int(empty.red) - int(empty.green)), 20) << "no image for an item without one";
    HeadlessDisplay::writeArtifact(f.window, dark ? "popup-images-no-image-dark" : "popup-images-no-image-light");
  }
}

TEST(Menus, RenderedOpenWithASubmenuInLightAndDark) {
  for (bool dark : {false, true}) {
    MenuFixture f;
    displayOptions().systemIsDark = dark;
    auto popUp = std::make_shared<PopUpButton>();
    popUp->setFrame({40, 230, 200, 22});
    f.window.contentView()->addSubview(popUp);
    auto menu = f.makeMenu();
    menu->itemAt(0)->setKeyEquivalent("s");
    popUp->setMenu(menu);
    popUp->selectItemAtIndex(1);
    f.mouse(Event::Type::leftMouseDown, {100, 241});
    f.mouse(Event::Type::leftMouseUp, {100, 241});
    f.mouse(Event::Type::mouseMoved, f.rowInWindow(0, 3));
    f.mouse(Event::Type::mouseMoved, f.rowInWindow(1, 2));
    ASSERT_EQ(f.open().size(), 2u);
    std::vector<Window*> shown{&f.window};
    for (auto* w : f.open()) shown.push_back(w);
    auto image = testing::screenComposite(shown);
    ASSERT_TRUE(image);
    testing::writeCompositeArtifact(shown, dark ? "menu-open-dark" : "menu-open-light");
    // The highlighted row of the submenu is accent-coloured.
    MenuWindow& sub = *f.open()[1];
    auto row = HeadlessDisplay::snapshot(sub);
    ASSERT_TRUE(row);
    Rect r = sub.itemRect(2);
    Rgba8 lit = row->pixel(static_cast<int>(20 * row->scale()),
                           row->pixelHeight() - 1 - static_cast<int>(r.midY() * row->scale()));
    EXPECT_GT(lit.blue, 200);
    EXPECT_LT(lit.red, 60);
  }
}

}  // namespace
}  // namespace platform
