#pragma once

// Small readers shared by the models' stored and bridge forms. A stored number may be an
// integer, a real or a Boolean (the platform keeps all three as one number type), so readers
// that ask for "a number" accept each of them.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo::ModelValues {

inline std::optional<double> number(const platform::PlistValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* integer = value->integer()) return static_cast<double>(*integer);
  if (const auto* real = value->real()) return *real;
  if (const auto* flag = value->boolean()) return *flag ? 1.0 : 0.0;
  return std::nullopt;
}

// A number's integer value (a real truncated toward zero); none for a non-number or a real that
// does not fit.
inline std::optional<std::int64_t> integerValue(const platform::PlistValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* integer = value->integer()) return *integer;
  if (const auto* flag = value->boolean()) return *flag ? 1 : 0;
  if (const auto* real = value->real()) {
    if (!std::isfinite(*real) || *real <= -9223372036854775808.0 || *real >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*real));
  }
  return std::nullopt;
}

// A Boolean, or a number that is exactly 0 or 1.
inline std::optional<bool> flag(const platform::PlistValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* boolean = value->boolean()) return *boolean;
  auto numeric = number(value);
  if (numeric && (*numeric == 0 || *numeric == 1)) return *numeric == 1;
  return std::nullopt;
}

inline std::optional<bool> flag(const platform::UserDefaults& defaults, std::string_view key) {
  auto stored = defaults.object(key);
  return stored ? flag(&*stored) : std::nullopt;
}

inline const std::string* text(const platform::PlistValue& dictionary, std::string_view key) {
  const platform::PlistValue* member = dictionary.find(key);
  return member ? member->string() : nullptr;
}

// Leading and trailing spaces and tabs removed.
inline std::string trimmedOfSpacesAndTabs(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace kivo::ModelValues
