/*
 * Turns a day's list of colour temperatures into a drawn curve. The setters store what they are
 * given and ask for a redraw; draw() then derives the rest from that state and the current width.
 * Temperatures become heights, the heights are blurred into curve points, and those points shape
 * the band, the line and the marker's place. The colours come from the unblurred temperatures,
 * with stops at the same fractions of the width as the points. Labels are measured and spread
 * apart on their own, from their dates.
 */
#include "KivoSettings/pages/NightLightCurveView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KivoSettings/controls/SettingsColors.h"
#include "core/models/WhitePoint.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// Mired is a million divided by kelvin, so the warm end has the larger number: for 1700 K and 6500
// K about 588.2 and 153.8.
constexpr double warmestMired = 1000000.0 / NightLightSettings::minimumKelvin;
constexpr double coolestMired = 1000000.0 / NightLightSettings::maximumKelvin;

// A view without an effective appearance, or without a match, counts as light.
bool isDarkAppearance(const platform::View& view) {
  auto appearance = view.effectiveAppearance();
  if (!appearance) return false;
  auto match = appearance->bestMatch({platform::Appearance::aqua, platform::Appearance::darkAqua});
  return match && *match == platform::Appearance::darkAqua;
}

Size measured(const std::string& text) {
  Size size = platform::TextLayout::measure(platform::AttributedString(text, {NightLightCurveView::labelFont()}));
  // Rounded up to whole points so that a label's rectangle is not smaller than its text: a width
  // of 41.2 becomes 42.
  return {std::ceil(size.width), std::ceil(size.height)};
}

// A group's width: its labels side by side with the gap between each two.
double groupWidth(const std::vector<Size>& sizes, std::size_t first, std::size_t end) {
  double width = 0;
  for (std::size_t k = first; k < end; ++k) width += sizes[k].width + (k > first ? NightLightCurveView::labelGap : 0);
  return width;
}

}  // namespace

NightLightCurveView::NightLightCurveView() = default;

const platform::Font& NightLightCurveView::labelFont() {
  // One font serves measuring and drawing; if the two differed, the rectangles from layoutLabels()
  // would no longer fit the text.
  static const platform::Font font = platform::Font::system(11);
  return font;
}

void NightLightCurveView::setDay(std::optional<NightLightSchedule::Day> day) {
  day_ = std::move(day);
  // Nothing derived from the day is kept, so asking for a redraw is enough to bring the curve up
  // to date.
  setNeedsDisplay();
}

void NightLightCurveView::setNow(std::optional<Date> now) {
  now_ = now;
  setNeedsDisplay();
}

void NightLightCurveView::setLabels(std::vector<Label> labels) {
  labels_ = std::move(labels);
  setNeedsDisplay();
}

platform::Size NightLightCurveView::intrinsicContentSize() const {
  // Measured once and kept for later calls, as the font is fixed. The labels share a single line,
  // so one line height below labelTop is enough.
  static const double lineHeight = measured("Ag").height;
  return {noIntrinsicMetric, lineHeight + labelTop};
}

double NightLightCurveView::heightOfKelvin(double kelvin) {
  // The share of the way from the warm end to the cool end. For 3400 K, about 294.1 mired, it is
  // 294.1 / 434.4 = 0.677, which gives a height of 9 + 72 × 0.323, about 32.3.
  double t = (warmestMired - 1000000.0 / kelvin) / (warmestMired - coolestMired);
  // Written as a negated test so that a NaN also lands on the bottom edge.
  if (!(t > 0)) return plotBottom;
  return plotTop + plotHeight * (1 - std::min(t, 1.0));
}

