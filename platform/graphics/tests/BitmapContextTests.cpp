#include "platform/graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/graphics/tests/Artifacts.h"

namespace platform {
namespace {

BitmapContext makeBitmap(int w, int h, double scale = 1, Origin origin = Origin::topLeft,
                         ColorSpace space = ColorSpace::sRGB) {
  auto b = BitmapContext::make(w, h, scale, origin, space);
  EXPECT_TRUE(b.has_value());
  return std::move(*b);
}

TEST(BitmapContext, OriginAndScaleDecideWhereARectangleLands) {
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    BitmapContext b = makeBitmap(40, 40, 2, origin);
    EXPECT_EQ(b.size(), (Size{20, 20}));
    b.context().setFillColor(Color::sRGB(1, 0, 0));
    b.context().fillRect({0, 0, 5, 5});  // 10 × 10 pixels at the origin's corner
    int cornerRow = origin == Origin::topLeft ? 0 : 39;
    int farRow = origin == Origin::topLeft ? 39 : 0;
    EXPECT_EQ(b.pixel(0, cornerRow), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(9, origin == Origin::topLeft ? 9 : 30), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(10, cornerRow).alpha, 0);
    EXPECT_EQ(b.pixel(0, farRow).alpha, 0);
  }
}

TEST(BitmapContext, PixelsArePremultipliedBGRA) {
  BitmapContext b = makeBitmap(2, 1);
  b.context().setFillColor(Color::sRGB(1, 0.5, 0, 0.5));
  b.context().fillRect({0, 0, 2, 1});
  auto bytes = b.data();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 0);     // blue
  EXPECT_NEAR(bytes[1], 64, 1);  // green 0.5 × alpha 0.5
  EXPECT_NEAR(bytes[2], 128, 1);  // red × alpha
  EXPECT_NEAR(bytes[3], 128, 1);  // alpha
}

TEST(BitmapContext, RefusesSizesItCannotHold) {
  EXPECT_FALSE(BitmapContext::make(0, 10));
  EXPECT_FALSE(BitmapContext::make(10, -1));
  EXPECT_FALSE(BitmapContext::make(Image::kMaxSide + 1, 1));
  EXPECT_FALSE(BitmapContext::make(10, 10, 0));
  EXPECT_FALSE(BitmapContext::make(Size{10, 10}, std::nan("")));
  auto rounded = BitmapContext::make(Size{10.2, 3}, 2);
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->pixelWidth(), 21);
  EXPECT_EQ(rounded->pixelHeight(), 6);
}

// A raster given another height keeps its rows from the top and its origin's sense, gains
// transparent rows even where a taller raster drew before, and leaves an image of an earlier
// height readable as it was drawn.
TEST(BitmapContext, AnotherHeightKeepsTheTopRowsAndGainsClearOnes) {
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    BitmapContext b = makeBitmap(8, 10, 2, origin);
    b.context().setFillColor(Color::sRGB(0, 0, 1));
    b.context().fillRect({0, 0, 4, 5});  // every pixel
    std::optional<Image> first;
    int blue = 10;
    // Shrinking and growing, within the memory held and past it.
    for (int rows : {6, 10, 4, 8, 12}) {
      auto next = BitmapContext::withPixelHeight(std::move(b), rows);
      ASSERT_TRUE(next) << rows;
      b = std::move(*next);
      EXPECT_EQ(b.pixelHeight(), rows);
      EXPECT_EQ(b.pixelWidth(), 8);
      if (!first) first = b.currentImage();
      // The fill is kept down to the smallest height so far; rows below it were gained since.
      blue = std::min(blue, rows);
      for (int y = 0; y < rows; ++y) {
        EXPECT_EQ(b.pixel(5, y).alpha, y < blue ? 255 : 0) << "row " << y << " of " << rows;
      }
    }
    // Drawing still lands at the origin's corner of the new height.
    b.context().setFillColor(Color::sRGB(1, 0, 0));
    b.context().fillRect({0, 0, 1, 1});
    EXPECT_EQ(b.pixel(0, origin == Origin::topLeft ? 0 : 11), (Rgba8{255, 0, 0, 255}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelHeight(), 6);
    EXPECT_EQ(first->pixel(7, 3).alpha, 255);
  }
  EXPECT_FALSE(BitmapContext::withPixelHeight(makeBitmap(4, 4), 0));
}

