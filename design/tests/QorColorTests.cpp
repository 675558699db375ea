/*
 * Checks colours from plain RGB arithmetic up to the shared window colours. Fixed and system
 * colours are asked for a value per appearance and contrast context, palettes map roles to such
 * colours, and platform colours are resolved against a light, a dark and an unmatched appearance.
 * The increased contrast setting is shared state behind platform::displayOptions(), so the test
 * that turns it on turns it off again before it ends.
 */
#include <gtest/gtest.h>

#include "design/QorDynamicColor.h"
#include "design/QorPalette.h"
#include "design/QorWindowColors.h"

namespace qor {
namespace {

// The second field is increasedContrast: sun and moon are the light and dark appearances, and each
// comes with the setting off and on.
const QorColorContext sunPlain{QorAppearance::sun, false}, sunHigh{QorAppearance::sun, true},
    moonPlain{QorAppearance::moon, false}, moonHigh{QorAppearance::moon, true};

TEST(QorColorContext, AllListsTheFourContextsInOrder) {
  const auto& all = QorColorContext::all();
  EXPECT_EQ(all[0], sunPlain);
  EXPECT_EQ(all[1], sunHigh);
  EXPECT_EQ(all[2], moonPlain);
  EXPECT_EQ(all[3], moonHigh);
  EXPECT_EQ(QorAppearances::fromRawValue("moon"), QorAppearance::moon);
  // Raw values match by exact case, so a capital letter gives none.
  EXPECT_EQ(QorAppearances::fromRawValue("Moon"), std::nullopt);
}

TEST(QorDynamicColor, FixedColoursPickTheirOwnAppearancesContrastVariant) {
  const QorRGB sun = QorRGB::init255(10, 20, 30), moon = QorRGB::init255(200, 210, 220),
               sunVariant = QorRGB::init255(0, 0, 0);
  struct Row {
    QorDynamicColor color;
    QorColorContext context;
    QorRGB expected;
  };
  // Without variants, high contrast falls back to the base colour of the same appearance, so
  // sunHigh still expects sun.
  const QorDynamicColor plain = QorDynamicColor::fixed(sun, moon);
  // The third argument is the variant for sun alone. Under moonHigh this colour gives the base
  // moon value and does not borrow the black meant for sun.
  const QorDynamicColor sunOnly = QorDynamicColor::fixed(sun, moon, sunVariant);
  const Row rows[] = {
      {plain, sunPlain, sun},       {plain, sunHigh, sun},       {plain, moonHigh, moon},
      {sunOnly, sunHigh, sunVariant}, {sunOnly, moonHigh, moon}, {sunOnly, sunPlain, sun},
  };
  for (const Row& r : rows) EXPECT_EQ(r.color.rgb(r.context), r.expected);
  EXPECT_FALSE(plain.adaptsToIncreasedContrast());
  // A variant for one appearance is enough for the colour to count as adapting.
  EXPECT_TRUE(sunOnly.adaptsToIncreasedContrast());
  // System colours report that they adapt, although rgb() gives them the same value for moonPlain
  // and moonHigh, as the test of system colours checks.
  EXPECT_TRUE(QorDynamicColor::system(QorSystemColor::separator).adaptsToIncreasedContrast());
}

platform::AppearanceRef light() { return platform::Appearance::named(platform::Appearance::aqua); }
platform::AppearanceRef dark() { return platform::Appearance::named(platform::Appearance::darkAqua); }
// An appearance that is neither aqua nor darkAqua, used to check the fallback: colours resolve for
// it as they do for light.
platform::AppearanceRef neither() { return platform::Appearance::make("Sepia", {}); }

TEST(QorDynamicColor, PlatformColourFollowsAppearanceAndTheContrastSettingWhenResolved) {
  // The sun variant is left out and the moon variant is white, so only the dark result should
  // change once contrast is increased.
  const QorDynamicColor c = QorDynamicColor::fixed(QorRGB::init255(10, 20, 30), QorRGB::init255(200, 210, 220),
                                                   std::nullopt, QorRGB::init255(255, 255, 255));
  platform::DynamicColor ns = c.nsColor();
  EXPECT_EQ(ns.resolved(*light()), platform::Color::rgb255(10, 20, 30));
  EXPECT_EQ(ns.resolved(*dark()), platform::Color::rgb255(200, 210, 220));
  EXPECT_EQ(ns.resolved(*neither()), platform::Color::rgb255(10, 20, 30));
  // The setting changes after ns was made, so the contrast must be read on each resolve and not
  // stored when the platform colour is created.
  platform::displayOptions().increaseContrast = true;
  // The same colour object answers the new setting.
  EXPECT_EQ(ns.resolved(*dark()), platform::Color::rgb255(255, 255, 255));
  EXPECT_EQ(QorColorContext::current().increasedContrast, true);
  // Put back for the tests that run later in this process. A failed EXPECT does not leave the
  // test, so this line is still reached after one.
  platform::displayOptions().increaseContrast = false;
  // current() takes its appearance from the one performAsCurrent installs, so the check has to run
  // inside the callback.
  dark()->performAsCurrent([] { EXPECT_EQ(QorColorContext::current().appearance, QorAppearance::moon); });
  neither()->performAsCurrent([] { EXPECT_EQ(QorColorContext::current().appearance, QorAppearance::sun); });
  EXPECT_EQ(QorDynamicColor::system(QorSystemColor::surface).nsColor(), platform::DynamicColor::windowBackground());
}

TEST(QorDynamicColor, SystemColoursFollowTheAppearanceButNotContrast) {
  for (auto c : QorSystemColors::allCases) {
    auto color = QorDynamicColor::system(c);
    EXPECT_EQ(color.rgb(moonHigh), color.rgb(moonPlain));
    EXPECT_NE(color.rgb(moonPlain), color.rgb(sunPlain));
    // The round trip through the raw value fails if two cases share a name or a case cannot be
    // parsed back.
    EXPECT_EQ(QorSystemColors::fromRawValue(QorSystemColors::rawValue(c)), c);
  }
  // Labels are dark ink on light and light ink on dark.
  EXPECT_EQ(QorDynamicColor::system(QorSystemColor::primaryLabel).rgb(sunPlain)->red, 0);
  EXPECT_EQ(QorDynamicColor::system(QorSystemColor::primaryLabel).rgb(moonPlain)->red, 1);
}

TEST(QorDynamicColor, EqualityFollowsTheSource) {
  QorRGB a = QorRGB::init255(1, 2, 3);
  EXPECT_EQ(QorDynamicColor::fixed(a, a), QorDynamicColor::fixed(a, a));
  // Equality compares how a colour was specified, not what it resolves to. Both sides give a in
  // all four contexts, yet stating the variant makes them differ.
  EXPECT_NE(QorDynamicColor::fixed(a, a), QorDynamicColor::fixed(a, a, a));
  // The same variant colour in the sun slot and in the moon slot makes two different colours.
  EXPECT_NE(QorDynamicColor::fixed(a, a, a), QorDynamicColor::fixed(a, a, std::nullopt, a));
  EXPECT_NE(QorDynamicColor::system(QorSystemColor::surface), QorDynamicColor::system(QorSystemColor::separator));
  // Equal colours must hash equally, or lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<QorDynamicColor>{}(QorDynamicColor::fixed(a, a)),
            std::hash<QorDynamicColor>{}(QorDynamicColor::fixed(a, a)));
}

TEST(QorPalette, RolesFallBackToSystemColoursAndAccentsReplace) {
  QorPalette empty;
  EXPECT_EQ(empty.color(QorColorRole::surface), QorDynamicColor::system(QorSystemColor::surface));
  EXPECT_EQ(empty.color(QorColorRole::textQuaternary), QorDynamicColor::system(QorSystemColor::quaternaryLabel));
  // Accent is a role without a default colour, unlike the two roles checked above.
  EXPECT_EQ(QorColorRoles::defaultColor(QorColorRole::accent), std::nullopt);
  const QorDynamicColor red = QorDynamicColor::fixed(QorRGB::init255(255, 0, 0), QorRGB::init255(255, 80, 80));
  const QorDynamicColor blue = QorDynamicColor::fixed(QorRGB::init255(0, 0, 255), QorRGB::init255(80, 80, 255));
  QorPalette p;
  p.overrides[QorColorRole::separator] = red;
  // The second accent replaces the first, while the separator override is carried along through
  // both calls.
  QorPalette accented = p.withAccent(red).withAccent(blue);
  EXPECT_EQ(accented.color(QorColorRole::accent), blue);
  EXPECT_EQ(accented.color(QorColorRole::separator), red);
  EXPECT_EQ(accented.overriddenRoles(), (std::set{QorColorRole::separator, QorColorRole::accent}));
  EXPECT_TRUE(p.overriddenRoles().count(QorColorRole::separator));
  EXPECT_NE(accented, p);
}

TEST(QorRGB, Arithmetic) {
  // The channels are divided by 255 but alpha is already a fraction: 128 becomes 128.0 / 255,
  // while the last argument stays 1.
  EXPECT_EQ(QorRGB::init255(255, 128, 0, 1), (QorRGB{1, 128.0 / 255, 0, 1}));
  EXPECT_TRUE((QorRGB{0, 0, 0, 1}).isOpaque());
  EXPECT_FALSE((QorRGB{0, 0, 0, 0.999}).isOpaque());
  const QorRGB background{0.2, 0.4, 0.6, 0.7};
  // The result keeps the alpha of the background, here 0.7, even under an opaque colour.
  EXPECT_EQ((QorRGB{0.9, 0.8, 0.7, 1}).composited(background), (QorRGB{0.9, 0.8, 0.7, 0.7}));
  EXPECT_EQ((QorRGB{0.9, 0.8, 0.7, 0}).composited(background), background);
  // Each channel is 0 × 0.5 + 1 × 0.5 = 0.5, and alpha stays at the background's 1.
  EXPECT_EQ((QorRGB{0, 0, 0, 0.5}).composited({1, 1, 1, 1}), (QorRGB{0.5, 0.5, 0.5, 1}));
}

TEST(QorWindowColors, TheSevenColoursPerAppearance) {
  struct Row {
    const platform::DynamicColor& color;
    int light, dark;  // grey levels where the three channels agree
  };
  const Row greys[] = {{QorWindowColors::canvasDeep(), 255, 20},
                       {QorWindowColors::backdrop(), 255, 44},
                       {QorWindowColors::groupBackground(), 252, 47},
                       {QorWindowColors::groupBorder(), 231, 86}};
  for (const Row& r : greys) {
    EXPECT_EQ(r.color.resolved(*light()), platform::Color::rgb255(r.light, r.light, r.light));
    EXPECT_EQ(r.color.resolved(*dark()), platform::Color::rgb255(r.dark, r.dark, r.dark));
    // An unmatched appearance gets the light value.
    EXPECT_EQ(r.color.resolved(*neither()), platform::Color::rgb255(r.light, r.light, r.light));
  }
  // For colours whose channels differ in at least one appearance, so that a single grey level
  // cannot describe them.
  struct Pair {
    const platform::DynamicColor& color;
    platform::Color light, dark;
  };
  const Pair pairs[] = {
      {QorWindowColors::surfaceDeep(), platform::Color::rgb255(246, 247, 248), platform::Color::rgb255(8, 8, 8)},
      {QorWindowColors::hairline(), platform::Color::rgb255(210, 213, 218), platform::Color::rgb255(24, 25, 28)},
      {QorWindowColors::chromeSurface(), platform::Color::rgb255(246, 247, 248), platform::Color::rgb255(44, 44, 44)},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(p.color.resolved(*light()), p.light);
    EXPECT_EQ(p.color.resolved(*dark()), p.dark);
  }
  // Made once and shared.
  EXPECT_EQ(QorWindowColors::groupBorder(), QorWindowColors::groupBorder());
  // The first alpha is for light and the second for dark; the colour is black in both.
  auto shade = QorWindowColors::blackAlpha(0.18, 0.38);
  EXPECT_EQ(shade.resolved(*dark()), platform::Color::sRGB(0, 0, 0, 0.38));
  EXPECT_EQ(shade.resolved(*light()), platform::Color::sRGB(0, 0, 0, 0.18));
}

}  // namespace
}  // namespace qor
