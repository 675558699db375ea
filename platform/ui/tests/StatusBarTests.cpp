#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SimulatedMenuBar.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// The launcher's own glyph: a rounded square with an upright slot cut out of it, drawn for
// whatever scale the bar shows it at.
StatusImage cardGlyph() {
  StatusImage image;
  image.size = {18, 18};
  image.isTemplate = true;
  image.accessibilityDescription = "Kivo";
  image.drawingHandler = [](GraphicsContext& c) {
    c.setFillColor(Color::black());
    c.fill(Path::roundedRect({1.5, 1.5, 15, 15}, 3.375, CornerCurve::circular));
    c.setBlendMode(BlendMode::destinationOut);
    c.fill(Path::roundedRect({8.5, 4.5, 1, 9}, 0.5, CornerCurve::circular));
    c.setBlendMode(BlendMode::normal);
    return true;
  };
  return image;
}

struct MenuBarFixture {
  testing::UIEnvironment env;
  SimulatedMenuBar& bar = dynamic_cast<SimulatedMenuBar&>(StatusBar::system().host());
  std::vector<std::string> heard;

  // The three kinds of item the programs make: a glyph with a menu, a symbol that acts when
  // clicked, a countdown title that changes every second.
  std::shared_ptr<StatusItem> indicator, keepAwake, focus;

  MenuBarFixture() {
    indicator = StatusBar::system().statusItem(StatusBar::squareLength);
    indicator->button()->setImage(cardGlyph());
    auto menu = std::make_shared<Menu>();
    for (const char* title : {"Open Kivo", "Settings\u2026", "", "Quit Kivo"}) {
      if (!*title) {
        menu->addItem(MenuItem::separator());
        continue;
      }
      auto item = menu->addItem(title, "", std::string(title) == "Settings\u2026" ? "," : "");
      item->onSelect = [this, title](MenuItem&) { heard.push_back(title); };
    }
    indicator->setMenu(menu);

    keepAwake = StatusBar::system().statusItem(StatusBar::squareLength);
    StatusImage cup;
    cup.size = {16, 16};
    cup.isTemplate = true;
    cup.accessibilityDescription = "Kivo is keeping this Mac awake";
    cup.drawingHandler = [](GraphicsContext& c) {
      c.setFillColor(Color::black());
      c.fill(Path::ellipse({2, 2, 12, 12}));
      return true;
    };
    keepAwake->button()->setImage(cup);
    keepAwake->button()->setToolTip("Keeping this Mac awake: Meeting. Click to stop.");
    keepAwake->button()->onAction = [this](Control&) { heard.push_back("stop keeping awake"); };

    focus = StatusBar::system().statusItem(StatusBar::variableLength);
    focus->button()->setAttributedTitle(AttributedString("24:59", {Font::monospacedDigitSystem(11), Color::black(), 0}));
    focus->button()->setToolTip("Deep work \u00b7 Work");
    focus->button()->onAction = [this](Control&) { heard.push_back("show panel"); };
  }
  const SimulatedMenuBar::Entry* entryOf(const StatusItem& item) const {
    static std::vector<SimulatedMenuBar::Entry> last;
    last = bar.entries();
    for (auto& e : last) {
      if (e.item == &item) return &e;
    }
    return nullptr;
  }
  Point middleOf(const StatusItem& item) const {
    Rect f = entryOf(item)->frame;
    return {f.midX(), f.midY()};
  }
};

