#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/NightLightSchedule.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace kivo {

// One day of the night light, from the wake time to the next: a band whose height and colour
// follow the colour temperature (warm and low, daylight white and high), a marker at the
// current time on the curve, and the times of the day's changes as labels under the band.
// It holds only what the page last gave it.
class NightLightCurveView final : public platform::View {
 public:
  using Date = platform::PlistDate;
  struct Label {
    std::string text;
    Date date;
    friend bool operator==(const Label&, const Label&) = default;
  };
  struct PlacedLabel {
    std::string text;
    platform::Rect rect;
    friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
  };

  // The plot (the view is flipped: y grows downwards) and the label line under it.
  static constexpr double plotTop = 9;
  static constexpr double plotHeight = 72;
  static constexpr double plotBottom = plotTop + plotHeight;
  static constexpr double labelTop = 85;
  static constexpr double labelGap = 8;
  static constexpr double smoothingWidth = 6;
  static constexpr double cornerRadius = 8;
  static constexpr int fadeMaskRows = 64;

  NightLightCurveView();

  const std::optional<NightLightSchedule::Day>& day() const { return day_; }
  void setDay(std::optional<NightLightSchedule::Day> day);
  const std::optional<Date>& now() const { return now_; }
  void setNow(std::optional<Date> now);
  const std::vector<Label>& labels() const { return labels_; }
  void setLabels(std::vector<Label> labels);

  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  // The height of a colour temperature in the plot, linear in mired: 9 at 6500 K, 81 at
  // 1700 K and below.
  static double heightOfKelvin(double kelvin);
  // A Gaussian blur of standard deviation `sigma` samples, the end samples standing in for
  // those beyond the ends.
  static std::vector<double> smoothed(const std::vector<double>& values, double sigma);
  // The smoothed samples of the day at this view's width, one every width / (n − 1) points.
  std::vector<platform::Point> curvePoints() const;
  // Where a date lies across the view, held to its width.
  double xPosition(Date date) const;
  // The point of the smoothed curve above a position, linear between two samples.
  std::optional<platform::Point> pointOnCurve(double x) const;
  // The colour stops of a day's temperatures, one only where the temperature changes, each
  // washed towards black by `wash` and given `alpha`.
  static std::vector<platform::GradientStop> gradient(const std::vector<double>& kelvins, double wash, double alpha);
  // The strength of the band's fade, row 0 at the plot's bottom edge and row 63 at its top.
  static std::array<std::uint8_t, fadeMaskRows> fadeMask(double top, double bottom);
  // The labels placed left to right, never overlapping, under their dates where there is room.
  std::vector<PlacedLabel> layoutLabels() const;
  static const platform::Font& labelFont();

 private:
  static const std::optional<platform::Image>& fadeMaskImage(bool dark);
  std::optional<NightLightSchedule::Day> day_;
  std::optional<Date> now_;
  std::vector<Label> labels_;
};

}  // namespace kivo
