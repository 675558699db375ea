#include <gtest/gtest.h>

#include "platform/ui/ControlKeys.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

class Document : public View {
 public:
  Document(Size size, bool flipped) : View(Rect{{0, 0}, size}), flipped_(flipped) {}
  bool isFlipped() const override { return flipped_; }
  // Horizontal bands of alternating colours, 100 points each, from the document's origin.
  void draw(GraphicsContext& c, const Rect&) override {
    for (double y = 0; y < bounds().height(); y += 100) {
      int band = static_cast<int>(y / 100);
      c.setFillColor(band % 2 ? Color::rgb255(255, 0, 0) : Color::rgb255(0, 0, 255));
      c.fillRect({0, y, bounds().width(), 100});
    }
  }

 private:
  bool flipped_;
};

// Counts wheel events that pass through a view.
class WheelCounter : public View {
 public:
  using View::View;
  void scrollWheel(const Event&) override { ++wheels; }
  int wheels = 0;
};

struct ScrollFixture {
  testing::UIEnvironment env;
  Window window{{0, 0, 300, 200}, WindowStyle::borderless};
  std::shared_ptr<WheelCounter> holder = std::make_shared<WheelCounter>(Rect{0, 0, 300, 200});
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 200, 200});
  explicit ScrollFixture(Size document, bool flipped = true) {
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(std::make_shared<Document>(document, flipped));
    holder->addSubview(scroll);
    window.contentView()->addSubview(holder);
  }
  Point origin() const { return scroll->contentView().bounds().origin; }
};

