/*
 * Resolves the panel's named colours against explicit light and dark appearances and compares
 * single components with fixed values. Custom appearances then show how a look that is neither of
 * the two standard ones is sorted into dark or light. The last test goes the other way round: it
 * takes the appearance from a view and follows the resolved colour into a layer.
 */
#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "shared/PanelColors.h"
#include "shared/ScreenHelpers.h"

namespace kivo {
namespace {

using platform::Appearance;

TEST(PanelColorsTests, NamedColoursTakeTheirDarkOrLightValue) {
  auto light = Appearance::named(Appearance::aqua);
  auto dark = Appearance::named(Appearance::darkAqua);
  // The card: a neutral grey in dark, a faintly blue white in light.
  auto darkCard = PanelColors::panelBackground().resolved(*dark);
  EXPECT_DOUBLE_EQ(darkCard.red, 44.0 / 255);
  EXPECT_DOUBLE_EQ(darkCard.green, darkCard.blue);
  auto lightCard = PanelColors::panelBackground().resolved(*light);
  EXPECT_DOUBLE_EQ(lightCard.red, 0.97);
  EXPECT_DOUBLE_EQ(lightCard.blue, 0.98);
  // A case refers to its colour without owning it, so the colour has to outlive the loop.
  struct Case {
    const platform::DynamicColor& color;
    double darkAlpha, lightAlpha;
  };
  // Only the last pair has equal alphas; for the others, a mix-up of dark and light fails the
  // test.
  for (const Case& c : {Case{PanelColors::panelBorder(), 0.09, 0.12}, Case{PanelColors::selectionFill(), 0.12, 0.08},
                        Case{PanelColors::resultPaneBorder(), 0.18, 0.15},
                        Case{PanelColors::scrollIndicatorFill(), 0.3, 0.25},
                        Case{PanelColors::searchPaneFill(), 0.38, 0.18}, Case{PanelColors::snapFieldBorder(), 0.55, 0.55}}) {
    EXPECT_DOUBLE_EQ(c.color.resolved(*dark).alpha, c.darkAlpha) << c.color.name();
    EXPECT_DOUBLE_EQ(c.color.resolved(*light).alpha, c.lightAlpha) << c.color.name();
  }
  // The light search pane is the light accent, faint.
  auto pane = PanelColors::searchPaneFill().resolved(*light);
  EXPECT_DOUBLE_EQ(pane.blue, PanelColors::panelAccentLight().blue);
  EXPECT_DOUBLE_EQ(PanelColors::panelAccentDark().green, 122.0 / 255);
}

TEST(PanelColorsTests, VariantsResolveByTheLookTheyStandFor) {
  // A vibrant dark variant is dark, for the panel and for the pen.
  auto vibrant = Appearance::make("VibrantDark", {std::string(Appearance::darkAqua)});
  EXPECT_DOUBLE_EQ(PanelColors::panelBackground().resolved(*vibrant).red, 44.0 / 255);
  EXPECT_DOUBLE_EQ(PanelColors::setupPen().resolved(*vibrant).red, 239.0 / 255);
  // One that matches neither counts as light for both.
  auto neither = Appearance::make("Neither", {});
  EXPECT_DOUBLE_EQ(PanelColors::panelBackground().resolved(*neither).red, 0.97);
  EXPECT_DOUBLE_EQ(PanelColors::setupPen().resolved(*neither).red, 217.0 / 255);
}

TEST(PanelColorsTests, ThePaletteAccentIsThePanelsAndTextRolesFollowTheAppearance) {
  auto light = Appearance::named(Appearance::aqua);
  auto dark = Appearance::named(Appearance::darkAqua);
  EXPECT_EQ(PanelColors::accent().resolved(*light), PanelColors::panelAccentLight());
  EXPECT_EQ(PanelColors::accent().resolved(*dark), PanelColors::panelAccentDark());
  // Checks only that the two values differ, so the text colours can be tuned without touching this
  // test.
  EXPECT_NE(PanelColors::textPrimary().resolved(*light), PanelColors::textPrimary().resolved(*dark));
}

TEST(PanelColorsTests, ALayerColourSetInADarkViewIsTheDarkValue) {
  auto view = std::make_shared<platform::View>();
  view->setAppearance(Appearance::named(Appearance::darkAqua));
  auto layer = platform::Layer::make();
  // No appearance is passed to resolved(), so the result depends on the one in force while the
  // closure runs. Resolved outside the call, the colour would not follow the view.
  performInEffectiveAppearance(*view, [&] { layer->setBackgroundColor(PanelColors::panelBackground().resolved()); });
  // The colour is optional, so this check must end the test before the next line dereferences it.
  ASSERT_TRUE(layer->model().backgroundColor);
  EXPECT_DOUBLE_EQ(layer->model().backgroundColor->red, 44.0 / 255);
  // Set without animation: the model and what shows are the same at once.
  EXPECT_EQ(layer->presentation().backgroundColor, layer->model().backgroundColor);
}

}  // namespace
}  // namespace kivo
