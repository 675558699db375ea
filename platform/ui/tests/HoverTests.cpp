#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ToolTipManager.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// Writes down the hover events it hears, as "entered", "moved x,y", "exited".
class HoverLog : public View {
 public:
  using View::View;
  void mouseEntered(const Event& e) override { log.push_back(e.trackingArea ? "entered" : "entered?"); }
  void mouseExited(const Event& e) override { log.push_back(e.trackingArea ? "exited" : "exited?"); }
  void mouseMoved(const Event& e) override {
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    log.push_back("moved " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  }
  std::vector<std::string> log;
};

struct HoverFixture {
  testing::UIEnvironment env;
  Window window{{100, 100, 300, 200}, WindowStyle::borderless};
  HoverFixture() {
    window.setCanBecomeKey(true);
    window.makeKeyAndOrderFront();
  }
  void move(Point p) { window.sendEvent(Event::mouse(Event::Type::mouseMoved, p)); }
  void send(Event::Type type, Point p) { window.sendEvent(Event::mouse(type, p)); }
  void wait(double seconds) {
    env.advance(seconds);
    env.loop.drain();
  }
};

TEST(HoverTracking, EnteredMovedAndExitedFollowThePointerOverActiveVisibleAreas) {
  HoverFixture f;
  auto view = std::make_shared<HoverLog>(Rect{50, 50, 100, 100});
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{0, 0, 50, 50}, TrackingArea::mouseEnteredAndExited | TrackingArea::mouseMoved | TrackingArea::activeAlways));
  f.window.contentView()->addSubview(view);
  f.move({10, 10});
  f.move({60, 60});
  f.move({70, 80});
  f.move({120, 120});  // in the view but outside its area
  f.move({60, 60});
  f.window.sendEvent(Event::mouse(Event::Type::mouseExited, {60, 60}));  // the pointer left the window
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered", "moved 10,10", "moved 20,30", "exited", "entered",
                                                 "moved 10,10", "exited"}));

  // During a drag an area changes sides only once the button is let go, unless it asks to.
  view->log.clear();
  f.send(Event::Type::leftMouseDown, {10, 10});
  f.send(Event::Type::leftMouseDragged, {60, 60});
  EXPECT_TRUE(view->log.empty());
  f.send(Event::Type::leftMouseUp, {60, 60});
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered"}));

  // Hidden, it hears nothing more; and a view that left the window hears no exit.
  view->log.clear();
  view->setHidden(true);
  f.move({70, 70});
  view->setHidden(false);
  f.move({65, 65});
  view->removeFromSuperview();
  f.move({10, 10});
  EXPECT_EQ(view->log, (std::vector<std::string>{"exited", "entered", "moved 15,15"}));
}

TEST(HoverTracking, AreasCountOnlyWhereTheyShowAndWhileActive) {
  HoverFixture f;
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 100, 100});
  auto doc = std::make_shared<HoverLog>(Rect{0, 0, 100, 400});
  doc->addTrackingArea(std::make_shared<TrackingArea>(Rect{}, TrackingArea::mouseEnteredAndExited |
                                                                   TrackingArea::inVisibleRect |
                                                                   TrackingArea::activeInKeyWindow));
  auto below = std::make_shared<HoverLog>(Rect{0, 0, 100, 100});
  // An area the clip view hides: the document's lower part, out of view.
  below->addTrackingArea(std::make_shared<TrackingArea>(Rect{0, 0, 100, 100},
                                                        TrackingArea::mouseEnteredAndExited | TrackingArea::activeAlways));
  below->setFrameOrigin({0, 300});
  doc->addSubview(below);
  scroll->setDocumentView(doc);
  f.window.contentView()->addSubview(scroll);
  f.move({50, 50});
  f.move({150, 50});
  EXPECT_EQ(doc->log, (std::vector<std::string>{"entered", "exited"}));
  EXPECT_TRUE(below->log.empty());
  // Active in the key window only.
  doc->log.clear();
  f.window.orderOut();
  f.move({50, 50});
  EXPECT_TRUE(doc->log.empty());
}

