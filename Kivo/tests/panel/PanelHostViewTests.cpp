#include "Kivo/panel/PanelHostView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

// The card's shadow as one picture of the whole card blurred, drawn as it was when the panel
// kept that picture: the shadow laid from its pieces must look like it.
std::optional<platform::Image> wholeShadow(platform::Size card, double scale) {
  double room = PanelHostView::shadowRoom;
  auto bitmap = platform::BitmapContext::make(static_cast<int>(std::round((card.width + 2 * room) * scale)),
                                              static_cast<int>(std::round((card.height + 2 * room) * scale)), scale,
                                              platform::Origin::topLeft);
  if (!bitmap) return std::nullopt;
  platform::GraphicsContext& context = bitmap->context();
  platform::Rect shape{room, room, card.width, card.height};
  platform::Path outside = platform::Path::rect({0, 0, card.width + 2 * room, card.height + 2 * room});
  outside.addPath(platform::Path::roundedRect(shape, PanelHostView::shadowCornerRadius, platform::CornerCurve::continuous));
  context.clip(outside, platform::FillRule::evenOdd);
  context.setShadow(platform::Shadow{PanelHostView::shadowOffset, 2 * PanelHostView::shadowRadius,
                                     platform::Color::sRGB(0, 0, 0, PanelHostView::shadowOpacity)});
  context.setFillColor(platform::Color::black());
  context.fill(platform::Path::roundedRect(shape, PanelHostView::shadowCornerRadius, platform::CornerCurve::continuous));
  return bitmap->makeImage();
}

struct Drawn {
  platform::Image shown, expected;
};

// The shadow layer drawn over a panel background at `scale`, beside the whole picture drawn in
// its place; `zoom` scales both about the centre, as the opening and closing do.
std::optional<Drawn> drawShadowOf(PanelHostView* host, platform::Size card, double scale, double zoom = 1,
                                  platform::Color background = platform::Color::rgb255(236, 236, 238)) {
  host->setFrame({0, 0, card.width + 2 * PanelHostView::sideMargin,
                  card.height + PanelHostView::sideMargin + PanelHostView::bottomMargin});
  host->setCardFrame({PanelHostView::sideMargin, PanelHostView::sideMargin, card.width, card.height});
  const platform::Layer& layer = host->shadowLayer();
  platform::Rect frame = layer.frame();
  auto whole = wholeShadow(card, scale);
  if (!whole) return std::nullopt;
  auto draw = [&](const std::function<void(platform::GraphicsContext&)>& paint) -> std::optional<platform::Image> {
    // Windows draw from the bottom-left corner.
    auto bitmap = platform::BitmapContext::make(frame.size, scale, platform::Origin::bottomLeft);
    if (!bitmap) return std::nullopt;
    platform::GraphicsContext& c = bitmap->context();
    c.setFillColor(background);
    c.fillRect({0, 0, frame.width(), frame.height()});
    c.translate(frame.width() / 2, frame.height() / 2);
    c.scaleBy(zoom, zoom);
    c.translate(-frame.width() / 2, -frame.height() / 2);
    paint(c);
    return bitmap->makeImage();
  };
  auto shown = draw([&](platform::GraphicsContext& c) {
    c.translate(-frame.minX(), -frame.minY());
    platform::HeadlessDisplay::drawLayer(c, layer);
  });
  auto expected = draw([&](platform::GraphicsContext& c) { c.drawImage(*whole, {0, 0, frame.width(), frame.height()}); });
  if (!shown || !expected) return std::nullopt;
  return Drawn{*shown, *expected};
}

std::shared_ptr<PanelHostView> makeHost(double scale) {
  platform::displayOptions().mainScreenScale = scale;
  return std::make_shared<PanelHostView>(std::make_shared<PanelContentView>(std::make_shared<platform::TextField>()));
}

std::optional<Drawn> drawShadow(platform::Size card, double scale, double zoom = 1,
                                platform::Color background = platform::Color::rgb255(236, 236, 238)) {
  return drawShadowOf(makeHost(scale).get(), card, scale, zoom, background);
}

