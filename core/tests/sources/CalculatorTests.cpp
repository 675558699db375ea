/*
 * Runs typed text through the calculator and compares the written answer, the refusals, the effect
 * of the settings and the result row. Most arithmetic cases pass through answer(), which turns a
 * refusal into a visible marker, so answers and refusals can share one table. The currency cases
 * use rates built inside the test, and resultRow() is checked as the step that chooses between
 * plain arithmetic and conversion.
 */
#include "core/sources/Calculator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kivo::CalculatorSettings;
namespace Calculator = kivo::Calculator;
using LargeNumbers = CalculatorSettings::LargeNumbers;
using Separator = CalculatorSettings::Separator;
using Percent = CalculatorSettings::Percent;

// The arguments are positional, so a case that changes only the percent rule must also spell out
// the earlier ones, with {} for no fixed number of decimals.
CalculatorSettings settings(LargeNumbers large = LargeNumbers::allDigits, Separator separator = Separator::typed,
                            std::optional<std::int64_t> decimals = std::nullopt, Percent percent = Percent::hundredth) {
  return CalculatorSettings(large, separator, decimals, percent, true);
}

std::string answer(std::string_view text, const CalculatorSettings& with = {}) {
  auto calculation = Calculator::evaluate(text, with);
  return calculation ? calculation->name : "<none>";
}

TEST(Calculator, EvaluatesArithmeticAndFormatsIt) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Answers keep twelve significant digits, but whole numbers up to 2^52 are written in full and
  // 2^53 turns to an exponent. Power binds tighter than a leading minus and groups from the right:
  // 2^3^2 is 2^9 = 512. A comma is a decimal mark, so 1,000+1 is 2. A bare number is refused
  // because nothing is computed, and 2024-01-15 because it reads as a date, while the spaced 2024
  // - 1 - 5 is a subtraction. Outer spaces and tabs are dropped, a newline is not.
  const Case cases[] = {
      {"1+1", "2"}, {"0.1+0.2", "0.3"}, {"10/3", "3.33333333333"}, {"2/3", "0.666666666667"},
      {"2^0.5", "1.41421356237"}, {"2^40", "1099511627776"}, {"2^52", "4503599627370496"},
      {"2^53", "9.00719925474e+15"}, {"999999999999*9", "8999999999991"}, {"5%", "0.05"}, {"50%*10", "5"},
      {"100+10%", "100.1"}, {"100-10%", "99.9"}, {"200+10%", "200.1"}, {"-2^2", "-4"}, {"2^-1", "0.5"},
      {"2^3^2", "512"}, {"0*-1", "0"}, {"2×3", "6"}, {"8÷2", "4"}, {"1,5+1", "2,5"}, {"1.5+1,5", "3"},
      {"10/4", "2.5"}, {"1,000+1", "2"}, {"2024 - 1 - 5", "2018"}, {"  1+1\t", "2"}, {"1.+.5", "1.5"},
      // no answer
      {"5", "<none>"}, {"-5", "<none>"}, {"(5)", "<none>"}, {"", "<none>"}, {"   ", "<none>"},
      {"1/0", "<none>"}, {"0/0", "<none>"}, {"2^1024", "<none>"}, {"3 4", "<none>"}, {"2(3)", "<none>"},
      {"(1+2", "<none>"}, {"1+2)", "<none>"}, {"1.2.3+1", "<none>"}, {"1 x 2", "<none>"}, {"2**3", "<none>"},
      {"2024-01-15", "<none>"}, {"2024-1-5", "<none>"}, {"1−2", "<none>"}, {"1+1\n", "<none>"}, {".+1", "<none>"},
  };
  for (const auto& test : cases) EXPECT_EQ(answer(test.text), test.expected) << "«" << test.text << "»";

  // The last field is the expression as typed, without the outer spaces.
  auto full = Calculator::evaluate(" 1+1 ", {});
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (Calculator::Calculation{"2", "2", "1+1"}));
}

