#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// A view that fills itself with a colour that follows the appearance.
class Swatch : public View {
 public:
  using View::View;
  void draw(GraphicsContext& c, const Rect&) override {
    c.setFillColor(colour.resolved());
    c.fillRect(bounds());
  }
  DynamicColor colour = DynamicColor::withProvider(
      [](const Appearance& a) { return a.isDark() ? Color::rgb255(20, 40, 60) : Color::rgb255(200, 220, 240); });
};

// Pixels are addressed from the top row; the window's y axis grows upwards.
Rgba8 at(const Image& image, double x, double yFromBottom) {
  int px = static_cast<int>(x * image.scale());
  int py = image.pixelHeight() - 1 - static_cast<int>(yFromBottom * image.scale());
  return image.pixel(px, py);
}

TEST(HeadlessDisplay, DrawsViewsLayersAndDynamicColoursAsShown) {
  testing::UIEnvironment env;
  Window window({0, 0, 200, 120}, WindowStyle::borderless);
  auto swatch = std::make_shared<Swatch>(Rect{0, 0, 100, 60});
  window.contentView()->addSubview(swatch);
  auto card = std::make_shared<View>(Rect{110, 10, 80, 80});
  card->setWantsLayer(true);
  card->layer()->setBackgroundColor(Color::rgb255(255, 0, 0));
  card->layer()->setCornerRadius(20);
  window.contentView()->addSubview(card);
  auto label = TextField::label("Hej");
  label->setFrame({10, 80, 60, 20});
  window.contentView()->addSubview(label);

  auto light = HeadlessDisplay::snapshot(window, 1);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->pixelWidth(), 200);
  EXPECT_EQ(at(*light, 50, 30), (Rgba8{200, 220, 240, 255}));
  EXPECT_EQ(at(*light, 150, 50), (Rgba8{255, 0, 0, 255}));
  // The rounded corner leaves the window background showing.
  EXPECT_NE(at(*light, 111, 11), (Rgba8{255, 0, 0, 255}));

  window.setAppearance(Appearance::named(Appearance::darkAqua));
  auto dark = HeadlessDisplay::snapshot(window, 2);
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->pixelWidth(), 400);
  EXPECT_EQ(at(*dark, 50, 30), (Rgba8{20, 40, 60, 255}));

  // Some of the label's glyphs are drawn in the dark appearance's light label colour.
  int bright = 0;
  for (double x = 12; x < 40; x += 0.5) {
    for (double y = 82; y < 98; y += 0.5) bright += at(*dark, x, y).red > 150 ? 1 : 0;
  }
  EXPECT_GT(bright, 10);
  HeadlessDisplay::writeArtifact(window, "platform-headless-dark");
}

// A tile for a pattern colour: opaque (an RGB image) or with half-transparent pixels.
Image tile(bool opaque) {
  auto bitmap = BitmapContext::make(8, 8);
  bitmap->context().setFillColor(opaque ? Color::rgb255(90, 100, 110) : Color::sRGB(0.3, 0.4, 0.5, 0.5));
  bitmap->context().fillRect({0, 0, 8, 8});
  bitmap->context().setFillColor(Color::rgb255(120, 130, 140));
  bitmap->context().fillRect({0, 0, 3, 3});
  auto image = bitmap->makeImage();
  return opaque ? *image->opaqueCopy() : *image;
}

// Whether a frame needs to clear its damage first: only opaque paint that provably reaches every
// pixel of it (no soft edge, no fading, no corner, no animation in between) lets it skip the clear.
TEST(HeadlessDisplay, DrawingReplacesTheClipOnlyWhereOpaquePaintCoversItWhole) {
  struct Case {
    const char* name;
    Rect damage;
    std::function<void(View& panel, Layer& grain)> change;
    bool replaces;
  };
  auto none = [](View&, Layer&) {};
  auto translucent = [](View& panel, Layer&) { panel.layer()->setBackgroundColor(Color::sRGB(1, 1, 1, 0.5)); };
  const Case cases[] = {
      {"inside the opaque panel", {60, 40, 50, 20}, none, true},
      {"at a rounded corner", {20, 10, 16, 16}, none, false},
      {"past the panel", {0, 40, 50, 20}, none, false},
      {"past the panel in an opaque window", {0, 40, 50, 20}, [](View& p, Layer&) { p.window()->setOpaque(true); }, true},
      {"between device pixels", {60.25, 40, 50, 20}, none, false},
      {"the panel fading", {60, 40, 50, 20}, [](View& p, Layer&) { p.layer()->setOpacity(0.9); }, false},
      {"the panel hidden", {60, 40, 50, 20}, [](View& p, Layer&) { p.setHidden(true); }, false},
      {"a translucent panel", {60, 40, 50, 20}, translucent, false},
      {"an opaque tile over a translucent panel", {60, 40, 50, 20},
       [&](View& p, Layer& g) {
         translucent(p, g);
         g.setBackgroundColor(Color::withPattern(tile(true)));
       },
       true},
      {"a translucent tile", {60, 40, 50, 20},
       [&](View& p, Layer& g) {
         translucent(p, g);
         g.setBackgroundColor(Color::withPattern(tile(false)));
       },
       false},
      {"an opaque tile over part of the damage", {60, 40, 50, 20},
       [&](View& p, Layer& g) {
         translucent(p, g);
         g.setBackgroundColor(Color::withPattern(tile(true)));
         g.setFrame({0, 0, 160, 40});
       },
       false},
      {"the panel moving", {60, 40, 50, 20},
       [](View& p, Layer&) {
         auto move = std::make_shared<BasicAnimation>("position");
         move->fromValue = Point{100, 60};
         move->toValue = Point{100, 70};
         move->duration = 1;
         p.layer()->addAnimation(move, "move");
       },
       false},
  };
  for (const Case& c : cases) {
    for (double scale : {1.0, 2.0}) {
      testing::UIEnvironment env;
      Window window({0, 0, 200, 120}, WindowStyle::borderless);
      window.setOpaque(false);
      auto panel = std::make_shared<View>(Rect{20, 10, 160, 100});
      panel->setWantsLayer(true);
      panel->layer()->setBackgroundColor(Color::rgb255(240, 240, 235));
      panel->layer()->setCornerRadius(22);
      panel->layer()->setMasksToBounds(true);
      auto grain = Layer::make();
      grain->setFrame({0, 0, 160, 100});
      panel->layer()->addSublayer(grain);
      window.contentView()->addSubview(panel);
      c.change(*panel, *grain);
      auto bitmap = BitmapContext::make(Size{200, 120}, scale, Origin::bottomLeft);
      GraphicsContext& g = bitmap->context();
      g.clipToRects(std::span(&c.damage, 1));
      EXPECT_EQ(HeadlessDisplay::replacesClip(g, window), c.replaces)
          << c.name << " at " << scale;
    }
  }
}