std::vector<double> NightLightCurveView::smoothed(const std::vector<double>& values, double sigma) {
  if (!(sigma > 0) || values.size() < 2) return values;
  // Three standard deviations hold nearly the whole bell, so samples further away are left out.
  // The kernel is symmetric and just one half of it is stored.
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> weights(static_cast<std::size_t>(r) + 1);
  for (int j = 0; j <= r; ++j) weights[static_cast<std::size_t>(j)] = std::exp(-double(j) * j / (2 * sigma * sigma));
  double norm = weights[0];
  for (int j = 1; j <= r; ++j) norm += 2 * weights[static_cast<std::size_t>(j)];
  const auto n = static_cast<std::ptrdiff_t>(values.size());
  std::vector<double> out(values.size());
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double y = values[static_cast<std::size_t>(i)];
    double sum = 0;
    for (int j = 1; j <= r; ++j) {
      double before = values[static_cast<std::size_t>(std::max<std::ptrdiff_t>(i - j, 0))];
      double after = values[static_cast<std::size_t>(std::min<std::ptrdiff_t>(i + j, n - 1))];
      // Adding up differences from the sample gives the same result as a normalised weighted mean,
      // but leaves a flat stretch exactly as it was. With sigma 1, the samples 0, 0, 0, 1, 1, 1
      // give 0.30 and 0.70 on either side of the step.
      sum += weights[static_cast<std::size_t>(j)] * (before + after - 2 * y);
    }
    out[static_cast<std::size_t>(i)] = y + sum / norm;
  }
  return out;
}

std::vector<platform::Point> NightLightCurveView::curvePoints() const {
  const double width = bounds().width();
  if (!day_ || day_->kelvins.size() < 2 || !(width > 0)) return {};
  const auto& kelvins = day_->kelvins;
  const double step = width / static_cast<double>(kelvins.size() - 1);
  std::vector<double> heights;
  heights.reserve(kelvins.size());
  for (double kelvin : kelvins) heights.push_back(heightOfKelvin(kelvin));
  // The blur is set in points and smoothed() wants samples, hence the division. At a width of 240
  // with 121 samples the step is 2 and sigma is 3, so the curve looks equally soft at other sample
  // counts.
  heights = smoothed(heights, smoothingWidth / step);
  std::vector<Point> points;
  points.reserve(heights.size());
  for (std::size_t i = 0; i < heights.size(); ++i) points.push_back({static_cast<double>(i) * step, heights[i]});
  return points;
}

double NightLightCurveView::xPosition(Date date) const {
  if (!day_) return 0;
  double span = day_->end.secondsSinceReferenceDate - day_->start.secondsSinceReferenceDate;
  // A day of no length would divide by zero, so its dates go to the left edge.
  if (!(span > 0)) return 0;
  double fraction = (date.secondsSinceReferenceDate - day_->start.secondsSinceReferenceDate) / span;
  return std::clamp(fraction, 0.0, 1.0) * bounds().width();
}

std::optional<platform::Point> NightLightCurveView::pointOnCurve(double x) const {
  const double width = bounds().width();
  auto points = curvePoints();
  if (points.size() < 2 || !(width > 0)) return std::nullopt;
  const double last = static_cast<double>(points.size() - 1);
  double p = std::clamp(x / width * last, 0.0, last);
  // Held to the last but one sample so that i + 1 exists. At the right edge the fraction is then
  // 1, which gives the last point itself.
  auto i = std::min(static_cast<std::size_t>(p), points.size() - 2);
  double y = points[i].y + (p - static_cast<double>(i)) * (points[i + 1].y - points[i].y);
  return Point{x, y};
}

std::vector<platform::GradientStop> NightLightCurveView::gradient(const std::vector<double>& kelvins, double wash,
                                                                  double alpha) {
  if (kelvins.size() < 2) return {};
  std::vector<platform::GradientStop> stops;
  const std::size_t n = kelvins.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Both samples beside a change stay, so the colour turns between those two and not across the
    // whole flat stretch. Of 6500, 6500, 4000, 4000, 4000, 6500 only the fourth is dropped. The
    // tests for the ends come first and keep the neighbour lookups inside the list.
    bool keeps = i == 0 || i + 1 == n || kelvins[i] != kelvins[i - 1] || kelvins[i] != kelvins[i + 1];
    if (!keeps) continue;
    double red = 1, green = 1, blue = 1;
    // From the maximum upwards the colour is plain white, without asking WhitePoint.
    if (kelvins[i] < NightLightSettings::maximumKelvin) {
      WhitePoint gains(kelvins[i]);
      red = gains.red;
      green = gains.green;
      blue = gains.blue;
    }
    stops.push_back({static_cast<double>(i) / static_cast<double>(n - 1),
                     platform::Color::sRGB(red * (1 - wash), green * (1 - wash), blue * (1 - wash), alpha)});
  }
  return stops;
}

