/*
 * Checks the night light curve view: how temperatures and dates become points, how the curve is
 * smoothed and coloured, how labels share the space below it, and what is finally drawn. The
 * arithmetic is tested on bare views and static functions, the drawing in a borderless window
 * whose pixels are read back. A day supplies evenly spaced temperatures, the frame's width spreads
 * them out, and the marker and labels are placed by date on the same scale. The last test covers
 * the glow that follows the temperature slider's knob.
 */
#include "KivoSettings/pages/NightLightCurveView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KivoSettings/pages/GlowView.h"
#include "KivoSettings/pages/TemperatureSlider.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/models/WhitePoint.h"
#include "platform/foundation/Dates.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using platform::Point;
using platform::Rect;
using Day = NightLightSchedule::Day;
using Date = platform::PlistDate;

// The day runs from second 0 to 86400 and has no sunset, which makes positions easy to work out:
// second 43200 is the middle. It is flat only if the given temperatures are equal; they are spread
// evenly from start to end.
Day flatDay(std::vector<double> kelvins) { return Day{Date{0}, Date{86400}, std::nullopt, Date{50400}, false, std::move(kelvins)}; }

// A curve of the given width in a window of its own, as the page's day row holds it.
struct CurveHost {
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<platform::Window> window =
      std::make_shared<platform::Window>(Rect{0, 0, 360, 120}, platform::WindowStyle::borderless);
  std::shared_ptr<NightLightCurveView> curve = std::make_shared<NightLightCurveView>();
  explicit CurveHost(double width = 300) {
    // Set in from the window's corner, so that a mix-up of view and window coordinates reads the
    // wrong pixel.
    curve->setFrame({20, 10, width, 100});
    window->contentView()->addSubview(curve);
  }
  void look(const char* name) { window->setAppearance(platform::Appearance::named(name)); }
  // A pixel of the curve by its own flipped coordinates.
  platform::Rgba8 pixel(const platform::Image& image, double x, double y) const {
    // The curve counts y downwards and the window upwards, hence `maxY` minus y. With the frame
    // {20, 10, 300, 100}, the curve's (150, 50) is the window's (170, 60).
    return qor::testing::pixelAt(image, curve->frame().minX() + x, curve->frame().maxY() - y);
  }
};

TEST(NightLightCurveViewTests, TemperaturesMapToHeightsLinearInMired) {
  struct Case {
    double kelvin, y;
  };
  // Mired is 1000000 / K, and the plot runs from y 9 at 6500 K to 81 at 1700 K; temperatures
  // beyond are held to those edges. For 3400 K, (588.24 - 294.12) / 434.39 = 0.677 of the way up,
  // so y = 9 + 72 × 0.323 = 32.25.
  const Case cases[] = {{6500, 9}, {9000, 9}, {1700, 81}, {1000, 81}, {3400, 9 + 72 * (1 - (588.2352941176471 - 1000000.0 / 3400) / 434.38914027149326)}};
  for (const auto& c : cases) EXPECT_NEAR(NightLightCurveView::heightOfKelvin(c.kelvin), c.y, 1e-9) << c.kelvin;
}

TEST(NightLightCurveViewTests, SmoothingIsAGaussianMeanWithTheEndsRepeated) {
  const std::vector<double> step{0, 0, 0, 0, 10, 10, 10, 10};
  EXPECT_EQ(NightLightCurveView::smoothed(step, 0), step) << "no width, no blur";
  // A single sample has no neighbours but itself, so it comes back unchanged.
  EXPECT_EQ(NightLightCurveView::smoothed({5}, 2), std::vector<double>{5});
  auto flat = NightLightCurveView::smoothed(std::vector<double>(6, 42), 1.5);
  for (double y : flat) EXPECT_NEAR(y, 42, 1e-9) << "a flat line stays flat, also at the ends";

  // Against the plain weighted mean of the neighbourhood.
  const double sigma = 1.2;
  auto out = NightLightCurveView::smoothed(step, sigma);
  // Three sigmas hold nearly the whole weight of the bell: ceil(3.6) = 4 samples on each side.
  const int r = static_cast<int>(std::ceil(3 * sigma));
  const int n = static_cast<int>(step.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0, weights = 0;
    for (int j = -r; j <= r; ++j) {
      double w = std::exp(-double(j) * j / (2 * sigma * sigma));
      // Clamping the index repeats the end samples: for i = 0 and j = -4 it reads sample 0.
      // Treating the missing ones as zero would pull the curve's ends down.
      sum += w * step[static_cast<std::size_t>(std::clamp(i + j, 0, n - 1))];
      weights += w;
    }
    EXPECT_NEAR(out[static_cast<std::size_t>(i)], sum / weights, 1e-9) << i;
  }
  EXPECT_NEAR(out[3] + out[4], 10, 1e-9) << "the step blurs symmetrically about its middle";
}

