#include <gtest/gtest.h>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplayServer.h"

#include <string>

namespace kivo {
namespace {

using testing::ModesLauncher;

bool covers(const platform::Rect& outer, const platform::Rect& inner) {
  return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX() &&
         outer.maxY() >= inner.maxY();
}

TEST(LauncherGlideTests, AFormChangeWidensTheWindowForBothCardsAndFitsItAfterItSettles) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  platform::Rect launcherCard = l.controller->visibleCardFrame();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  platform::Rect emojiCard = l.controller->visibleCardFrame();
  EXPECT_NE(emojiCard, launcherCard);
  EXPECT_TRUE(l.controller->isGlidingForm());
  // While it glides the window holds the old card, the new one and the form's full card, with
  // the room around them.
  platform::Rect window = l.controller->panel().frame();
  EXPECT_TRUE(covers(window, launcherCard));
  EXPECT_TRUE(covers(window, emojiCard));
  EXPECT_DOUBLE_EQ(window.maxY(), std::max(launcherCard.maxY(), emojiCard.maxY()) + 52);

  // A second change before the first settled: only the last one's settling counts.
  l.ui.advance(0.1);
  l.ui.loop.drain();
  l.type("");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::apps; }));
  std::int64_t glides = l.controller->formGlideCount();
  EXPECT_EQ(glides, 2);
  l.ui.advance(0.15);
  l.ui.loop.drain();
  EXPECT_TRUE(l.controller->isGlidingForm()) << "the first glide's settling must not end the second";
  l.ui.advance(0.1);
  l.ui.loop.drain();
  EXPECT_FALSE(l.controller->isGlidingForm());
  platform::Rect card = l.controller->visibleCardFrame();
  EXPECT_EQ(l.controller->panel().frame(), PanelHostView::frames(card).window);
}

// The card as it shows on the screen now: the window's frame and where the card's layer presents
// itself in it (the host counts from its top-left corner).
platform::Rect shownCard(ModesLauncher& l) {
  platform::Rect window = l.controller->panel().frame();
  platform::Rect card = l.controller->content().layer()->presentation().frame();
  return {window.minX() + card.minX(), window.maxY() - card.maxY(), card.width(), card.height()};
}

platform::Rect between(const platform::Rect& a, const platform::Rect& b, double p) {
  auto mix = [p](double x, double y) { return x + (y - x) * p; };
  return {mix(a.minX(), b.minX()), mix(a.minY(), b.minY()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

void expectNear(const platform::Rect& a, const platform::Rect& b, const std::string& what) {
  EXPECT_NEAR(a.minX(), b.minX(), 0.01) << what;
  EXPECT_NEAR(a.minY(), b.minY(), 0.01) << what;
  EXPECT_NEAR(a.width(), b.width(), 0.01) << what;
  EXPECT_NEAR(a.height(), b.height(), 0.01) << what;
}

std::vector<std::string> glideKeys(const platform::Layer& layer) {
  std::vector<std::string> keys;
  for (const auto& key : layer.animationKeys()) {
    if (key.starts_with(PanelHostView::glideKeyPrefix)) keys.push_back(key);
  }
  return keys;
}

bool anyGlide(const PanelHostView& host) {
  for (const auto& glide : host.glideLayers()) {
    if (!glideKeys(*glide.layer).empty()) return true;
  }
  return false;
}

TEST(LauncherGlideTests, TheCardGlidesFromWhereItShowedToTheNewFormEasingOutOverAFifthOfASecond) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  l.ui.advance(1);
  l.ui.loop.drain();
  // From the emoji grid back to the launcher's card.
  platform::Rect from = l.controller->visibleCardFrame();
  l.type("");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::apps; }));
  platform::Rect to = l.controller->visibleCardFrame();
  ASSERT_NE(from, to);

  auto& host = l.controller->host();
  auto* card = l.controller->content().layer();
  EXPECT_EQ(glideKeys(*card), (std::vector<std::string>{"kivo.glide.position", "kivo.glide.bounds"}));
  EXPECT_EQ(glideKeys(host.shadowLayer()), (std::vector<std::string>{"kivo.glide.position", "kivo.glide.bounds",
                                                                      "kivo.glide.shadowPath"}));
  auto animation = std::dynamic_pointer_cast<platform::BasicAnimation>(card->animationForKey("kivo.glide.bounds"));
  ASSERT_TRUE(animation);
  EXPECT_DOUBLE_EQ(animation->duration, 0.2);
  EXPECT_EQ(animation->timingFunction, platform::TimingFunction::easeOut());

  // On the media clock: it starts where the old card was on screen although the window moved,
  // is past half way at half time, as easing out is, and ends on the new card with nothing left.
  expectNear(shownCard(l), from, "at the start");
  l.ui.advance(0.1);
  double eased = platform::TimingFunction::easeOut().evaluate(0.5);
  EXPECT_GT(eased, 0.5);
  expectNear(shownCard(l), between(from, to, eased), "half way");
  l.ui.advance(0.1);
  l.ui.loop.drain();
  expectNear(shownCard(l), to, "at the end");
  EXPECT_FALSE(anyGlide(host));
}

