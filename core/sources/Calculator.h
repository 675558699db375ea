#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/SearchResult.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/CurrencyRates.h"

namespace kivo {

// The launcher's calculator: arithmetic and currency conversions typed into the panel. Plain
// numbers, words, dates and malformed input give no answer, so it never competes with ordinary
// results unless a calculation was typed.
namespace Calculator {

inline constexpr std::string_view applicationPath = "/System/Applications/Calculator.app";
inline constexpr std::string_view moduleTitle = "Calculator";
inline constexpr int nestingLimit = 64;

struct Token {
  enum class Kind { number = -1, plus = 0, minus, times, divide, power, percent, open, close };
  Kind kind = Kind::number;
  double value = 0;  // for numbers

  friend bool operator==(const Token& a, const Token& b) {
    return a.kind == b.kind && (a.kind != Kind::number || a.value == b.value);
  }
};

struct Calculation {
  std::string name;
  std::string result;
  std::string expression;
  friend bool operator==(const Calculation&, const Calculation&) = default;
};

struct Tokens {
  std::vector<Token> tokens;
  std::optional<char> typedMark;  // "." or ",", the first one typed
};

std::optional<Tokens> tokenize(std::string_view text);

std::optional<Calculation> evaluate(std::string_view text, const CalculatorSettings& settings);
inline std::optional<Calculation> preview(std::string_view text, const CalculatorSettings& settings) {
  return evaluate(text, settings);
}

std::optional<Calculation> convertCurrency(std::string_view text, const CalculatorSettings& settings,
                                           const CurrencyRates& rates, const std::optional<std::string>& userCurrency);

// Whether the text would be a conversion between two of the world's currencies (ISO 4217), had
// the calculator rates for them: what the person asked for when no rates could be had.
bool readsAsConversion(std::string_view text, const CalculatorSettings& settings,
                       const std::optional<std::string>& userCurrency);

std::optional<SearchResult> resultRow(std::string_view text, const CalculatorSettings& settings,
                                      const std::optional<CurrencyRates>& rates,
                                      const std::optional<std::string>& userCurrency);

std::string formatResult(double value, std::string_view separator, bool scientific, std::optional<int> decimals);
double roundToDecimals(double value, int decimals);

// Three "-"-separated pieces of 4, 1 or 2, and 1 or 2 ASCII digits.
bool looksLikeDate(std::string_view text);

// The expression and " · Copy".
std::string copySubtitle(std::string_view expression);

}  // namespace Calculator
}  // namespace kivo