struct TipFixture : HoverFixture {
  std::shared_ptr<View> left = std::make_shared<View>(Rect{0, 0, 100, 100});
  std::shared_ptr<View> chart = std::make_shared<View>(Rect{150, 0, 150, 100});
  TipFixture() {
    left->setToolTip(std::string("Open the settings"));
    // Two rectangles with their own texts, as a chart gives one tip per day.
    chart->addToolTipRect({0, 0, 75, 100}, [](Point) { return std::string("Mon 2 Mar: 1 open"); });
    chart->addToolTipRect({75, 0, 75, 100}, [](Point) { return std::string("Tue 3 Mar: 4 opens"); });
    window.contentView()->addSubview(left);
    window.contentView()->addSubview(chart);
  }
  std::optional<std::string> shown() const { return ToolTipManager::shared().shownText(); }
};

TEST(ToolTips, ShowAfterTheHoverDelayAndSwapOrLeaveAsThePointerDoes) {
  TipFixture f;
  f.move({40, 40});
  f.wait(ToolTipManager::initialDelaySeconds - 0.1);
  f.move({45, 45});  // resting within the same tip does not start the wait again
  EXPECT_EQ(f.shown(), std::nullopt);
  f.wait(0.1);
  ASSERT_EQ(f.shown(), "Open the settings");
  Window* tip = ToolTipManager::shared().toolTipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->level(), WindowLevel::popUpMenu);
  EXPECT_TRUE(tip->ignoresMouseEvents());
  EXPECT_FALSE(tip->isKeyWindow());
  // Below the pointer (the window sits at 100, 100 on the screen).
  EXPECT_EQ(tip->frame().minX(), 145);
  EXPECT_EQ(tip->frame().maxY(), 145 - ToolTipManager::pointerGap);
  EXPECT_EQ(tip->contentView()->accessibilityRole(), "AXHelpTag");

  f.move({160, 50});  // onto another tip while one shows: at once
  EXPECT_EQ(f.shown(), "Mon 2 Mar: 1 open");
  f.move({240, 50});
  EXPECT_EQ(f.shown(), "Tue 3 Mar: 4 opens");
  f.move({120, 50});  // between the views: no tip
  EXPECT_EQ(f.shown(), std::nullopt);
  EXPECT_EQ(ToolTipManager::shared().toolTipWindow(), nullptr);
}

TEST(ToolTips, APressPutsTheTipAwayUntilThePointerLeavesIt) {
  TipFixture f;
  f.move({40, 40});
  f.wait(ToolTipManager::initialDelaySeconds);
  ASSERT_TRUE(f.shown());
  f.send(Event::Type::leftMouseDown, {40, 40});
  f.send(Event::Type::leftMouseUp, {40, 40});
  EXPECT_EQ(f.shown(), std::nullopt);
  f.move({42, 42});
  f.wait(ToolTipManager::initialDelaySeconds * 2);
  EXPECT_EQ(f.shown(), std::nullopt);
  f.move({120, 50});
  f.move({40, 40});
  f.wait(ToolTipManager::initialDelaySeconds);
  EXPECT_EQ(f.shown(), "Open the settings");
  // A tip whose view went away before the delay ran out never shows.
  f.move({120, 50});
  f.move({170, 50});
  f.chart->removeFromSuperview();
  f.wait(ToolTipManager::initialDelaySeconds);
  EXPECT_EQ(f.shown(), std::nullopt);
}

TEST(ToolTips, RenderedInLightAndDark) {
  for (bool dark : {false, true}) {
    TipFixture f;
    displayOptions().systemIsDark = dark;
    f.move({40, 40});
    f.wait(ToolTipManager::initialDelaySeconds);
    Window* tip = ToolTipManager::shared().toolTipWindow();
    ASSERT_NE(tip, nullptr);
    auto image = HeadlessDisplay::snapshot(*tip);
    ASSERT_TRUE(image);
    HeadlessDisplay::writeArtifact(*tip, dark ? "tooltip-dark" : "tooltip-light");
    // The card is filled in its middle and clear past its rounded corner.
    Rgba8 middle = image->pixel(image->pixelWidth() / 2, 2 * static_cast<int>(image->scale()));
    EXPECT_EQ(middle.alpha, 255);
    EXPECT_EQ(image->pixel(0, 0).alpha, 0);
  }
}

}  // namespace
}  // namespace platform