TEST(Calculator, SettingsChangeHowAnswersAreWritten) {
  struct Case {
    std::string text;
    CalculatorSettings with;
    std::string expected;
  };
  // With ofLeftSide a percentage after plus or minus is taken of the running total: 100+10%+10% is
  // 110 + 11 = 121. Inside a product it stays a hundredth, so 100+10%*2 is 100 + 0.2. With fixed
  // decimals, halves round away from zero (2.5 to 3, -2.5 to -3), and a value that rounds to zero
  // loses its minus sign.
  const Case cases[] = {
      {"2^40", settings(LargeNumbers::scientific), "1.09951162778e+12"},
      {"2^40", settings(LargeNumbers::scientific, Separator::comma), "1,09951162778e+12"},
      {"100+10%", settings(LargeNumbers::allDigits, Separator::typed, {}, Percent::ofLeftSide), "110"},
      {"100-10%", settings(LargeNumbers::allDigits, Separator::typed, {}, Percent::ofLeftSide), "90"},
      {"200+10%", settings(LargeNumbers::allDigits, Separator::typed, {}, Percent::ofLeftSide), "220"},
      {"100+10%+10%", settings(LargeNumbers::allDigits, Separator::typed, {}, Percent::ofLeftSide), "121"},
      {"100+10%*2", settings(LargeNumbers::allDigits, Separator::typed, {}, Percent::ofLeftSide), "100.2"},
      {"1.5+1", settings(LargeNumbers::allDigits, Separator::comma), "2,5"},
      {"1,5+1", settings(LargeNumbers::allDigits, Separator::period), "2.5"},
      {"2/3", settings(LargeNumbers::allDigits, Separator::typed, 2), "0.67"},
      {"2/3", settings(LargeNumbers::allDigits, Separator::typed, 0), "1"},
      {"2.5*1", settings(LargeNumbers::allDigits, Separator::typed, 0), "3"},
      {"-2.5*1", settings(LargeNumbers::allDigits, Separator::typed, 0), "-3"},
      {"1.005*1", settings(LargeNumbers::allDigits, Separator::typed, 2), "1.01"},  // decimal, not binary, halves
      {"-0.001*1", settings(LargeNumbers::allDigits, Separator::typed, 2), "0"},
  };
  for (const auto& test : cases) EXPECT_EQ(answer(test.text, test.with), test.expected) << "«" << test.text << "»";
}

TEST(Calculator, NestingIsBoundedAtSixtyFourLevels) {
  auto nested = [](int levels) { return std::string(static_cast<std::size_t>(levels), '(') + "1+1" +
                                        std::string(static_cast<std::size_t>(levels), ')'); };
  EXPECT_EQ(answer(nested(64)), "2");
  EXPECT_EQ(answer(nested(65)), "<none>");
  EXPECT_EQ(answer("1+" + std::string(64, '-') + "1"), "2");
  EXPECT_EQ(answer("1+" + std::string(65, '-') + "1"), "<none>");
  EXPECT_EQ(answer(nested(100000)), "<none>");  // fails at the limit, long before the stack would
}

TEST(Calculator, ConvertsCurrenciesThroughTheEuroRates) {
  // Rates are units per euro, so 100 USD is 100 / 1.0945 = 91.37 EUR. The euro itself need not be
  // listed.
  auto rates = kivo::CurrencyRates::validated("2024-01-15", {{"USD", 1.0945}, {"GBP", 0.86}});
  ASSERT_TRUE(rates);
  std::optional<std::string> euro = "EUR";
  // The user's currency is empty by default, so a text with a single code has no target unless the
  // case passes one.
  auto convert = [&](std::string_view text, std::optional<std::string> user = std::nullopt) {
    return Calculator::convertCurrency(text, {}, *rates, user);
  };
  EXPECT_EQ(convert("100 usd in eur"), (Calculator::Calculation{"91.37 EUR", "91.37", "100 usd in eur · 15 Jan"}));
  EXPECT_EQ(convert("100 usd eur")->name, "91.37 EUR");
  EXPECT_EQ(convert("100 USD to Eur")->name, "91.37 EUR");
  EXPECT_EQ(convert("100 usd", euro), (Calculator::Calculation{"91.37 EUR", "91.37", "100 usd · 15 Jan"}));
  // The amount may be an expression: 50 GBP / 0.86 × 1.0945 = 63.63 USD.
  EXPECT_EQ(convert("(2+3)*10 gbp in usd")->result, "63.63");
  EXPECT_EQ(convert("100,25 eur usd")->result, "109,72");  // the typed mark of the amount
  // In order: no target currency, the same currency twice, no amount, an unknown code, no space
  // before the code, and a code alone.
  for (const char* none : {"100 usd", "100 usd usd", "usd in eur", "100 xyz in eur", "100usd in eur", "eur"}) {
    EXPECT_FALSE(convert(none)) << none;
  }

  // Rates and a user currency are both at hand here, so only the switched-off setting can stop the
  // conversion. The next check does the same with the rates taken away.
  CalculatorSettings off;
  off.currency = false;
  EXPECT_FALSE(Calculator::resultRow("100 usd in eur", off, rates, euro));
  EXPECT_FALSE(Calculator::resultRow("100 usd in eur", {}, std::nullopt, euro));
  EXPECT_EQ(Calculator::resultRow("100 usd in eur", {}, rates, euro)->entry.name, "91.37 EUR");
}

TEST(Calculator, AnswerRowCarriesResultAndExpression) {
  // Plain arithmetic needs neither rates nor a user currency.
  auto row = Calculator::resultRow("1+1", {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->entry.name, "2");
  EXPECT_EQ(row->entry.path, "/System/Applications/Calculator.app");
  EXPECT_TRUE(row->entry.haystack.empty());
  ASSERT_TRUE(row->entry.opens.is<kivo::Opening::Calculation>());
  EXPECT_EQ(*row->entry.opens.as<kivo::Opening::Calculation>(), (kivo::Opening::Calculation{"2", "1+1"}));
  ASSERT_TRUE(row->subtitle);
  EXPECT_EQ(row->subtitle->text, "1+1 · Copy");
  EXPECT_EQ(Calculator::copySubtitle("1+1"), "1+1 · Copy");
}

}  // namespace