TEST(StatusBar, ItemsStandAtTheRightEndAndAClickOpensTheMenuOrActs) {
  MenuBarFixture f;
  auto entries = f.bar.entries();
  ASSERT_EQ(entries.size(), 3u);
  // The first made stands rightmost; square items are as wide as the bar is tall.
  EXPECT_EQ(entries[0].item, f.indicator.get());
  EXPECT_EQ(entries[0].frame, (Rect{1440 - 8 - 24, 0, 24, 24}));
  EXPECT_EQ(entries[1].frame.maxX(), entries[0].frame.minX() - SimulatedMenuBar::spacing);
  EXPECT_GT(entries[2].frame.width(), 30);  // the countdown's own width
  EXPECT_EQ(f.indicator->button()->accessibilityLabel(), "Kivo");
  EXPECT_EQ(f.keepAwake->button()->toolTip(), "Keeping this Mac awake: Meeting. Click to stop.");

  // The glyph opens its menu; an entry chosen from it reaches its owner.
  EXPECT_EQ(f.bar.clickAt(f.middleOf(*f.indicator)), f.indicator.get());
  ASSERT_EQ(f.bar.openMenu(), f.indicator->menu());
  EXPECT_TRUE(f.bar.chooseFromOpenMenu("Settings\u2026"));
  EXPECT_EQ(f.bar.openMenu(), nullptr);
  // The cup acts at once; so does the countdown.
  f.bar.clickAt(f.middleOf(*f.keepAwake));
  f.bar.clickAt(f.middleOf(*f.focus));
  EXPECT_EQ(f.heard, (std::vector<std::string>{"Settings\u2026", "stop keeping awake", "show panel"}));
  EXPECT_EQ(f.bar.clickAt({10, 10}), nullptr);  // the bar away from the items

  // Removed, the cup goes from the bar and the countdown moves up; the same title set again
  // is no change, a new one is.
  StatusBar::system().removeStatusItem(*f.keepAwake);
  EXPECT_EQ(f.keepAwake->statusBar(), nullptr);
  ASSERT_EQ(f.bar.entries().size(), 2u);
  EXPECT_EQ(f.bar.entries()[1].item, f.focus.get());
  int changes = f.bar.changes(*f.focus);
  f.focus->button()->setToolTip("Deep work \u00b7 Work");
  EXPECT_EQ(f.bar.changes(*f.focus), changes);
  f.focus->button()->setAttributedTitle(AttributedString("24:58", {Font::monospacedDigitSystem(11), Color::black(), 0}));
  EXPECT_EQ(f.bar.changes(*f.focus), changes + 1);
}

TEST(StatusBar, TemplateImagesTakeTheBarsInkInLightAndDark) {
  MenuBarFixture f;
  f.bar.clickAt(f.middleOf(*f.indicator));  // its menu open: the item highlighted
  for (auto name : {Appearance::aqua, Appearance::darkAqua}) {
    auto appearance = Appearance::named(name);
    auto image = f.bar.render(*appearance);
    ASSERT_TRUE(image);
    f.bar.writeArtifact(*appearance, name == Appearance::aqua ? "status-menu-bar-light" : "status-menu-bar-dark");
    // A point of the card, beside the slot, and a point of the slot itself, in the image's pixels.
    Rect item = f.entryOf(*f.indicator)->frame;
    double left = 1440 - image->size().width;
    auto pixel = [&](double x, double y) {
      return image->pixel(int((x - left) * 2), image->pixelHeight() - 1 - int(y * 2));
    };
    double glyphX = item.midX() - 9, glyphY = item.midY() - 9;
    Rgba8 card = pixel(glyphX + 4, glyphY + 9);
    Rgba8 slot = pixel(glyphX + 9, glyphY + 9);
    bool dark = name == Appearance::darkAqua;
    EXPECT_EQ(card.red > 180, dark) << int(card.red);
    EXPECT_EQ(card.red < 80, !dark) << int(card.red);
    EXPECT_GT(std::abs(int(card.red) - int(slot.red)), 100);  // the slot shows the bar through
  }
}

TEST(StatusBar, WithoutAHostItemsHaveNoButton) {
  testing::UIEnvironment env;
  struct NoTray final : StatusBarHost {
    bool isAvailable() const override { return false; }
    void itemAdded(StatusItem&) override {}
    void itemChanged(StatusItem&) override {}
    void itemRemoved(StatusItem&) override {}
  };
  StatusBar::system().setHost(std::make_shared<NoTray>());
  auto item = StatusBar::system().statusItem(StatusBar::squareLength);
  EXPECT_EQ(item->button(), nullptr);
  EXPECT_FALSE(item->click());  // nothing to act on, and no crash
  StatusBar::system().removeStatusItem(*item);
}

}  // namespace
}  // namespace platform