TEST(HeadlessDisplay, AnimatedLayersShowTheirPresentation) {
  testing::UIEnvironment env;
  Window window({0, 0, 100, 100}, WindowStyle::borderless);
  auto host = std::make_shared<View>(Rect{0, 0, 100, 100});
  host->setWantsLayer(true);
  window.contentView()->addSubview(host);
  auto dot = Layer::make();
  dot->setFrame({0, 0, 20, 20});
  dot->setBackgroundColor(Color::rgb255(0, 0, 255));
  host->layer()->addSublayer(dot);
  auto move = std::make_shared<BasicAnimation>("position");
  move->fromValue = Point{10, 10};
  move->toValue = Point{90, 10};
  move->duration = 1;
  dot->addAnimation(move, "move");
  env.advance(0.5);
  auto image = HeadlessDisplay::snapshot(window, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(at(*image, 50, 10), (Rgba8{0, 0, 255, 255}));
  EXPECT_NE(at(*image, 10, 10), (Rgba8{0, 0, 255, 255}));
}

// A view's own layer moved and resized on the media clock carries the view with it: its
// background takes the presented rectangle and what the view draws (here a swatch inside it) comes
// along, keeping its size; the view's frame, the model, stays where it was put.
TEST(HeadlessDisplay, AViewsOwnLayerAnimatedApartFromItsFrameCarriesTheViewAlong) {
  testing::UIEnvironment env;
  Window window({0, 0, 200, 100}, WindowStyle::borderless);
  auto card = std::make_shared<View>(Rect{120, 10, 60, 60});
  card->setWantsLayer(true);
  card->layer()->setBackgroundColor(Color::rgb255(255, 0, 0));
  auto inner = std::make_shared<Swatch>(Rect{0, 0, 10, 10});
  card->addSubview(inner);
  window.contentView()->addSubview(card);
  // From a 20-point square at the left to the view's own 60-point square.
  auto bounds = std::make_shared<BasicAnimation>("bounds");
  bounds->fromValue = Rect{0, 0, 20, 20};
  bounds->duration = 1;
  auto position = std::make_shared<BasicAnimation>("position");
  position->fromValue = Point{20, 20};
  position->duration = 1;
  card->layer()->addAnimation(bounds, "glide.bounds");
  card->layer()->addAnimation(position, "glide.position");

  auto image = HeadlessDisplay::snapshot(window, 1);
  ASSERT_TRUE(image);
  const Rgba8 red{255, 0, 0, 255}, swatch{200, 220, 240, 255};
  EXPECT_EQ(at(*image, 25, 25), red) << "the layer starts at its old place";
  EXPECT_EQ(at(*image, 12, 12), swatch) << "the view's drawing comes along";
  EXPECT_NE(at(*image, 150, 40), red);

  env.advance(0.5);  // half way: a 40-point square centred at (85, 30)
  image = HeadlessDisplay::snapshot(window, 1);
  EXPECT_EQ(at(*image, 70, 30), red);
  EXPECT_EQ(at(*image, 100, 45), red);
  EXPECT_NE(at(*image, 62, 30), red);
  EXPECT_EQ(at(*image, 67, 12), swatch);
  EXPECT_EQ(card->frame(), (Rect{120, 10, 60, 60}));

  env.advance(0.6);
  image = HeadlessDisplay::snapshot(window, 1);
  EXPECT_EQ(at(*image, 150, 40), red);
  EXPECT_EQ(at(*image, 125, 15), swatch);
  EXPECT_NE(at(*image, 25, 25), red);
}

TEST(Layer, AShadowPathAnimatesPointByPointBetweenPathsOfTheSameMaking) {
  testing::UIEnvironment env;
  auto layer = Layer::make();
  Path small = Path::roundedRect(Rect{0, 0, 100, 50}, 22, 22);
  Path large = Path::roundedRect(Rect{0, 0, 300, 150}, 22, 22);
  layer->setShadowPath(large);
  auto glide = std::make_shared<BasicAnimation>("shadowPath");
  glide->fromValue = small;
  glide->duration = 1;
  layer->addAnimation(glide, "glide");
  env.advance(0.5);
  auto shown = layer->presentation().shadowPath;
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->bounds(), (Rect{0, 0, 200, 100}));
  // Paths of different making cannot blend: the new one stands at once.
  glide->fromValue = Path::rect(Rect{0, 0, 10, 10});
  layer->addAnimation(glide, "glide");
  EXPECT_EQ(layer->presentation().shadowPath, large);
  env.advance(1);
  EXPECT_EQ(layer->presentation().shadowPath, large);
}

}  // namespace
}  // namespace platform
