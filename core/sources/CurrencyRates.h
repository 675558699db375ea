#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace kivo {

// One day of euro reference rates: how many units of each currency one euro buys. Every value
// made here has been validated: a YYYY-MM-DD date, codes of three capitals, finite rates above
// zero, and "EUR" at exactly 1.
struct CurrencyRates {
  std::string date;
  std::map<std::string, double, std::less<>> perEuro;

  static constexpr std::string_view fileName = "currency-rates.json";
  static constexpr double maxAge = 86400;  // seconds
  static constexpr std::string_view feedURL = "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";
  // What a decoding failure of valid-looking but unusable rates says.
  static constexpr std::string_view unusableDescription = "Kurserne kan ikke bruges.";

  static std::optional<CurrencyRates> validated(std::string date, std::map<std::string, double, std::less<>> perEuro);

  // The daily reference-rates XML feed; none for anything but one well-formed day of rates.
  static std::optional<CurrencyRates> fromECB(std::span<const std::uint8_t> bytes);

  // The JSON form {"date": …, "perEuro": {code: rate, …}}, compact.
  std::optional<std::string> jsonData() const;
  // The failure's description is `unusableDescription` when the members were there but the
  // rates fail validation.
  [[nodiscard]] static std::expected<CurrencyRates, std::string> decodeJSON(std::string_view bytes);
  static std::optional<CurrencyRates> fromJSON(std::string_view bytes);

  // amount ÷ perEuro[source] × perEuro[target]; none when a code is missing.
  std::optional<double> convert(double amount, std::string_view source, std::string_view target) const;

  // "15 Jan" for "2024-01-15"; the date unchanged when it does not read so.
  std::string dateText() const;

  // Whether a new check is due: with no previous check, or when the last one lies in the future
  // or at least a day back.
  static bool isStale(std::optional<platform::PlistDate> lastCheck, platform::PlistDate now);

  friend bool operator==(const CurrencyRates&, const CurrencyRates&) = default;
};

}  // namespace kivo
