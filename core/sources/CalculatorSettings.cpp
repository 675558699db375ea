/*
 * Moves the calculator settings between the struct, separate keys in user defaults and a single
 * property-list dictionary. Enum cases travel as names: rawValue() writes them and the lookups
 * here read them back, so both sides must agree on the strings. Loading from user defaults is
 * lenient and replaces an unusable value with its default, field by field, while reading a
 * dictionary refuses the whole when one part is wrong. Both stored forms write -1 for no fixed
 * number of decimals.
 */
#include "core/sources/CalculatorSettings.h"

namespace kivo {
namespace {

// These differ from the shorter keys of the dictionary form. After renaming one, a value saved
// under the old key is no longer read.
constexpr std::string_view largeNumbersKey = "calculatorLargeNumbers";
constexpr std::string_view separatorKey = "calculatorSeparator";
constexpr std::string_view decimalsKey = "calculatorDecimals";
constexpr std::string_view percentKey = "calculatorPercent";
constexpr std::string_view currencyKey = "calculatorCurrency";

// The range is tested in 64 bits before narrowing; otherwise 4294967298 could be cut down to a
// valid-looking 2.
std::optional<int> validDecimals(std::optional<std::int64_t> value) {
  if (value && *value >= CalculatorSettings::minimumDecimals && *value <= CalculatorSettings::maximumDecimals) {
    return static_cast<int>(*value);
  }
  return std::nullopt;
}

// Names must match exactly, case included. An unknown one gives none, which leaves the caller to
// choose between a default and a refusal.
std::optional<CalculatorSettings::LargeNumbers> largeNumbersNamed(std::string_view name) {
  if (name == "allDigits") return CalculatorSettings::LargeNumbers::allDigits;
  if (name == "scientific") return CalculatorSettings::LargeNumbers::scientific;
  return std::nullopt;
}

std::optional<CalculatorSettings::Separator> separatorNamed(std::string_view name) {
  if (name == "typed") return CalculatorSettings::Separator::typed;
  if (name == "comma") return CalculatorSettings::Separator::comma;
  if (name == "period") return CalculatorSettings::Separator::period;
  return std::nullopt;
}

std::optional<CalculatorSettings::Percent> percentNamed(std::string_view name) {
  if (name == "hundredth") return CalculatorSettings::Percent::hundredth;
  if (name == "ofLeftSide") return CalculatorSettings::Percent::ofLeftSide;
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(CalculatorSettings::LargeNumbers value) {
  return value == CalculatorSettings::LargeNumbers::scientific ? "scientific" : "allDigits";
}

std::string_view rawValue(CalculatorSettings::Separator value) {
  switch (value) {
    case CalculatorSettings::Separator::typed: return "typed";
    case CalculatorSettings::Separator::comma: return "comma";
    case CalculatorSettings::Separator::period: return "period";
  }
  return "typed";
}

std::string_view rawValue(CalculatorSettings::Percent value) {
  return value == CalculatorSettings::Percent::ofLeftSide ? "ofLeftSide" : "hundredth";
}

// Inside the initialisers the name in parentheses is the parameter, not the member, so the
// decimals are checked before they are stored.
CalculatorSettings::CalculatorSettings(LargeNumbers largeNumbers, Separator separator,
                                       std::optional<std::int64_t> decimals, Percent percent, bool currency)
    : largeNumbers(largeNumbers),
      separator(separator),
      decimals(validDecimals(decimals)),
      percent(percent),
      currency(currency) {}

CalculatorSettings CalculatorSettings::load(const platform::UserDefaults& defaults) {
  CalculatorSettings settings;
  // The settings start from the member defaults, so only the other case needs a test; a missing or
  // unknown name leaves allDigits.
  if (defaults.string(largeNumbersKey) == "scientific") settings.largeNumbers = LargeNumbers::scientific;
  if (auto name = defaults.string(separatorKey)) {
    settings.separator = separatorNamed(*name).value_or(Separator::typed);
  }
  // A missing key, the stored -1 and an out-of-range 11 all end as none.
  settings.decimals = validDecimals(defaults.integer(decimalsKey));
  if (defaults.string(percentKey) == "ofLeftSide") settings.percent = Percent::ofLeftSide;
  settings.currency = defaults.boolean(currencyKey).value_or(true);
  return settings;
}

void CalculatorSettings::save(platform::UserDefaults& defaults) const {
  defaults.set(largeNumbersKey, std::string(rawValue(largeNumbers)));
  defaults.set(separatorKey, std::string(rawValue(separator)));
  // -1 lies outside the valid range, so it cannot be mistaken for 0, which is a real choice: round
  // to whole numbers.
  defaults.set(decimalsKey, static_cast<std::int64_t>(decimals.value_or(-1)));
  defaults.set(percentKey, std::string(rawValue(percent)));
  defaults.set(currencyKey, currency);
}

platform::PlistDictionary CalculatorSettings::dictionary() const {
  return {{"largeNumbers", std::string(rawValue(largeNumbers))},
          {"separator", std::string(rawValue(separator))},
          {"decimals", static_cast<std::int64_t>(decimals.value_or(-1))},
          {"percent", std::string(rawValue(percent))},
          {"currency", currency}};
}

std::optional<CalculatorSettings> CalculatorSettings::fromDictionary(const platform::PlistValue& value) {
  auto text = [&](std::string_view key) -> const std::string* {
    const platform::PlistValue* member = value.find(key);
    return member ? member->string() : nullptr;
  };
  const std::string* large = text("largeNumbers");
  const std::string* separator = text("separator");
  const std::string* percent = text("percent");
  const platform::PlistValue* decimals = value.find("decimals");
  const platform::PlistValue* currency = value.find("currency");
  if (!large || !separator || !percent || !decimals || !decimals->integer() || !currency || !currency->boolean()) {
    return std::nullopt;
  }
  auto largeCase = largeNumbersNamed(*large);
  auto separatorCase = separatorNamed(*separator);
  auto percentCase = percentNamed(*percent);
  std::int64_t count = *decimals->integer();
  // -1 is let through separately because validDecimals() answers none for it just as it does for a
  // bad count such as 11.
  if (!largeCase || !separatorCase || !percentCase || (count != -1 && !validDecimals(count))) {
    return std::nullopt;
  }
  // The count may still be -1 here; the constructor turns it into none.
  return CalculatorSettings(*largeCase, *separatorCase, count, *percentCase, *currency->boolean());
}

namespace Calculator {

// This switch has its own key outside the struct, so neither save() nor the dictionary carries it.
// It is on until something is stored.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }

void setEnabled(platform::UserDefaults& defaults, bool enabled) { defaults.set(enabledKey, enabled); }

}  // namespace Calculator
}  // namespace kivo
