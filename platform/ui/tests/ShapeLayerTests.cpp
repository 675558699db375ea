/*
 * Checks how a shape layer measures a path, cuts it to a range and draws its stroke while the end
 * of that range is animated. The first test works on plain paths, with start and end given as
 * fractions of the whole length. The second moves the test clock forward and compares the
 * presented value with the pixels drawn.
 */
#include <gtest/gtest.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// Two strokes of 10 and 30 points: the visible part runs through both in turn.
Path twoStrokes() {
  Path p;
  p.moveTo({0, 0});
  p.lineTo({10, 0});
  p.moveTo({0, 10});
  p.lineTo({30, 10});
  return p;
}

TEST(ShapeLayer, TrimmingWalksEverySubpathInTurn) {
  Path p = twoStrokes();
  EXPECT_DOUBLE_EQ(ShapeLayer::length(p), 40);
  // Fractions count along the total of 40 points. 0 to 0.25 ends exactly where the first stroke
  // does and must not start an empty second one; 0 to 0.5 takes that stroke and 10 points of the
  // next; a start after the end gives nothing.
  struct Case {
    double start, end, length;
    std::size_t subpaths;
  } cases[] = {{0, 1, 40, 2}, {0, 0.25, 10, 1}, {0, 0.5, 20, 2}, {0.5, 1, 20, 1}, {0.6, 0.4, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    Path part = ShapeLayer::trimmed(p, c.start, c.end);
    EXPECT_NEAR(ShapeLayer::length(part), c.length, 1e-9) << c.start << "…" << c.end;
    std::size_t moves = 0;
    for (const auto& e : part.elements()) moves += e.kind == Path::ElementKind::moveTo;
    EXPECT_EQ(moves, c.subpaths) << c.start << "…" << c.end;
  }
  // A closed square counts its closing edge.
  Path square = Path::rect({0, 0, 10, 10});
  EXPECT_NEAR(ShapeLayer::length(square), 40, 1e-9);
  // 0.9 of 40 is 36: three full sides and 6 points of the closing edge.
  EXPECT_NEAR(ShapeLayer::length(ShapeLayer::trimmed(square, 0, 0.9)), 36, 1e-9);
}

TEST(ShapeLayer, StrokeEndAnimatesAndDrawsOnlyTheShownPart) {
  testing::UIEnvironment env;
  auto layer = ShapeLayer::make();
  layer->setFrame({0, 0, 40, 20});
  Path line;
  line.moveTo({0, 10});
  line.lineTo({40, 10});
  layer->setPath(line);
  layer->setStrokeColor(Color::sRGB(1, 0, 0, 1));
  layer->setLineWidth(4);
  layer->setStrokeEnd(1);
  auto draw = std::make_shared<BasicAnimation>("strokeEnd");
  draw->fromValue = 0.0;
  draw->toValue = 1.0;
  draw->duration = 1;
  draw->beginTime = mediaTime() + 1;
  // Until the begin time this applies fromValue; without it the layer's own stroke end of 1 would
  // show the whole line.
  draw->fillMode = Animation::FillMode::backwards;
  layer->addAnimation(draw, "draw");

  auto redAt = [&](double x) {
    auto bitmap = BitmapContext::make({40, 20}, 1, Origin::bottomLeft);
    HeadlessDisplay::drawLayer(bitmap->context(), *layer);
    auto image = bitmap->makeImage();
    return image->pixel(static_cast<int>(x), 10).red > 128;
  };
  // Before its begin time the stroke holds its start: nothing shows.
  EXPECT_DOUBLE_EQ(std::get<double>(layer->presentation().value("strokeEnd")), 0);
  EXPECT_FALSE(redAt(2));
  // One second of delay and half of the animation: the stroke now reaches x 20, between the two
  // points tested.
  env.advance(1.5);
  EXPECT_NEAR(std::get<double>(layer->presentation().value("strokeEnd")), 0.5, 1e-9);
  EXPECT_TRUE(redAt(10));
  EXPECT_FALSE(redAt(30));
  // At 2.5 seconds the animation, which ended at 2, has been removed, and the layer's own value of
  // 1 remains.
  env.advance(1);
  EXPECT_EQ(layer->animationForKey("draw"), nullptr);
  EXPECT_TRUE(redAt(38));
  // No fill is no value: an unset fill colour reads as none.
  layer->setFillColor(Color::white(1));
  layer->setFillColor(std::nullopt);
  EXPECT_FALSE(layer->fillColor());
}

}  // namespace
}  // namespace platform