int largestDifference(const Drawn& drawn) {
  int largest = 0;
  for (int y = 0; y < drawn.shown.pixelHeight(); ++y) {
    for (int x = 0; x < drawn.shown.pixelWidth(); ++x) {
      auto a = drawn.shown.pixel(x, y), b = drawn.expected.pixel(x, y);
      largest = std::max({largest, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue),
                          std::abs(a.alpha - b.alpha)});
    }
  }
  return largest;
}

void writeArtifact(const platform::Image& image, const std::string& name) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (folder == nullptr) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  (void)image.writePNG(std::filesystem::path(folder) / (name + ".png"));
}

TEST(PanelHostViewTests, TheShadowOfEveryCardSizeLooksLikeTheWholeCardBlurred) {
  struct Case {
    platform::Size card;
    double scale;
    double zoom;
  };
  const Case cases[] = {
      {{680, 93}, 1, 1},     // the idle launcher: long and low, its straight top and bottom repeated
      {{680, 402}, 1, 1},    // the same card grown by rows
      {{395, 300}, 2, 1},    // results: every side long enough to repeat
      {{500, 500}, 1, 1},
      {{233, 600}, 1, 1},    // one point past the shortest side that is repeated
      {{232, 232}, 2, 1},    // kept whole
      {{75, 80}, 1, 1},      // just large enough for the corners' pieces
      {{120, 60}, 2, 1},     // smaller than its blur
      {{400.25, 300}, 2, 1},  // a width between pixels is kept whole
      {{395, 300}, 2, 0.9},   // opening: scaled about the centre
      {{680, 93}, 1, 0.97},
  };
  platform::testing::UIEnvironment ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.card.width << " x " << c.card.height << " at " << c.scale << ", zoom " << c.zoom);
    auto drawn = drawShadow(c.card, c.scale, c.zoom);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->shown.pixelWidth(), drawn->expected.pixelWidth());
    ASSERT_EQ(drawn->shown.pixelHeight(), drawn->expected.pixelHeight());
    int differing = 0, largest = 0;
    for (int y = 0; y < drawn->shown.pixelHeight(); ++y) {
      for (int x = 0; x < drawn->shown.pixelWidth(); ++x) {
        auto a = drawn->shown.pixel(x, y), b = drawn->expected.pixel(x, y);
        int d = std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue),
                          std::abs(a.alpha - b.alpha)});
        if (d > 0) ++differing;
        largest = std::max(largest, d);
      }
    }
    // Rounding may differ by a level here and there, nowhere more.
    EXPECT_LE(largest, 1);
    EXPECT_LT(differing, drawn->shown.pixelWidth() * drawn->shown.pixelHeight() / 100);
    // And the shadow is there at all: darker than the background below the card.
    auto below = drawn->shown.pixel(drawn->shown.pixelWidth() / 2,
                                    static_cast<int>((PanelHostView::shadowRoom + c.card.height + 10) * c.scale));
    if (c.zoom == 1) {
      EXPECT_LT(below.red, 236);
    }
  }
  auto idle = drawShadow({680, 93}, 2);
  ASSERT_TRUE(idle);
  writeArtifact(idle->shown, "panel-shadow-idle");
  auto grown = drawShadow({680, 402}, 2, 1, platform::Color::rgb255(40, 40, 44));
  ASSERT_TRUE(grown);
  writeArtifact(grown->shown, "panel-shadow-grown-dark");
}

// A card that grows and shrinks again shows the shadow of its size each time, whichever sizes
// it went through.
TEST(PanelHostViewTests, TheShadowFollowsTheCardBackAndForth) {
  platform::testing::UIEnvironment ui;
  auto host = makeHost(1);
  const platform::Size sizes[] = {{680, 402}, {680, 93}, {680, 502}, {680, 402}, {400.5, 93}, {680, 93}};
  for (platform::Size card : sizes) {
    SCOPED_TRACE(testing::Message() << card.width << " x " << card.height);
    auto drawn = drawShadowOf(host.get(), card, 1);
    ASSERT_TRUE(drawn);
    EXPECT_LE(largestDifference(*drawn), 1);
  }
}

}  // namespace
}  // namespace kivo
