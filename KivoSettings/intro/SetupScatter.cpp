#include "KivoSettings/intro/SetupScatter.h"

#include <cmath>

#include "KivoSettings/intro/SetupAnimations.h"
#include "platform/ui/MediaTiming.h"
#include "shared/SetupPen.h"

namespace kivo {

namespace SetupScatter {

namespace {
struct Band {
  double low, high;
};
constexpr Band horizontal[] = {{16, 127}, {557, 668}};
constexpr Band vertical[] = {{40, 114}, {126, 200}, {212, 288}};
}  // namespace

const std::vector<platform::Rect>& areas() {
  static const std::vector<platform::Rect> all = [] {
    std::vector<platform::Rect> out;
    for (auto h : horizontal)
      for (auto v : vertical) out.push_back({h.low, v.low, h.high - h.low, v.high - v.low});
    return out;
  }();
  return all;
}

const std::vector<SetupDoodle>& doodles() {
  static const std::vector<SetupDoodle> all{SetupDoodle::star,  SetupDoodle::rocket, SetupDoodle::smiley,
                                            SetupDoodle::heart, SetupDoodle::spark,  SetupDoodle::cup};
  return all;
}

Placement place(SetupDoodle doodle, const platform::Rect& area, const Random& random) {
  Placement p;
  p.doodle = doodle;
  p.side = random(22, 30);
  // Half the square's diagonal keeps the doodle inside the area at any angle.
  double m = p.side * std::sqrt(2.0) / 2;
  p.center.x = random(area.minX() + m, area.maxX() - m);
  p.center.y = random(area.minY() + m, area.maxY() - m);
  p.angle = random(-15, 15);
  return p;
}

std::vector<Placement> makePlacements(const Random& random, const RandomIndex& index) {
  std::vector<SetupDoodle> list = doodles();
  for (std::size_t j = 0; j + 1 < list.size(); ++j) std::swap(list[j], list[j + index(list.size() - j)]);
  std::vector<Placement> out;
  const auto& all = areas();
  for (std::size_t i = 0; i < std::min(list.size(), all.size()); ++i) out.push_back(place(list[i], all[i], random));
  return out;
}

std::vector<Placement> makePlacements() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return makePlacements(
      [engine](double low, double high) {
        // 53 bits of the generator over the closed range.
        double u = static_cast<double>((*engine)() >> 11) / static_cast<double>((std::uint64_t{1} << 53) - 1);
        return low + (high - low) * u;
      },
      [engine](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(*engine); });
}

}  // namespace SetupScatter

platform::ShapeLayerRef makePenStroke(const platform::Path& path, double lineWidth) {
  auto layer = platform::ShapeLayer::make();
  layer->setImplicitAnimationsEnabled(false);
  layer->setPath(path);
  layer->setFillColor(std::nullopt);
  layer->setLineWidth(lineWidth);
  layer->setLineCap(platform::LineCap::round);
  layer->setLineJoin(platform::LineJoin::round);
  layer->setStrokeEnd(0);
  return layer;
}

SetupScatterView::SetupScatterView(std::vector<SetupScatter::Placement> placements)
    : platform::View({0, 0, width, height}), placements_(std::move(placements)) {
  setWantsLayer(true);
  for (const auto& p : placements_) {
    auto container = platform::Layer::make();
    container->setImplicitAnimationsEnabled(false);
    container->setFrame({p.center.x - p.side / 2, p.center.y - p.side / 2, p.side, p.side});
    std::vector<platform::ShapeLayerRef> strokes;
    for (const auto& path : SetupDoodles::paths(p.doodle, p.side, p.angle)) {
      auto stroke = makePenStroke(path, 2.125);
      stroke->setFrame({0, 0, p.side, p.side});
      container->addSublayer(stroke);
      strokes.push_back(stroke);
    }
    layer()->addSublayer(container);
    doodleLayers_.push_back(container);
    strokes_.push_back(std::move(strokes));
  }
}

void SetupScatterView::layout() {
  View::layout();
  auto ink = SetupAnimations::resolve(*this, setupPen());
  for (auto& doodle : strokes_)
    for (auto& stroke : doodle) stroke->setStrokeColor(ink);
}

void SetupScatterView::drawIn(bool animated, double delay) {
  layoutSubtreeIfNeeded();
  layout();
  for (auto& doodle : strokes_)
    for (auto& stroke : doodle) stroke->setStrokeEnd(1);
  if (!animated) return;
  double now = platform::mediaTime();
  double t = delay;
  for (std::size_t i = 0; i < placements_.size(); ++i) {
    auto durations = SetupDoodles::strokeFractions(placements_[i].doodle);
    for (std::size_t j = 0; j < std::min(durations.size(), strokes_[i].size()); ++j) {
      SetupAnimations::drawStroke(*strokes_[i][j], now + t, durations[j]);
      t += durations[j];
    }
  }
}

}  // namespace kivo
