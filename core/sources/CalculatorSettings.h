#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// How the calculator reads and writes numbers.
struct CalculatorSettings {
  enum class LargeNumbers { allDigits, scientific };
  enum class Separator { typed, comma, period };
  enum class Percent { hundredth, ofLeftSide };

  static constexpr int minimumDecimals = 0;
  static constexpr int maximumDecimals = 10;

  LargeNumbers largeNumbers = LargeNumbers::allDigits;
  Separator separator = Separator::typed;
  std::optional<int> decimals;  // none or 0…10
  Percent percent = Percent::hundredth;
  bool currency = true;

  CalculatorSettings() = default;
  // A number of decimals outside 0…10 is stored as none.
  CalculatorSettings(LargeNumbers largeNumbers, Separator separator, std::optional<std::int64_t> decimals,
                     Percent percent, bool currency);

  static CalculatorSettings load(const platform::UserDefaults& defaults);
  void save(platform::UserDefaults& defaults) const;

  // {"largeNumbers", "separator", "decimals" (−1 for none), "percent", "currency"}.
  platform::PlistDictionary dictionary() const;
  // Strict: all five keys with known names and the right types, decimals −1 or 0…10.
  static std::optional<CalculatorSettings> fromDictionary(const platform::PlistValue& value);

  friend bool operator==(const CalculatorSettings&, const CalculatorSettings&) = default;
};

std::string_view rawValue(CalculatorSettings::LargeNumbers value);
std::string_view rawValue(CalculatorSettings::Separator value);
std::string_view rawValue(CalculatorSettings::Percent value);

namespace Calculator {
inline constexpr std::string_view enabledKey = "calculatorEnabled";
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool enabled);
}  // namespace Calculator

}  // namespace kivo
