/*
 * Checks that the appearance preferences keep their order, raw names and titles, and that reading
 * a raw name back accepts nothing but an exact match.
 */
#include "design/QorAppearancePreference.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using namespace QorAppearancePreferences;

TEST(QorAppearancePreference, RawValuesAndTitlesRoundTripInOrder) {
  struct Row {
    QorAppearancePreference preference;
    std::string_view raw, shown;
  };
  const Row rows[] = {{QorAppearancePreference::system, "system", "System"},
                      {QorAppearancePreference::light, "light", "Light"},
                      {QorAppearancePreference::dark, "dark", "Dark"}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The rows stand in the order of `allCases`, so moving a preference there fails here.
    EXPECT_EQ(allCases[i], rows[i].preference);
    EXPECT_EQ(rawValue(rows[i].preference), rows[i].raw);
    EXPECT_EQ(title(rows[i].preference), rows[i].shown);
    EXPECT_EQ(fromRawValue(rows[i].raw), rows[i].preference);
  }
}

TEST(QorAppearancePreference, AnythingButAnExactRawValueIsNone) {
  // "System" is a title and not a raw name; the others vary case or spacing, are empty or name no
  // preference.
  for (std::string_view raw : {"Light", "DARK", "", " light", "auto", "System"})
    EXPECT_EQ(fromRawValue(raw), std::nullopt) << raw;
}

}  // namespace
}  // namespace qor
