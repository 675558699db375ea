/*
 * Checks the basic controls by sending synthetic mouse and key events through a headless window
 * and comparing the values, sent actions, accessibility answers and pixels that result. Tests that
 * need event dispatch or a window's scale share one fixture, which makes a key window of 400 by
 * 200 points; the pure geometry and value tests use a bare control. Most steps build on the state
 * left by earlier ones, so reordering lines within a test changes what is expected.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/DatePicker.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// A slider that records the value of each action and when its mouse tracking ends.
class RecordingSlider final : public Slider {
 public:
  RecordingSlider() {
    onAction = [this](Control&) { actions.push_back(doubleValue()); };
  }
  std::vector<double> actions;
  std::vector<bool> trackingSeen;
  int trackingEnded = 0;

 protected:
  // Both hooks store the tracking flag as it stands inside the call, which shows that it is
  // already set when tracking begins and already cleared when the end is reported.
  void didBeginTracking() override { trackingSeen.push_back(isTrackingMouse()); }
  void didEndTracking() override {
    trackingSeen.push_back(isTrackingMouse());
    ++trackingEnded;
  }
};

struct ControlWindow {
  // Declared before the window, so it is constructed first and destroyed last; the window lives
  // wholly inside the test environment.
  testing::UIEnvironment env;
  Window window{{0, 0, 400, 200}, WindowStyle::borderless};
  ControlWindow() {
    window.setCanBecomeKey(true);
    window.makeKeyAndOrderFront();
  }
  // Hands back the view with its concrete type, so a test can create, place and keep a control in
  // one expression. The frame is in the content view's coordinates.
  template <typename T>
  std::shared_ptr<T> add(std::shared_ptr<T> view, Rect frame) {
    view->setFrame(frame);
    window.contentView()->addSubview(view);
    return view;
  }
  // Points are in window coordinates and go through the window's own dispatch, so a control gets
  // the event only if the window routes it there.
  void press(Point at, std::uint64_t flags = 0) { window.sendEvent(Event::mouse(Event::Type::leftMouseDown, at, flags)); }
  void drag(Point at) { window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, at)); }
  void release(Point at) { window.sendEvent(Event::mouse(Event::Type::leftMouseUp, at)); }
  void click(Point at) {
    press(at);
    release(at);
  }
};

TEST(Slider, TickMarkValuesSnapWithHalfwayGoingUp) {
  Slider slider;
  slider.setMinValue(1700);
  slider.setMaxValue(6500);
  slider.setNumberOfTickMarks(49);
  slider.setAllowsTickMarkValuesOnly(true);
  // 49 marks over 1700 to 6500 leave 48 gaps of 100. 1749 lies below the middle of its gap and
  // falls to 1700, 1750 is exactly halfway and rises to 1800, and values outside the range are
  // clamped to its ends.
  const std::pair<double, double> cases[] = {{1749, 1700}, {1750, 1800}, {6449, 6400}, {7000, 6500}, {-5, 1700}};
  for (auto [given, kept] : cases) {
    slider.setDoubleValue(given);
    EXPECT_EQ(slider.doubleValue(), kept) << given;
  }
  // Mark indices start at 0, so the last of the 49 is 48; the keyboard step equals one gap between
  // marks.
  EXPECT_EQ(slider.tickMarkValueAtIndex(48), 6500);
  EXPECT_EQ(slider.keyboardStep(), 100);
}

TEST(Slider, DragsSendPerStopWhileContinuousAndOnceOtherwise) {
  ControlWindow w;
  // 0…10 in ten steps over a track of 200 points: a stop every 20 points from x 10.
  auto slider = w.add(std::make_shared<RecordingSlider>(), {0, 100, 220, 28});
  slider->setMaxValue(10);
  slider->setNumberOfTickMarks(11);
  slider->setAllowsTickMarkValuesOnly(true);
  slider->setContinuous(true);
  // The knob's middle in window coordinates, so that the presses below land on the knob or its
  // track.
  double y = slider->convertPointToView({0, slider->knobRect().midY()}, nullptr).y;
  w.press({10, y});                     // on the knob at 0: nothing moves
  // Less the 10 points of offset, x 18 is 0.4 stops and stays at 0; 31, 55 and 72 are 1.05, 2.25
  // and 3.1 and reach stops 1, 2 and 3. 65 and 61 are 2.75 and 2.55, which still round to 3, so
  // they send nothing.
  for (double x : {18.0, 31.0, 55.0, 72.0, 65.0, 61.0}) w.drag({x, y});
  EXPECT_TRUE(slider->isTrackingMouse());
  w.release({61, y});
  EXPECT_EQ(slider->actions, (std::vector<double>{1, 2, 3}));  // back and forth inside stop 3: nothing more
  EXPECT_EQ(slider->trackingSeen, (std::vector<bool>{true, false}));
  EXPECT_EQ(slider->trackingEnded, 1);

  slider->actions.clear();
  slider->setContinuous(false);
  w.press({150, y});  // on the track: the knob jumps to 7
  w.drag({190, y});
  w.release({190, y});
  // Not continuous: the jump to 7 and the drag to 9 stay silent, and only the release sends the
  // final value.
  EXPECT_EQ(slider->actions, (std::vector<double>{9}));

  // Keys and accessibility step a stop and send at once; nothing moves past the ends.
  slider->actions.clear();
  // From 9 the first arrow sends 10; the second is already at the maximum and sends nothing; the
  // decrement then sends 9.
  slider->keyDown(Event::arrow(KeyCode::rightArrow));
  slider->keyDown(Event::arrow(KeyCode::rightArrow));
  EXPECT_TRUE(slider->accessibilityPerformDecrement());
  EXPECT_EQ(slider->actions, (std::vector<double>{10, 9}));
  slider->setEnabled(false);
  EXPECT_FALSE(slider->accessibilityPerformIncrement());
  // On an enabled slider x 20 is half a stop and would round up to 1, so a value still at 9 proves
  // that the click was ignored.
  w.click({20, y});
  EXPECT_EQ(slider->doubleValue(), 9);
}

TEST(Switch, ClicksSpaceAndAccessibilityFlipItAndSendCodeDoesNot) {
  ControlWindow w;
  displayOptions().fullKeyboardAccess = true;
  auto toggle = w.add(std::make_shared<Switch>(), {10, 10, 38, 22});
  std::vector<bool> sent;
  toggle->onAction = [&](Control& c) { sent.push_back(static_cast<Switch&>(c).isOn()); };
  w.click({20, 20});
  w.press({20, 20});
  w.release({200, 150});  // let go outside: no change
  w.window.makeFirstResponder(toggle.get());
  w.window.sendEvent(Event::keyDown(KeyCode::space, " "));
  EXPECT_TRUE(toggle->accessibilityPerformPress());
  // The click turned the switch on, space turned it off and the accessibility press turned it on
  // again. This call turns it off without an action, so three values are sent while the
  // accessibility value below is false.
  toggle->setState(Switch::State::off);
  EXPECT_EQ(sent, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(toggle->accessibilityRole(), "AXCheckBox");
  EXPECT_EQ(toggle->accessibilitySubrole(), "AXSwitch");
  EXPECT_EQ(toggle->accessibilityValue(), AccessibilityValue(false));
  toggle->setEnabled(false);
  w.click({20, 20});
  EXPECT_FALSE(toggle->accessibilityPerformPress());
  EXPECT_EQ(sent.size(), 3u);
}

TEST(SegmentedControl, DistributionsShareTheWidthAsTheyPromise) {
  testing::UIEnvironment env;
  SegmentedControl control({0, 0, 400, 22});
  control.setSegmentCount(3);
  control.setLabel("Daytime", 0);
  control.setLabel("Sunset", 1);
  control.setLabel("Bedtime with a long label", 2);
  auto widths = [&] {
    std::vector<double> out;
    for (Rect r : control.segmentRects()) out.push_back(r.width());
    return out;
  };
  control.setSegmentDistribution(SegmentedControl::Distribution::fit);
  auto natural = widths();
  // The natural widths must leave room to spare, or the fill case below would have nothing to
  // share out.
  EXPECT_LT(natural[0] + natural[1] + natural[2], 400);
  control.setSegmentDistribution(SegmentedControl::Distribution::fill);
  auto fill = widths();
  // Fill gives each segment the same number of extra points, whatever its own width: natural
  // widths totalling 310 would leave 90, or 30 for each.
  double extra = (400 - (natural[0] + natural[1] + natural[2])) / 3;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fill[i], natural[i] + extra, 1e-9);
  control.setSegmentDistribution(SegmentedControl::Distribution::fillEqually);
  EXPECT_EQ(widths(), (std::vector<double>{400.0 / 3, 400.0 / 3, 400.0 / 3}));
  control.setSegmentDistribution(SegmentedControl::Distribution::fillProportionally);
  auto proportional = widths();
  EXPECT_NEAR(proportional[0] + proportional[1] + proportional[2], 400, 1e-9);
  // Proportional filling scales the widths instead, so the ratio between two segments stays what
  // it was at their natural size.
  EXPECT_NEAR(proportional[2] / proportional[0], natural[2] / natural[0], 1e-9);
  // Compared exactly, not within a tolerance: the last segment must end on the control's edge,
  // with no rounding gap.
  EXPECT_EQ(control.segmentRects().back().maxX(), 400);
}

TEST(SegmentedControl, TrackingModesKeysAndAccessibility) {
  ControlWindow w;
  displayOptions().fullKeyboardAccess = true;
  auto control = w.add(std::make_shared<SegmentedControl>(), {0, 0, 300, 22});
  control->setSegmentCount(3);
  for (int i = 0; i < 3; ++i) control->setLabel(std::string(1, static_cast<char>('A' + i)), i);
  control->setSegmentDistribution(SegmentedControl::Distribution::fillEqually);
  control->setSelectedSegment(0);
  std::vector<int> sent;
  control->onAction = [&](Control& c) { sent.push_back(static_cast<SegmentedControl&>(c).selectedSegment()); };
  // Three equal segments over 300 points span 0 to 100, 100 to 200 and 200 to 300, so x 150 is
  // segment 1 and x 250 is segment 2.
  w.click({150, 11});
  w.press({150, 11});
  w.release({250, 11});  // released over another segment: nothing chosen
  control->setEnabled(false, 2);
  w.click({250, 11});
  w.window.makeFirstResponder(control.get());
  w.window.sendEvent(Event::arrow(KeyCode::leftArrow));
  w.window.sendEvent(Event::keyDown(KeyCode::space, " "));
  // The first click sends 1. The release elsewhere and the click on the disabled segment send
  // nothing, and the left arrow and space together send a single 0.
  EXPECT_EQ(sent, (std::vector<int>{1, 0}));
  auto segments = control->accessibilityChildren();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]->accessibilityRole(), "AXRadioButton");
  EXPECT_TRUE(segments[0]->isAccessibilitySelected());
  EXPECT_EQ(segments[1]->accessibilityFrameInParentSpace(), (Rect{100, 0, 100, 22}));
  EXPECT_TRUE(segments[1]->accessibilityPerformPress());
  // Segment 2 is still disabled, so its press is refused and the selection stays at 1.
  EXPECT_FALSE(segments[2]->accessibilityPerformPress());
  EXPECT_EQ(control->selectedSegment(), 1);

  control->setTrackingMode(SegmentedControl::Tracking::selectAny);
  control->setEnabled(true, 2);
  sent.clear();
  // Segment 1 is still selected from the press above; this click adds segment 2 beside it instead
  // of replacing it.
  w.click({250, 11});
  w.click({150, 11});  // toggles segment 1 off
  EXPECT_TRUE(control->isSelectedForSegment(2));
  EXPECT_FALSE(control->isSelectedForSegment(1));
  control->setTrackingMode(SegmentedControl::Tracking::momentary);
  sent.clear();
  w.click({50, 11});
  EXPECT_EQ(sent, (std::vector<int>{0}));  // selected while it is sent, and not after
  EXPECT_EQ(control->selectedSegment(), -1);
}

TEST(DatePicker, KeysAndDigitsEditHoursAndMinutes) {
  ControlWindow w;
  Calendar calendar("Europe/Copenhagen");
  auto picker = w.add(std::make_shared<DatePicker>(), {10, 10, 80, 22});
  picker->setCalendar(calendar);
  picker->setDateValue(*calendar.date(2026, 3, 5, 19, 0));
  std::vector<std::string> sent;
  picker->onAction = [&](Control& c) { sent.push_back(static_cast<DatePicker&>(c).text()); };
  w.window.makeFirstResponder(picker.get());
  struct Step {
    Event event;
    const char* shown;
  };
  // Every digit carries the key code of 0 and differs only in its characters, so the steps pass
  // only if the picker reads the typed text.
  auto digit = [](char d) { return Event::keyDown(KeyCode::digit0, std::string(1, d)); };
  // One continuous editing session that starts on the hour; each step depends on the element and
  // the half-typed digit left by the one before.
  const Step steps[] = {
      {Event::arrow(KeyCode::upArrow), "20:00"},
      {Event::arrow(KeyCode::downArrow), "19:00"},
      {digit('0'), "00:00"},
      {digit('7'), "07:00"},  // two digits finish the hour; the minutes come next
      {digit('5'), "07:05"},
      {digit('9'), "07:59"},
      {Event::arrow(KeyCode::upArrow), "07:00"},  // minutes wrap without carrying into the hour
      {Event::arrow(KeyCode::leftArrow), "07:00"},
      {digit('3'), "03:00"},  // no hour starts with 3 and a second digit: on to the minutes
      {digit('7'), "03:07"},  // nor a minute with 7
      {Event::arrow(KeyCode::leftArrow), "03:07"},
      {digit('2'), "02:07"},
      {digit('9'), "09:07"},  // 29 is no hour: the second digit starts afresh
  };
  for (const auto& s : steps) {
    w.window.sendEvent(s.event);
    EXPECT_EQ(picker->text(), s.shown);
  }
  // Thirteen steps give eleven actions: the two left arrows only move between elements and send
  // nothing.
  EXPECT_EQ(sent, (std::vector<std::string>{"20:00", "19:00", "00:00", "07:00", "07:05", "07:59", "07:00",
                                            "03:00", "03:07", "02:07", "09:07"}));
  // The day stays; the stepper steps the element picked by a click.
  EXPECT_TRUE(calendar.isSameDay(picker->dateValue(), *calendar.date(2026, 3, 5)));
  // Element rectangles are in the picker's own coordinates, while clicks need window coordinates.
  Rect hour = picker->convertRectToView(picker->elementRect(DatePicker::Element::hour), nullptr);
  w.click({hour.midX(), hour.midY()});
  Rect down = picker->convertRectToView(picker->stepperDownRect(), nullptr);
  // Ten steps down from hour 9 pass 0 and wrap to 23, leaving the minutes at 07. The increment
  // that follows wraps 23 back to 00.
  for (int i = 0; i < 10; ++i) w.click({down.midX(), down.midY()});
  EXPECT_EQ(picker->text(), "23:07");
  EXPECT_TRUE(picker->accessibilityPerformIncrement());
  EXPECT_EQ(picker->accessibilityValue(), AccessibilityValue(std::string("00:07")));
}

TEST(ProgressIndicator, SpinnerTurnsWithTheMediaClockOnlyWhileAnimating) {
  ControlWindow w;
  auto spinner = w.add(std::make_shared<ProgressIndicator>(), {10, 10, 16, 16});
  spinner->setStyle(ProgressIndicator::Style::spinning);
  spinner->setControlSize(ProgressIndicator::ControlSize::small);
  EXPECT_EQ(spinner->intrinsicContentSize(), (Size{16, 16}));
  spinner->startAnimation();
  // The test moves the clock by hand, so the phase can be checked against an exact time: a quarter
  // of a second gives 0.25.
  w.env.advance(0.25);
  EXPECT_NEAR(spinner->phase(), 0.25, 1e-9);
  EXPECT_TRUE(AnimationDriver::hasRunningAnimations());
  spinner->stopAnimation();
  w.env.advance(0.1);
  EXPECT_FALSE(AnimationDriver::hasRunningAnimations());
  EXPECT_EQ(spinner->accessibilityRole(), "AXBusyIndicator");
  // Stopped and not displayed when stopped, it draws nothing.
  spinner->setDisplayedWhenStopped(false);
  // At scale 1 one point is one pixel, so the window's coordinates can be used to pick pixels.
  auto image = HeadlessDisplay::snapshot(w.window, 1);
  ASSERT_TRUE(image);
  Rgba8 background = image->pixel(2, 2);
  // Image rows count from the top and window points from the bottom. The spinner covers y 10 to
  // 26, so its middle, 18, is row 182; a scan across its full width must find only the colour
  // sampled outside it.
  for (int x = 10; x < 26; ++x) EXPECT_EQ(image->pixel(x, 200 - 18), background);

  ProgressIndicator bar;
  bar.setIndeterminate(false);
  bar.setDoubleValue(40);
  EXPECT_EQ(bar.accessibilityRole(), "AXProgressIndicator");
  EXPECT_EQ(bar.accessibilityValue(), AccessibilityValue(40.0));
}

TEST(ImageView, ScalingRulesPlaceTheImage) {
  testing::UIEnvironment env;
  // Four bytes for each pixel, in rows of 160 bytes.
  auto image = Image::fromPixels(40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 255), 40 * 4);
  ASSERT_TRUE(image);
  struct Case {
    ImageView::Scaling scaling;
    Size view;
    Rect expected;
  };
  // The image is 40 by 20. In a 20 by 20 view it shrinks by half to 20 by 10 and is centred at y
  // 5. In an 80 by 80 view scaling up doubles it to 80 by 40 at y 20. Unscaled in the small view
  // it hangs over by 10 points on either side, hence x -10.
  const Case cases[] = {
      {ImageView::Scaling::proportionallyDown, {20, 20}, {0, 5, 20, 10}},
      {ImageView::Scaling::proportionallyDown, {80, 80}, {20, 30, 40, 20}},  // never grows
      {ImageView::Scaling::proportionallyUpOrDown, {80, 80}, {0, 20, 80, 40}},
      {ImageView::Scaling::axesIndependently, {80, 80}, {0, 0, 80, 80}},
      {ImageView::Scaling::none, {20, 20}, {-10, 0, 40, 20}},
  };
  for (const auto& c : cases) {
    ImageView view({{0, 0}, c.view});
    view.setImage(*image);
    view.setImageScaling(c.scaling);
    EXPECT_EQ(view.imageRect(), c.expected);
  }
}

TEST(ImageView, SymbolsAreDrawnInTheirTintForTheAppearance) {
  ControlWindow w;
  auto view = ImageView::withSymbol("slider.horizontal.3", 40);
  ASSERT_TRUE(view);
  EXPECT_FALSE(ImageView::withSymbol("no.such.symbol"));
  view->setContentTintColor(DynamicColor::systemRed());
  w.add(view, {0, 0, 60, 60});
  // Counts pixels that are nearly opaque and clearly red; the thresholds leave out the faint
  // pixels of smoothed edges.
  auto dominant = [&](const Image& image) {
    int red = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
      for (int x = 0; x < image.pixelWidth(); ++x) {
        Rgba8 p = image.pixel(x, y);
        if (p.alpha > 200 && p.red > 200 && p.green < 120) ++red;
      }
    }
    return red;
  };
  auto light = view->displayedImage();
  ASSERT_TRUE(light);
  EXPECT_GT(dominant(*light), 20);
  // The image is made at the scale of the window that holds the view, so the view has to be added
  // to the window first.
  EXPECT_EQ(light->scale(), w.window.backingScaleFactor());
  view->setContentTintColor(std::nullopt);  // the label colour: no red left
  EXPECT_EQ(dominant(*view->displayedImage()), 0);
  EXPECT_EQ(view->accessibilityRole(), "AXImage");
}

}  // namespace
}  // namespace platform