std::array<std::uint8_t, NightLightCurveView::fadeMaskRows> NightLightCurveView::fadeMask(double top, double bottom) {
  std::array<std::uint8_t, fadeMaskRows> rows{};
  for (int i = 0; i < fadeMaskRows; ++i) {
    // Linear from `bottom` in row 0 to `top` in the last row, then rounded to a byte: 0.25 becomes
    // 64 and 0.95 becomes 242.
    double value = bottom + (top - bottom) * i / double(fadeMaskRows - 1);
    rows[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(std::floor(value * 255 + 0.5), 0.0, 255.0));
  }
  return rows;
}

const std::optional<platform::Image>& NightLightCurveView::fadeMaskImage(bool dark) {
  // Our masks clip by alpha and are laid upright, so the image's top row is the plot's top:
  // the rows go in from the last, and each row's strength is its alpha.
  auto make = [](double top, double bottom) {
    auto rows = fadeMask(top, bottom);
    std::vector<std::uint8_t> pixels;
    pixels.reserve(fadeMaskRows * 4);
    for (int row = fadeMaskRows - 1; row >= 0; --row) {
      std::uint8_t v = rows[static_cast<std::size_t>(row)];
      pixels.insert(pixels.end(), {v, v, v, v});
    }
    return platform::Image::fromPixels(1, fadeMaskRows, pixels, 4);
  };
  // Both masks are made on the first call and then shared by the views of this class. The dark one
  // is weaker throughout.
  static const std::optional<platform::Image> light = make(0.95, 0.25);
  static const std::optional<platform::Image> darkMask = make(0.75, 0.1);
  return dark ? darkMask : light;
}

std::vector<NightLightCurveView::PlacedLabel> NightLightCurveView::layoutLabels() const {
  const double width = bounds().width();
  std::vector<Size> sizes;
  std::vector<double> centres;
  for (const auto& label : labels_) {
    sizes.push_back(measured(label.text));
    centres.push_back(xPosition(label.date));
  }
  // The start that brings a group's labels closest to their dates: the mean of the starts each
  // label would like for the whole group. Widths of 50 centred on 60 and 80 want 35 and -3, so the
  // group starts at 16 and both labels lie 19 off their dates. The right-hand limit is applied
  // last and wins over the left one.
  auto groupStart = [&](std::size_t first, std::size_t end) {
    double sum = 0;
    double offset = 0;
    for (std::size_t k = first; k < end; ++k) {
      sum += centres[k] - sizes[k].width / 2 - offset;
      offset += sizes[k].width + labelGap;
    }
    double start = sum / static_cast<double>(end - first);
    if (start <= 0) start = 0;
    double g = groupWidth(sizes, first, end);
    if (start > width - g) start = width - g;
    return start;
  };
  struct Group {
    std::size_t first, end;
    double start;
  };
  std::vector<Group> stack;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    std::size_t first = i;
    double u = groupStart(i, i + 1);
    // A label that would come closer than the gap to the group before it joins that group. The
    // merged group may move left and touch the next one back, so the test repeats until there is
    // room. Labels keep the order of the list, which should therefore be in date order.
    while (!stack.empty()) {
      const Group& top = stack.back();
      if (!(u < top.start + groupWidth(sizes, top.first, top.end) + labelGap)) break;
      // Read before the pop, which leaves `top` referring to a removed element.
      first = top.first;
      stack.pop_back();
      u = groupStart(first, i + 1);
    }
    stack.push_back({first, i + 1, u});
  }
  std::vector<PlacedLabel> placed;
  for (const auto& group : stack) {
    double x = group.start;
    for (std::size_t k = group.first; k < group.end; ++k) {
      placed.push_back({labels_[k].text, Rect{x, labelTop, sizes[k].width, sizes[k].height}});
      x += sizes[k].width + labelGap;
    }
  }
  return placed;
}

