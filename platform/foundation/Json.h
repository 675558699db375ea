#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/PropertyList.h"

namespace platform {

// The JSON form Kivo's stored files share with the platform's encoder: compact, "/" escaped
// as "\/", integers as 64-bit signed numbers, dates as seconds since 1 January 2001 UTC.
namespace Json {

// Parses JSON text; none for anything malformed, nested deeper than `maximumDepth`, or not
// valid UTF-8. Whole numbers in the int64 range come back as signed integers.
std::optional<nlohmann::json> parse(std::string_view text);

inline constexpr int maximumDepth = 512;

// The compact text: no white space, "/" as "\/", non-ASCII characters as UTF-8 (invalid UTF-8
// becomes U+FFFD), reals in their shortest exact form without a trailing ".0", and a
// non-finite real as null.
std::string compact(const nlohmann::json& value);

// A date as its JSON number, and back: none unless the value is a number.
nlohmann::json date(PlistDate value);
std::optional<PlistDate> date(const nlohmann::json& value);

// Typed reads of an object member: none when the member is missing or of another type.
// `integer` takes whole numbers in the int64 range only; `real` any number.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> integer(const nlohmann::json& value);
std::optional<double> real(const nlohmann::json& value);
std::optional<std::string> string(const nlohmann::json& value);
std::optional<bool> boolean(const nlohmann::json& value);

}  // namespace Json
}  // namespace platform