TEST(ScrollView, WheelAndTrackpadMoveTheDocumentWithinItsEnds) {
  struct Case {
    const char* what;
    bool flipped;
    double startY;
    bool precise;
    double delta;
    double expectedY;
  };
  // The document is 1000 tall in a 200-tall view: 800 points of travel. A positive delta
  // brings the start into view; a flipped document starts at y 0, an unflipped one at y 800.
  const Case cases[] = {
      {"trackpad towards the end", true, 0, true, -30, 30},
      {"trackpad past the start", true, 20, true, 50, 0},
      {"trackpad past the end", true, 0, true, -5000, 800},
      {"a wheel notch scrolls the visible height to the power 2/3", true, 0, false, -1, 34.199518933533937},
      {"unflipped: towards the end lowers the origin", false, 800, true, -30, 770},
      {"unflipped: past the start", false, 790, true, 30, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollFixture f({200, 1000}, c.flipped);
    f.scroll->contentView().scrollToPoint({0, c.startY});
    f.window.sendEvent(Event::scroll({50, 50}, 0, c.delta, c.precise));
    EXPECT_NEAR(f.origin().y, c.expectedY, 1e-9);
    EXPECT_EQ(f.holder->wheels, 0);
  }
}

TEST(ScrollView, AFittingDocumentPassesTheWheelOnAndHidesItsScroller) {
  ScrollFixture f({200, 150});
  f.window.sendEvent(Event::scroll({50, 50}, 0, -10, true));
  EXPECT_EQ(f.holder->wheels, 1);
  EXPECT_TRUE(f.scroll->verticalScroller()->isHidden());
  f.scroll->setAutohidesScrollers(false);
  EXPECT_FALSE(f.scroll->verticalScroller()->isHidden());
  // A fixed line length replaces the desktop's rule.
  ScrollFixture g({200, 1000});
  g.scroll->setLineScroll(12);
  g.window.sendEvent(Event::scroll({50, 50}, 0, -2, false));
  EXPECT_EQ(g.origin().y, 24);
}

TEST(ScrollView, ScrollToVisibleMovesTheLeastAndPageKeysPage) {
  ScrollFixture f({200, 1000});
  View& doc = *f.scroll->documentView();
  EXPECT_TRUE(scrollRectToVisible(doc, {0, 250, 10, 50}));  // below: its bottom comes to the bottom
  EXPECT_EQ(f.origin().y, 100);
  EXPECT_FALSE(scrollRectToVisible(doc, {0, 150, 10, 50}));  // already shown
  EXPECT_TRUE(scrollRectToVisible(doc, {0, 20, 10, 50}));  // above: its top comes to the top
  EXPECT_EQ(f.origin().y, 20);
  EXPECT_TRUE(scrollRectToVisible(doc, {0, 500, 10, 400}));  // taller than the view: its start
  EXPECT_EQ(f.origin().y, 500);
  EXPECT_EQ(f.scroll->documentVisibleRect(), (Rect{0, 500, 200, 200}));

  f.scroll->keyDown(Event::keyDown(KeyCode::pageDown, ""));
  EXPECT_EQ(f.origin().y, 690);
  f.scroll->keyDown(Event::keyDown(KeyCode::pageUp, ""));
  EXPECT_EQ(f.origin().y, 500);
  f.scroll->keyDown(Event::keyDown(KeyCode::end, ""));
  EXPECT_EQ(f.origin().y, 800);
  f.scroll->keyDown(Event::keyDown(KeyCode::home, ""));
  EXPECT_EQ(f.origin().y, 0);
}

TEST(ScrollView, OverlayScrollerFollowsShowsFadesAndDrags) {
  ScrollFixture f({200, 1000});
  Scroller& bar = *f.scroll->verticalScroller();
  EXPECT_DOUBLE_EQ(bar.knobProportion(), 0.2);
  EXPECT_EQ(bar.knobAlpha(), 0);
  // Faded, it lets a click through to the content under it.
  EXPECT_NE(f.window.contentView()->hitTest({195, 100}), &bar);

  f.window.sendEvent(Event::scroll({50, 50}, 0, -400, true));
  EXPECT_DOUBLE_EQ(bar.doubleValue(), 0.5);
  EXPECT_EQ(bar.knobAlpha(), 1);
  Rect knob = bar.knobRect();
  EXPECT_EQ(knob.height(), 39.2);  // a fifth of the 196-point track
  EXPECT_EQ(f.window.contentView()->hitTest({191, knob.midY()}), &bar);
  f.env.advance(Scroller::lingerSeconds + Scroller::fadeSeconds / 2);
  EXPECT_NEAR(bar.knobAlpha(), 0.5, 1e-9);
  f.env.advance(Scroller::fadeSeconds);
  EXPECT_EQ(bar.knobAlpha(), 0);
  EXPECT_FALSE(AnimationDriver::hasRunningAnimations());

  // Dragging the knob to the bottom of the track shows the end of the document.
  f.scroll->flashScrollers();
  knob = bar.knobRect();
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {191, knob.midY()}));
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, {191, knob.midY() - 500}));
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {191, knob.midY() - 500}));
  EXPECT_EQ(f.origin().y, 800);
  // A click in the track above the knob pages back.
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {191, 190}));
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {191, 190}));
  EXPECT_EQ(f.origin().y, 610);
  EXPECT_EQ(f.scroll->accessibilityRole(), "AXScrollArea");
  ASSERT_EQ(f.scroll->accessibilityChildren().size(), 2u);
  EXPECT_EQ(f.scroll->accessibilityChildren()[1]->accessibilityRole(), "AXScrollBar");
}

TEST(ScrollView, DrawsOnlyTheShownPartOfTheDocument) {
  ScrollFixture f({200, 1000});
  f.scroll->contentView().scrollToPoint({0, 150});
  auto image = HeadlessDisplay::snapshot(f.window, 1);
  ASSERT_TRUE(image);
  // Window row 0 is the top. The view shows document y 150…350: red (100–200) at the top, then
  // blue (200–300), then red again; nothing of the document spills past the view's right edge.
  EXPECT_EQ(image->pixel(10, 20), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(10, 80), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->pixel(10, 190), (Rgba8{255, 0, 0, 255}));
  EXPECT_NE(image->pixel(250, 100), (Rgba8{255, 0, 0, 255}));
  EXPECT_NE(image->pixel(250, 100), (Rgba8{0, 0, 255, 255}));
}

}  // namespace
}  // namespace platform
