#pragma once

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "shared/SetupDoodle.h"

namespace kivo {

// Where the doodles around the setup window go: one in each of six areas along its left and
// right edges, each doodle used once, at a random size and tilt.
namespace SetupScatter {

struct Placement {
  SetupDoodle doodle = SetupDoodle::star;
  platform::Point center;  // in the scatter view's flipped coordinates
  double side = 0;
  double angle = 0;  // degrees
  friend bool operator==(const Placement&, const Placement&) = default;
};

// A uniform number in a closed range, from whatever random source the caller trusts.
using Random = std::function<double(double low, double high)>;
// An index in 0…count−1.
using RandomIndex = std::function<std::size_t(std::size_t count)>;

// The six areas, horizontal band first, vertical band inner.
const std::vector<platform::Rect>& areas();
// The six doodles the scatter uses (not the sad one), in this order.
const std::vector<SetupDoodle>& doodles();

Placement place(SetupDoodle doodle, const platform::Rect& area, const Random& random);
// The doodles shuffled (Fisher–Yates from the front) and placed one per area.
std::vector<Placement> makePlacements(const Random& random, const RandomIndex& index);
// The same with the system's random generator.
std::vector<Placement> makePlacements();

}  // namespace SetupScatter

// The transparent view of scattered doodles behind the setup window's content. It takes no
// clicks: they pass to the views beneath.
class SetupScatterView final : public platform::View {
 public:
  static constexpr double width = 684;
  static constexpr double height = 536;
  static constexpr double firstDelay = 0.94;

  explicit SetupScatterView(std::vector<SetupScatter::Placement> placements);

  bool isFlipped() const override { return true; }
  View* hitTest(platform::Point) override { return nullptr; }
  void layout() override;
  void viewDidChangeEffectiveAppearance() override { setNeedsLayout(); }

  // Shows every stroke; animated, they draw one after another from `delay` seconds on.
  void drawIn(bool animated, double delay);

  const std::vector<SetupScatter::Placement>& placements() const { return placements_; }
  const std::vector<std::vector<platform::ShapeLayerRef>>& strokes() const { return strokes_; }
  const std::vector<platform::LayerRef>& doodleLayers() const { return doodleLayers_; }

 private:
  std::vector<SetupScatter::Placement> placements_;
  std::vector<std::vector<platform::ShapeLayerRef>> strokes_;
  std::vector<platform::LayerRef> doodleLayers_;
};

// A shape layer for one pen stroke: no fill, round caps and joins, not yet drawn.
platform::ShapeLayerRef makePenStroke(const platform::Path& path, double lineWidth);

}  // namespace kivo
