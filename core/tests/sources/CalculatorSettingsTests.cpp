/*
 * Tests how the calculator's settings survive their two stored forms. Reading from the defaults is
 * lenient: each bad value falls back alone and the others still load. Reading from a dictionary is
 * strict: one missing or wrong entry refuses the whole value. Round trips through both forms show
 * that a valid value comes back equal.
 */
#include "core/sources/CalculatorSettings.h"

#include <gtest/gtest.h>

namespace {

using kivo::CalculatorSettings;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(CalculatorSettings, LoadsEachKeyWithItsOwnFallback) {
  auto empty = platform::makeMemoryDefaults();
  EXPECT_EQ(CalculatorSettings::load(*empty), CalculatorSettings{});
  EXPECT_TRUE(kivo::Calculator::isEnabled(*empty));

  struct Case {
    PlistValue stored;
    std::optional<int> decimals;
  };
  // Decimals run from 0 to 10, both ends included. Outside that range, or as a string, the value
  // loads as none and is not moved to the nearest end: 11 does not become 10.
  const Case cases[] = {{-1, {}}, {11, {}}, {-5, {}}, {"3", {}}, {0, 0}, {10, 10}};
  for (const auto& test : cases) {
    auto defaults = platform::makeMemoryDefaults({{"calculatorDecimals", test.stored}});
    EXPECT_EQ(CalculatorSettings::load(*defaults).decimals, test.decimals);
  }

  // Good and bad values are mixed in one store to show that they do not affect each other. Names
  // match by exact case, so "Scientific" falls back to allDigits, and the string "no" leaves
  // currency at true, while comma and ofLeftSide load as stored.
  auto odd = platform::makeMemoryDefaults({{"calculatorLargeNumbers", "Scientific"},
                                           {"calculatorCurrency", "no"},
                                           {"calculatorSeparator", "comma"},
                                           {"calculatorPercent", "ofLeftSide"},
                                           {"calculatorEnabled", 0}});
  auto loaded = CalculatorSettings::load(*odd);
  EXPECT_EQ(loaded.largeNumbers, CalculatorSettings::LargeNumbers::allDigits);
  EXPECT_TRUE(loaded.currency);
  EXPECT_EQ(loaded.separator, CalculatorSettings::Separator::comma);
  EXPECT_EQ(loaded.percent, CalculatorSettings::Percent::ofLeftSide);
  EXPECT_TRUE(kivo::Calculator::isEnabled(*odd));  // an integer is no Boolean
}

TEST(CalculatorSettings, SavesAndRoundTripsThroughDefaultsAndDictionaries) {
  auto defaults = platform::makeMemoryDefaults();
  CalculatorSettings{}.save(*defaults);
  // No chosen number of decimals is written as -1, not left out, and load turns -1 back into none.
  EXPECT_EQ(defaults->integer("calculatorDecimals"), -1);
  EXPECT_EQ(CalculatorSettings::load(*defaults), CalculatorSettings{});

  using L = CalculatorSettings::LargeNumbers;
  using S = CalculatorSettings::Separator;
  using P = CalculatorSettings::Percent;
  for (L large : {L::allDigits, L::scientific}) {
    for (S separator : {S::typed, S::comma, S::period}) {
      for (P percent : {P::hundredth, P::ofLeftSide}) {
        for (std::optional<std::int64_t> decimals : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                                                     std::optional<std::int64_t>{10}}) {
          // Currency follows from whether decimals has a value, so both of its states are covered
          // without a fifth loop.
          CalculatorSettings value(large, separator, decimals, percent, decimals.has_value());
          EXPECT_EQ(CalculatorSettings::fromDictionary(PlistValue(value.dictionary())), value);
          // The same store is used for all combinations, so save has to write each setting again.
          // After a round with 10 decimals comes one with none, which would load as 10 if the old
          // number were left standing.
          value.save(*defaults);
          EXPECT_EQ(CalculatorSettings::load(*defaults), value);
        }
      }
    }
  }
  // The constructor applies the range as well: 12 and -1 become none, so an object built this way
  // does not hold them.
  EXPECT_EQ(CalculatorSettings(L::allDigits, S::typed, 12, P::hundredth, true).decimals, std::nullopt);
  EXPECT_EQ(CalculatorSettings(L::allDigits, S::typed, -1, P::hundredth, true).decimals, std::nullopt);
}

TEST(CalculatorSettings, DictionaryFormIsStrict) {
  // The helpers below each change one key in a fresh copy of this valid dictionary, so a refusal
  // can only come from that key.
  PlistDictionary good = CalculatorSettings{}.dictionary();
  auto without = [&](const char* key) {
    PlistDictionary copy = good;
    copy.erase(std::string(key));
    return PlistValue(copy);
  };
  auto with = [&](const char* key, PlistValue value) {
    PlistDictionary copy = good;
    copy[key] = std::move(value);
    return PlistValue(copy);
  };
  EXPECT_FALSE(CalculatorSettings::fromDictionary(without("currency")));
  EXPECT_FALSE(CalculatorSettings::fromDictionary(with("separator", "dot")));
  // Here 11 refuses the whole dictionary, whereas load merely drops it and keeps the other
  // settings.
  EXPECT_FALSE(CalculatorSettings::fromDictionary(with("decimals", 11)));
  EXPECT_FALSE(CalculatorSettings::fromDictionary(with("decimals", -2)));
  EXPECT_FALSE(CalculatorSettings::fromDictionary(with("currency", "true")));
  EXPECT_FALSE(CalculatorSettings::fromDictionary(PlistValue("calculator")));
  // The counterpart to the refusals: a valid change made with the same helper is accepted, so the
  // helper itself does not spoil the dictionary.
  EXPECT_EQ(CalculatorSettings::fromDictionary(with("decimals", 4))->decimals, 4);
}

}  // namespace