TEST(BitmapContext, DisplayP3ContextStoresP3Components) {
  BitmapContext b = makeBitmap(1, 1, 1, Origin::topLeft, ColorSpace::displayP3);
  b.context().setFillColor(Color::sRGB(1, 0, 0));
  b.context().fillRect({0, 0, 1, 1});
  Rgba8 p = b.pixel(0, 0);
  // sRGB red is inside Display P3: about (0.917, 0.200, 0.139) there.
  EXPECT_NEAR(p.red, 234, 1);
  EXPECT_NEAR(p.green, 51, 1);
  EXPECT_NEAR(p.blue, 35, 1);
}

// Soft light of grey g over backdrop b, by the PDF formula, for checking the blend.
double softLight(double b, double s) {
  if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
  double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}

TEST(GraphicsContext, BlendModesFollowTheirFormulas) {
  struct Case {
    BlendMode mode;
    double backdrop, source, alpha;
    int expectedRed, expectedAlpha;
  };
  const Case cases[] = {
      {BlendMode::normal, 0.2, 0.8, 1, 204, 255},
      {BlendMode::softLight, 0.2, 0.8, 1, static_cast<int>(std::lround(softLight(0.2, 0.8) * 255)), 255},
      {BlendMode::softLight, 0.7, 0.1, 1, static_cast<int>(std::lround(softLight(0.7, 0.1) * 255)), 255},
      // With an alpha the blend result is mixed with the backdrop by that alpha.
      {BlendMode::softLight, 0.2, 0.8, 0.5,
       static_cast<int>(std::lround((0.5 * 0.2 + 0.5 * softLight(0.2, 0.8)) * 255)), 255},
      {BlendMode::multiply, 0.5, 0.5, 1, 64, 255},
      {BlendMode::destinationOut, 0.5, 0.9, 1, 0, 0},
      {BlendMode::destinationOut, 0.5, 0.9, 0.25, 128, 191},
  };
  for (const Case& c : cases) {
    BitmapContext b = makeBitmap(1, 1);
    GraphicsContext& g = b.context();
    g.setFillColor(Color::white(c.backdrop));
    g.fillRect({0, 0, 1, 1});
    g.setBlendMode(c.mode);
    g.setAlpha(c.alpha);
    g.setFillColor(Color::white(c.source));
    g.fillRect({0, 0, 1, 1});
    Rgba8 p = b.pixel(0, 0);
    EXPECT_NEAR(p.alpha, c.expectedAlpha, 1) << static_cast<int>(c.mode);
    if (c.expectedAlpha > 0) {
      EXPECT_NEAR(p.red, c.expectedRed, 1) << static_cast<int>(c.mode);
    }
  }
}

TEST(GraphicsContext, SaveAndRestoreScopeStateAndClip) {
  BitmapContext b = makeBitmap(10, 10);
  GraphicsContext& g = b.context();
  g.save();
  g.clipToRect({0, 0, 5, 10});
  g.setFillColor(Color::sRGB(0, 0, 1));
  g.setBlendMode(BlendMode::multiply);
  g.fillAll();
  g.restore();
  g.restore();  // one too many: ignored
  EXPECT_EQ(g.blendMode(), BlendMode::normal);
  EXPECT_EQ(g.fillColor(), Color::black());
  EXPECT_EQ(b.pixel(4, 5).alpha, 255);
  EXPECT_EQ(b.pixel(5, 5).alpha, 0);
  g.fillAll();
  EXPECT_EQ(b.pixel(9, 9), (Rgba8{0, 0, 0, 255}));
}

// Whether a frame's clip lies within a rounded rectangle, asked of the whole clip or only of the
// parts that reach into the rectangle (a border along its edge can only show there).
TEST(GraphicsContext, AClipWithinARoundedRectangleIsToldFromOneThatReachesItsEdge) {
  struct Case {
    const char* what;
    std::vector<Rect> clip;
    bool liesInside;
    bool meetsOnlyInside;
  };
  const Case cases[] = {
      {"well inside", {{40, 40, 20, 10}}, true, true},
      {"inside, and a place far away", {{40, 40, 20, 10}, {200, 10, 10, 10}}, false, true},
      {"only far away", {{200, 10, 10, 10}}, false, true},
      {"in a corner's bend", {{21, 21, 6, 6}}, false, false},
      {"along the edge", {{40, 20.5, 20, 5}}, false, false},
      {"across the edge", {{15, 40, 10, 10}}, false, false},
      {"inside, and one crossing the edge", {{40, 40, 20, 10}, {110, 40, 20, 10}}, false, false},
  };
  for (const Case& c : cases) {
    BitmapContext b = makeBitmap(240, 100);
    GraphicsContext& g = b.context();
    g.clipToRects(c.clip);
    Rect shape{20, 20, 100, 60};
    EXPECT_EQ(g.clipLiesInside(shape, 12, CornerCurve::circular), c.liesInside) << c.what;
    EXPECT_EQ(g.clipMeetsOnlyInside(shape, shape, 12, CornerCurve::circular), c.meetsOnlyInside) << c.what;
  }
}