TEST(LauncherGlideTests, AGlideInterruptedByAnotherTurnsAroundWhereTheCardShowsAndAClosingCancelsIt) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  l.ui.advance(1);
  l.ui.loop.drain();
  platform::Rect launcherCard = l.controller->visibleCardFrame();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  l.ui.advance(0.05);
  platform::Rect midway = shownCard(l);
  l.type("");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::apps; }));
  expectNear(shownCard(l), midway, "the second glide starts where the first one was");
  l.ui.advance(0.2);
  l.ui.loop.drain();
  expectNear(shownCard(l), launcherCard, "back on the launcher card");

  // A closing removes every glide with the card's own animation.
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  ASSERT_TRUE(anyGlide(l.controller->host()));
  l.controller->close(LauncherController::ClosingStyle::cancel);
  l.ui.advance(0.05);
  l.ui.loop.drain();
  EXPECT_TRUE(anyGlide(l.controller->host())) << "the card glides on while it closes";
  l.ui.advance(0.01);
  l.controller->toggleLauncher();
  EXPECT_FALSE(anyGlide(l.controller->host())) << "the finished close left glides behind";
}

TEST(LauncherGlideTests, AnAnimatedPreviewGlidesWhatMovedAndTheRowsOfANewHeightTakeTheirPlaceAtOnce) {
  // Idle rows to show: the card's height follows their height.
  ModesLauncher l(ModesLauncher::Deferred{});
  l.begin([&](LauncherController::Environment& env) {
    for (const auto& app : l.apps) env.defaultAppPaths.push_back(app.path);
  });
  PanelLayout layout;
  layout.animates = true;
  l.controller->previewLayout(layout);
  ASSERT_FALSE(l.controller->content().results().rows().empty());
  l.ui.advance(1);
  l.ui.loop.drain();
  auto& host = l.controller->host();
  auto& content = l.controller->content();

  // The same layout again: nothing moves, nothing glides.
  l.controller->previewLayout(layout);
  EXPECT_FALSE(anyGlide(host));

  // Taller rows: the card grows and glides, the list is laid out anew at once.
  PanelLayout tall = layout;
  tall.rowHeight = RowHeight(48);
  l.controller->previewLayout(tall);
  EXPECT_FALSE(glideKeys(*content.layer()).empty());
  EXPECT_TRUE(glideKeys(*content.results().layer()).empty());

  // A higher pane moves the list too, which now glides.
  l.ui.advance(0.3);
  l.ui.loop.drain();
  PanelLayout pane = tall;
  pane.paneHeight = PaneHeight(139);
  l.controller->previewLayout(pane);
  EXPECT_EQ(glideKeys(*content.results().layer()), (std::vector<std::string>{"kivo.glide.position", "kivo.glide.bounds"}));
  EXPECT_FALSE(glideKeys(content.searchPaneLayer()).empty());

  // Without animation the preview jumps.
  l.ui.advance(0.3);
  l.ui.loop.drain();
  PanelLayout still = layout;
  still.animates = false;
  l.controller->previewLayout(still);
  EXPECT_FALSE(anyGlide(host));
}

TEST(LauncherGlideTests, WithoutAnimationTheFormChangesAtOnce) {
  ModesLauncher l(ModesLauncher::Deferred{});
  l.defaults->set(PanelLayout::animatesKey, false);
  l.begin({});
  l.controller->toggleLauncher();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  EXPECT_FALSE(l.controller->isGlidingForm());
  EXPECT_FALSE(anyGlide(l.controller->host()));
  // The window already fits the emoji card: nothing is left to settle.
  platform::Rect card = l.controller->visibleCardFrame();
  EXPECT_EQ(l.controller->panel().frame(), PanelHostView::frames(card).window);
  EXPECT_EQ(l.controller->content().shape().form, PanelShape::Form::emoji);
}

TEST(LauncherGlideTests, ANewLayoutPlacesTheShownPanelAgainOnItsOwnScreenNotTheOneUnderTheMouse) {
  platform::Screen left, right;
  left.id = 1;
  left.frame = left.visibleFrame = {0, 0, 1440, 900};
  right.id = 2;
  right.frame = right.visibleFrame = {1440, 0, 1440, 900};
  platform::Screen mouse = left;
  ModesLauncher l([&](LauncherController::Environment& env) { env.screenWithMouse = [&] { return std::optional(mouse); }; });
  static_cast<platform::HeadlessDisplayServer&>(platform::Application::shared().displayServer()).setScreens({left, right});
  l.controller->toggleLauncher();
  ASSERT_TRUE(left.frame.contains({l.controller->visibleCardFrame().midX(), l.controller->visibleCardFrame().midY()}));

  // The pointer wanders to the other screen, and the settings program saves a wider layout.
  mouse = right;
  PanelLayout wide;
  wide.width = PanelWidth(240);
  PanelLayout::save(wide, *l.defaults);
  l.controller->applySavedLayout();
  platform::Rect card = l.controller->visibleCardFrame();
  EXPECT_EQ(card.width(), (PanelShape{wide, PanelShape::Form::launcher}.width()));
  EXPECT_TRUE(left.frame.contains({card.midX(), card.midY()})) << "the panel followed the mouse to the other screen";
}

}  // namespace
}  // namespace kivo