TEST(NightLightCurveViewTests, PointsPositionsAndTheMarkerFollowTheWidthAndTheDay) {
  NightLightCurveView curve;
  EXPECT_TRUE(curve.curvePoints().empty()) << "no day";
  // There is a day now, but the frame still has no width to spread it over, so there are neither
  // points nor a marker.
  curve.setDay(flatDay({6500, 6500, 6500, 6500, 6500}));
  EXPECT_TRUE(curve.curvePoints().empty()) << "no width";
  EXPECT_FALSE(curve.pointOnCurve(0));
  // Five samples leave four gaps, so they stand 200 / 4 = 50 points apart.
  curve.setFrame({0, 0, 200, 100});
  auto points = curve.curvePoints();
  ASSERT_EQ(points.size(), 5u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(points[i].x, 50.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(points[i].y, 9) << "a day at 6500 K runs along the plot's top edge";
  }
  curve.setDay(flatDay({1700, 1500}));
  for (auto p : curve.curvePoints()) EXPECT_DOUBLE_EQ(p.y, 81) << "1700 K or less lies on the bottom edge";

  // Positions of dates, held to the view.
  EXPECT_DOUBLE_EQ(curve.xPosition(Date{-500}), 0);
  // 43200 / 86400 × 200 = 100. Dates before the start or after the end are held to 0 and 200.
  EXPECT_DOUBLE_EQ(curve.xPosition(Date{43200}), 100);
  EXPECT_DOUBLE_EQ(curve.xPosition(Date{90000}), 200);
  // Start and end are equal, so the share of the day would be a division by zero; dates go to the
  // left edge instead.
  curve.setDay(Day{Date{100}, Date{100}, std::nullopt, Date{100}, false, {6500, 1700}});
  EXPECT_DOUBLE_EQ(curve.xPosition(Date{5000}), 0) << "a day that does not run forward";

  // The marker's point: between two smoothed samples, linearly; held to the ends.
  curve.setDay(flatDay({6500, 1700, 1700}));
  points = curve.curvePoints();
  // Three samples across 200 points lie at 0, 100 and 200, so 50 is halfway between the first two.
  // The expected height comes from the view's own points, because smoothing has moved them away
  // from 9 and 81.
  auto mid = curve.pointOnCurve(50);
  ASSERT_TRUE(mid);
  EXPECT_DOUBLE_EQ(mid->x, 50);
  EXPECT_NEAR(mid->y, (points[0].y + points[1].y) / 2, 1e-9);
  EXPECT_NEAR(curve.pointOnCurve(-30)->y, points[0].y, 1e-9);
  EXPECT_NEAR(curve.pointOnCurve(200)->y, points[2].y, 1e-9);
}

TEST(NightLightCurveViewTests, TheGradientKeepsStopsOnlyWhereTheTemperatureChanges) {
  // One sample spans no distance, so there is no gradient to make.
  EXPECT_TRUE(NightLightCurveView::gradient({6500}, 0, 1).empty());
  // Nine samples lie at i / 8. Kept are the first and the last of each run: 0 and 2 for 6500 K, 3
  // and 7 for 3400 K, and 8 for the end. The ones inside a run add nothing, as the colour there
  // does not change.
  auto stops = NightLightCurveView::gradient({6500, 6500, 6500, 3400, 3400, 3400, 3400, 3400, 1900}, 0, 1);
  std::vector<double> locations;
  for (const auto& stop : stops) locations.push_back(stop.location);
  EXPECT_EQ(locations, (std::vector<double>{0, 2 / 8.0, 3 / 8.0, 7 / 8.0, 1}));
  EXPECT_EQ(stops[0].color, platform::Color::sRGB(1, 1, 1, 1)) << "6500 K is white";
  WhitePoint warm(3400);
  EXPECT_EQ(stops[2].color, platform::Color::sRGB(warm.red, warm.green, warm.blue, 1));

  // The second argument darkens, multiplying the colour by 1 - 0.28 = 0.72; the third becomes the
  // alpha and leaves the colour alone.
  auto washed = NightLightCurveView::gradient({3400, 6500}, 0.28, 0.9);
  ASSERT_EQ(washed.size(), 2u);
  EXPECT_NEAR(washed[0].color.red, warm.red * 0.72, 1e-12);
  EXPECT_NEAR(washed[0].color.blue, warm.blue * 0.72, 1e-12);
  EXPECT_DOUBLE_EQ(washed[1].color.green, 0.72);
  EXPECT_DOUBLE_EQ(washed[1].color.alpha, 0.9);
}

TEST(NightLightCurveViewTests, FadeMasksRunFromTheBottomValueToTheTopValue) {
  auto light = NightLightCurveView::fadeMask(0.95, 0.25);
  EXPECT_EQ(light[0], 64);    // 0.25 × 255 + 0.5 = 64.25
  EXPECT_EQ(light[63], 242);  // 0.95 × 255 + 0.5 = 242.75
  // The steps are even over indexes 0 to 63. At 21, a third of the way, 0.25 + 0.7 / 3 = 0.4833,
  // and 0.4833 × 255 + 0.5 = 123.75 is cut to 123.
  EXPECT_EQ(light[21], static_cast<int>((0.25 + 0.7 * 21 / 63) * 255 + 0.5));
  auto dark = NightLightCurveView::fadeMask(0.75, 0.1);
  EXPECT_EQ(dark[0], 26);
  EXPECT_EQ(dark[63], 191);
}

TEST(NightLightCurveViewTests, LabelsKeepTheirOrderNeverOverlapAndStayInside) {
  NightLightCurveView curve;
  curve.setFrame({0, 0, 300, 100});
  curve.setDay(flatDay({6500, 6500}));
  // Measures with the view's own font and rounds up to whole points, so the expected positions
  // hold whatever font the machine supplies.
  auto width = [](const std::string& text) {
    return std::ceil(platform::TextLayout::measure(platform::AttributedString(text, {NightLightCurveView::labelFont()})).width);
  };
  // Alone and with room, a label is centred under its date.
  curve.setLabels({{"Bedtime 22:00", Date{43200}}});
  auto placed = curve.layoutLabels();
  ASSERT_EQ(placed.size(), 1u);
  // Second 43200 is at x 150 in a view 300 wide, and half the label lies on each side.
  EXPECT_DOUBLE_EQ(placed[0].rect.minX(), 150 - width("Bedtime 22:00") / 2);
  EXPECT_DOUBLE_EQ(placed[0].rect.minY(), 85);

  // Near the edges: pulled inside.
  curve.setLabels({{"Wake 07:00", Date{0}}, {"Bedtime 22:00", Date{86400}}});
  placed = curve.layoutLabels();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_DOUBLE_EQ(placed[0].rect.minX(), 0);
  EXPECT_DOUBLE_EQ(placed[1].rect.maxX(), 300);

  // Two close together: side by side, 8 points apart, centred as a pair on their ideal places.
  curve.setLabels({{"Sunset 21:40", Date{40000}}, {"Bedtime 22:00", Date{41000}}});
  placed = curve.layoutLabels();
  ASSERT_EQ(placed.size(), 2u);
  double a = width("Sunset 21:40"), b = width("Bedtime 22:00");
  EXPECT_DOUBLE_EQ(placed[1].rect.minX(), placed[0].rect.maxX() + 8);
  // Both values say where the pair's left edge would be if one label had its ideal place; for the
  // second, the first label and the gap are taken off. Their mean shares the shift evenly between
  // the two.
  double idealA = 300 * 40000 / 86400.0 - a / 2, idealB = 300 * 41000 / 86400.0 - b / 2 - (a + 8);
  EXPECT_NEAR(placed[0].rect.minX(), (idealA + idealB) / 2, 1e-9);

  // A chain: the third joins the pair it would touch, and the group is pushed left from the edge.
  curve.setLabels({{"Wake 07:00", Date{60000}}, {"Sunset 21:40", Date{70000}}, {"Bedtime 22:00", Date{86000}}});
  placed = curve.layoutLabels();
  ASSERT_EQ(placed.size(), 3u);
  // The tiny allowance covers rounding, since the gap is the result of several additions.
  for (std::size_t i = 1; i < placed.size(); ++i) EXPECT_GE(placed[i].rect.minX(), placed[i - 1].rect.maxX() + 8 - 1e-9);
  EXPECT_LE(placed.back().rect.maxX(), 300 + 1e-9);
  EXPECT_EQ(placed[0].text, "Wake 07:00");

  // Wider than the view: the group starts left of the edge and ends at it.
  curve.setFrame({0, 0, 60, 100});
  curve.setLabels({{"Wake 07:00", Date{0}}, {"Bedtime 22:00", Date{200}}});
  placed = curve.layoutLabels();
  EXPECT_LT(placed[0].rect.minX(), 0);
  // When the group cannot fit, its right end stays inside and its start is what gets lost.
  EXPECT_DOUBLE_EQ(placed[1].rect.maxX(), 60);
}

TEST(NightLightCurveViewTests, IntrinsicHeightIsOneLabelLineBelowThePlot) {
  NightLightCurveView curve;
  double line = std::ceil(platform::TextLayout::measure(platform::AttributedString("Ag", {platform::Font::system(11)})).height);
  // Labels begin at y 85, just below the plot, and need one line. There is no width of its own,
  // because the curve takes what its row gives it.
  EXPECT_DOUBLE_EQ(curve.intrinsicContentSize().height, line + 85);
  EXPECT_EQ(curve.intrinsicContentSize().width, platform::View::noIntrinsicMetric);
}

TEST(NightLightCurveViewTests, DrawsTheBandTheLineAndTheMarkerInBothLooks) {
  for (const char* look : {"Aqua", "DarkAqua"}) {
    CurveHost host;
    host.look(look);
    bool dark = std::string(look) == "DarkAqua";
    // Taken before the curve has a day, as the background that the later pictures are compared
    // with.
    auto bare = platform::HeadlessDisplay::snapshot(*host.window, 1);
    ASSERT_TRUE(bare);
    platform::Rgba8 background = host.pixel(*bare, 150, 50);

    // Without a day nothing is drawn, labels included.
    host.curve->setLabels({{"Wake 07:00", Date{0}}});
    auto empty = platform::HeadlessDisplay::snapshot(*host.window, 1);
    // The label is held to the left edge and would cover this spot if it were drawn.
    EXPECT_EQ(host.pixel(*empty, 5, 90), background) << look;

    // A day at daylight all through: a white band under a white line along the top edge.
    host.curve->setDay(flatDay(std::vector<double>(301, 6500)));
    // 301 samples over 300 points give one sample per point.
    auto white = platform::HeadlessDisplay::snapshot(*host.window, 1);
    auto top = host.pixel(*white, 150, 12);
    auto low = host.pixel(*white, 150, 78);
    // One pixel is just under the line at 9, the other just above the bottom edge at 81, so the
    // fade must show between them. On a light background white stands out little, so no minimum
    // difference is asked there.
    EXPECT_GT(top.red, low.red + (dark ? 60 : 0)) << look << ": strongest at the top";
    EXPECT_NEAR(top.red, top.blue, 2) << look << ": white, not tinted";
    if (!dark) {
      EXPECT_GE(top.red, 240);
    }

    // All at 1700 K: the line lies on the bottom edge and the band is empty.
    host.curve->setDay(flatDay(std::vector<double>(301, 1700)));
    // Noon puts the marker at x 150, well away from the pixel at x 60 that has to stay background.
    host.curve->setNow(Date{43200});
    auto warm = platform::HeadlessDisplay::snapshot(*host.window, 1);
    EXPECT_EQ(host.pixel(*warm, 60, 50), background) << look << ": nothing above the line";
    // The marker at noon sits on the curve in the accent colour.
    auto marker = host.pixel(*warm, 150, 81);
    platform::Color accent = dark ? platform::Color::sRGB(0, 122.0 / 255, 1) : platform::Color::sRGB(0.3375, 0.509375, 0.75);
    EXPECT_NEAR(marker.blue, accent.blue * 255, 3) << look;
    EXPECT_NEAR(marker.red, accent.red * 255, 3) << look;
  }
}

TEST(NightLightCurveViewTests, RendersRealDaysAtSeveralTimes) {
  platform::Calendar calendar("Europe/Copenhagen");
  // Place and time zone are fixed, so sunset and the curve do not depend on the machine that runs
  // the test.
  NightLightSchedule schedule{NightLightSettings{}, calendar, ZoneTable::Place{55.6667, 12.5833}};
  struct Case {
    const char* name;
    int month, day, hour, minute;
    NightLightSettings::Mode mode;
  };
  const Case cases[] = {
      {"night-light-curve-winter-morning", 12, 21, 8, 30, NightLightSettings::Mode::location},
      {"night-light-curve-summer-evening", 6, 21, 21, 15, NightLightSettings::Mode::location},
      {"night-light-curve-times-night", 3, 10, 23, 40, NightLightSettings::Mode::times},
      {"night-light-curve-early-hours", 9, 1, 3, 0, NightLightSettings::Mode::location},
  };
  for (const auto& c : cases) {
    for (const char* look : {"Aqua", "DarkAqua"}) {
      // 332 points wide with 333 samples, again one per point.
      CurveHost host(332);
      host.look(look);
      schedule.settings.mode = c.mode;
      Date now = *calendar.date(2026, c.month, c.day, c.hour, c.minute);
      auto day = schedule.day(now, 333);
      host.curve->setDay(day);
      host.curve->setNow(now);
      std::vector<NightLightCurveView::Label> labels{{"Wake " + platform::Dates::shortTime(day.start, "en_US", calendar.timeZone()), day.start}};
      // A day may come without a sunset, and then it gets no label.
      if (day.sunset) labels.push_back({"Sunset " + platform::Dates::shortTime(*day.sunset, "en_US", calendar.timeZone()), *day.sunset});
      labels.push_back({"Bedtime " + platform::Dates::shortTime(day.bedtime, "en_US", calendar.timeZone()), day.bedtime});
      host.curve->setLabels(labels);
      auto image = platform::HeadlessDisplay::snapshot(*host.window, 1);
      ASSERT_TRUE(image);
      // Asks the view where the marker belongs, as the curve's height at a real time is not known
      // beforehand.
      auto marker = host.curve->pointOnCurve(host.curve->xPosition(now));
      ASSERT_TRUE(marker);
      auto dot = host.pixel(*image, marker->x, marker->y);
      // The accent colour has more blue than red, while the curve's own tint runs from white to
      // warm, so blue here means the marker was drawn.
      EXPECT_GT(dot.blue, dot.red) << c.name << ": the marker is on the curve";
      auto placed = host.curve->layoutLabels();
      for (std::size_t i = 1; i < placed.size(); ++i) EXPECT_GE(placed[i].rect.minX(), placed[i - 1].rect.maxX());
      platform::HeadlessDisplay::writeArtifact(*host.window, std::string(c.name) + (std::string(look) == "Aqua" ? "-light" : "-dark"));
    }
  }
}

TEST(NightLightCurveViewTests, TheGlowFollowsTheKnobAndNeverTakesAClick) {
  CurveHost host;
  auto container = std::make_shared<platform::View>(Rect{10, 10, 300, 60});
  auto glow = std::make_shared<GlowView>();
  auto slider = std::make_shared<TemperatureSlider>();
  // The glow is added before the slider and so lies beneath it in the same container.
  container->addSubview(glow);
  container->addSubview(slider);
  host.window->contentView()->addSubview(container);
  slider->setFrame({0, 10, 300, slider->intrinsicContentSize().height});
  slider->setMinValue(1700);
  slider->setMaxValue(6500);
  // 49 marks leave 48 gaps, (6500 - 1700) / 48 = 100 K each.
  slider->setNumberOfTickMarks(49);
  slider->setAllowsTickMarkValuesOnly(true);
  slider->setDoubleValue(6500);
  slider->setGlow(glow.get());
  slider->positionGlow();
  auto knob = slider->convertRectToView(slider->knobRect(), container.get());
  // A square of 40 points centred on the knob, given in the container's coordinates because the
  // two views are siblings.
  EXPECT_EQ(glow->frame(), (Rect{knob.midX() - 20, knob.midY() - 20, 40, 40}));

  glow->setColor(platform::Color::sRGB(1, 0.5, 0.2));
  slider->setDoubleValue(1700);
  slider->layoutSubtreeIfNeeded();
  // Called directly, so the glow is placed anew even if the slider did not count itself as needing
  // layout.
  slider->layout();
  knob = slider->convertRectToView(slider->knobRect(), container.get());
  EXPECT_DOUBLE_EQ(glow->frame().midX(), knob.midX()) << "layout places it again";

  // A press in the glow's middle lands on the slider.
  Point inWindow = container->convertPointToView({glow->frame().midX(), glow->frame().midY()}, nullptr);
  EXPECT_EQ(host.window->contentView()->hitTest(inWindow), slider.get());
  auto image = platform::HeadlessDisplay::snapshot(*host.window, 1);
  ASSERT_TRUE(image);
  // 14 points from the centre is outside the knob but within the glow's radius of 20.
  auto edge = qor::testing::pixelAt(*image, inWindow.x + 14, inWindow.y);
  EXPECT_GT(edge.red, edge.blue) << "the warm glow shows beside the knob";
  glow->setColor(std::nullopt);
  auto plain = platform::HeadlessDisplay::snapshot(*host.window, 1);
  auto bare = qor::testing::pixelAt(*plain, inWindow.x + 14, inWindow.y);
  EXPECT_NEAR(bare.red, bare.blue, 3) << "no colour, no glow";
}

}  // namespace
}  // namespace kivo