TEST(GraphicsContext, ShadowFallsByItsOffsetAndIsBlurred) {
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    BitmapContext b = makeBitmap(60, 60, 1, origin);
    GraphicsContext& g = b.context();
    // "Down" in each user space.
    double down = origin == Origin::topLeft ? 10 : -10;
    g.setShadow(Shadow{{0, down}, 4, Color::sRGB(0, 0, 0, 1)});
    g.setFillColor(Color::sRGB(1, 1, 1));
    g.fillRect({20, 20, 20, 20});
    testing::writeArtifact(b, origin == Origin::topLeft ? "graphics-shadow-top-left" : "graphics-shadow-bottom-left");
    // Memory rows run top to bottom in both cases; the shape covers rows 20–39.
    EXPECT_EQ(b.pixel(30, 30), (Rgba8{255, 255, 255, 255}));
    EXPECT_GT(b.pixel(30, 45).alpha, 200);   // shadow below the shape
    EXPECT_EQ(b.pixel(30, 15).alpha, 0);     // nothing above it
    int edge = b.pixel(30, 52).alpha;        // blurred fade at its lower edge
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 200);
  }
}

TEST(GraphicsContext, PatternColourTilesItsImageFromTheDeviceOrigin) {
  // A 2 × 2 checker at scale 1 tiles a 6 × 6 bitmap.
  const std::uint8_t checker[] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  auto tile = Image::fromPixels(2, 2, checker, 8);
  ASSERT_TRUE(tile);
  BitmapContext b = makeBitmap(6, 6);
  b.context().setFillColor(Color::withPattern(*tile));
  b.context().fillRect({1, 1, 5, 5});
  EXPECT_EQ(b.pixel(0, 0).alpha, 0);
  EXPECT_EQ(b.pixel(1, 1).red, 0);
  EXPECT_EQ(b.pixel(2, 1).red, 255);
  EXPECT_EQ(b.pixel(3, 1).red, 0);
  EXPECT_EQ(b.pixel(3, 3).red, 0);
  EXPECT_EQ(b.pixel(4, 3).red, 255);
}

TEST(GraphicsContext, ImagesAreDrawnUprightInBothOrigins) {
  // Top row red, bottom row blue.
  const std::uint8_t twoRows[] = {0, 0, 255, 255, 255, 0, 0, 255};
  auto image = Image::fromPixels(1, 2, twoRows, 4);
  ASSERT_TRUE(image);
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    BitmapContext b = makeBitmap(4, 4, 1, origin);
    b.context().setInterpolationQuality(InterpolationQuality::none);
    b.context().drawImage(*image, {0, 0, 4, 4});
    EXPECT_EQ(b.pixel(1, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(1, 3), (Rgba8{0, 0, 255, 255}));
  }
}

TEST(GraphicsContext, SoftMaskLetsThroughByItsAlpha) {
  const std::uint8_t mask[] = {0, 0, 0, 255, 0, 0, 0, 0};  // left opaque, right clear
  auto image = Image::fromPixels(2, 1, mask, 8);
  ASSERT_TRUE(image);
  BitmapContext b = makeBitmap(4, 2);
  GraphicsContext& g = b.context();
  g.save();
  g.setInterpolationQuality(InterpolationQuality::none);
  g.clipToMask(*image, {0, 0, 4, 2});
  g.setFillColor(Color::sRGB(0, 1, 0));
  g.fillAll();
  g.restore();
  EXPECT_EQ(b.pixel(0, 0), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(b.pixel(3, 1).alpha, 0);
}

TEST(GraphicsContext, LinearGradientRunsBetweenItsColours) {
  BitmapContext b = makeBitmap(11, 1);
  b.context().drawLinearGradient({{0, Color::white(0)}, {1, Color::white(1)}}, {0.5, 0}, {10.5, 0});
  EXPECT_NEAR(b.pixel(0, 0).red, 0, 1);
  EXPECT_NEAR(b.pixel(5, 0).red, 128, 2);
  EXPECT_NEAR(b.pixel(10, 0).red, 255, 1);
}

}  // namespace
}  // namespace platform