void NightLightCurveView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  if (!day_) return;
  auto points = curvePoints();
  if (points.size() < 2) return;
  const bool dark = isDarkAppearance(*this);
  const double width = bounds().width();
  const Rect plot{0, plotTop, width, plotHeight};

  // The area between the curve and the plot's bottom edge, closed so that it can serve as a clip.
  platform::Path band;
  band.moveTo({plot.minX(), plot.maxY()});
  for (const auto& point : points) band.lineTo(point);
  band.lineTo({plot.maxX(), plot.maxY()});
  band.close();

  // The plot with its bottom corners rounded, its top edge square.
  platform::Path rounded;
  // With y growing downwards, the angles from 0 to π/2 run from the right side to the bottom, and
  // those from π/2 to π from the bottom to the left side.
  rounded.moveTo({plot.minX(), plot.minY()});
  rounded.lineTo({plot.maxX(), plot.minY()});
  rounded.addArc({plot.maxX() - cornerRadius, plot.maxY() - cornerRadius}, cornerRadius, 0, std::numbers::pi / 2,
                 false);
  rounded.addArc({plot.minX() + cornerRadius, plot.maxY() - cornerRadius}, cornerRadius, std::numbers::pi / 2,
                 std::numbers::pi, false);
  rounded.close();

  const Point gradientStart{plot.minX(), 0};
  const Point gradientEnd{plot.maxX(), 0};
  // The clips add up: colour lands where the rounded plot, the band and the mask overlap. The
  // restore below lifts them, or the line and the marker would be cut as well.
  context.save();
  context.clip(rounded);
  context.clip(band);
  // Without a mask the band is drawn unfaded rather than not at all.
  if (const auto& mask = fadeMaskImage(dark)) context.clipToMask(*mask, plot);
  context.drawLinearGradient(gradient(day_->kelvins, 0, 1), gradientStart, gradientEnd);
  context.restore();

  platform::Path line;
  line.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
  context.save();
  context.setLineWidth(1.5);
  context.setLineJoin(platform::LineJoin::round);
  context.setLineCap(platform::LineCap::butt);
  // In the light the line is the band's colour darkened to 72 per cent; in the dark it is the
  // colour itself, slightly see-through.
  context.strokeLinearGradient(line, dark ? gradient(day_->kelvins, 0, 0.9) : gradient(day_->kelvins, 0.28, 1),
                               gradientStart, gradientEnd);
  context.restore();

  // Dynamic colours resolve against the appearance in effect, so resolving them outside this block
  // could give the marker and labels the wrong theme.
  performWithEffectiveAppearance([&] {
    if (now_) {
      if (auto point = pointOnCurve(xPosition(*now_))) {
        platform::Color accent = SettingsColors::switchTrackOn().resolved();
        // A pale disc of radius 8 goes down first and a solid one of radius 4 on top of it, both
        // centred on the curve.
        context.setFillColor(accent.withAlpha(0.28));
        context.fill(platform::Path::ellipse({point->x - 8, point->y - 8, 16, 16}));
        context.setFillColor(accent.withAlpha(1));
        context.fill(platform::Path::ellipse({point->x - 4, point->y - 4, 8, 8}));
      }
    }
    platform::TextAttributes attributes{labelFont(), platform::DynamicColor::secondaryLabel().resolved()};
    for (const auto& label : layoutLabels()) {
      platform::TextLayout(platform::AttributedString(label.text, attributes)).draw(context, label.rect.origin);
    }
  });
}

}  // namespace kivo
