/*
 * Checks how an appearance preference is read from and written to a defaults store under the key
 * "appearance". Each case builds its own in-memory defaults and hands them to the store, so no
 * state passes between cases.
 */
#include "design/QorAppearanceStore.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(QorAppearanceStore, LoadsOnlyExactRawValues) {
  struct Row {
    std::optional<platform::PlistValue> stored;
    QorAppearancePreference expected;
  };
  const Row rows[] = {
      {std::nullopt, QorAppearancePreference::system},
      {platform::PlistValue("light"), QorAppearancePreference::light},
      {platform::PlistValue("dark"), QorAppearancePreference::dark},
      {platform::PlistValue("Dark"), QorAppearancePreference::system},
      {platform::PlistValue("sepia"), QorAppearancePreference::system},
      {platform::PlistValue(true), QorAppearancePreference::system},
      {platform::PlistValue(std::int64_t{1}), QorAppearancePreference::system},
  };
  for (const Row& r : rows) {
    auto defaults = platform::makeMemoryDefaults();
    // The nullopt row leaves the key unset, so a missing value is checked apart from one that is
    // present but unusable.
    if (r.stored) defaults->set("appearance", *r.stored);
    EXPECT_EQ(QorAppearanceStore(*defaults).load(), r.expected);
  }
}

TEST(QorAppearanceStore, SavesTheRawValueAndNeverRemovesTheKey) {
  auto defaults = platform::makeMemoryDefaults();
  QorAppearanceStore store(*defaults);
  store.save(QorAppearancePreference::light);
  EXPECT_EQ(defaults->string("appearance"), "light");
  EXPECT_EQ(store.load(), QorAppearancePreference::light);
  // A missing key also loads as system, so the raw string is read back to prove that the key is
  // still there.
  store.save(QorAppearancePreference::system);
  EXPECT_EQ(defaults->string("appearance"), "system");
}

}  // namespace
}  // namespace qor
