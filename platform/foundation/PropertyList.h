#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A property-list value: the one value model shared by user defaults, bundle Info files,
// the settings bridge's bodies and the clip records. Dates are seconds since
// 1 January 2001 UTC, the reference date of the property-list formats.
class PlistValue;

using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
using PlistData = std::vector<std::uint8_t>;

struct PlistDate {
  double secondsSinceReferenceDate = 0;
  friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

class PlistValue {
 public:
  using Storage = std::variant<bool, std::int64_t, double, std::string, PlistDate, PlistData,
                               PlistArray, PlistDictionary>;

  PlistValue() : storage_(PlistDictionary{}) {}
  PlistValue(bool value) : storage_(value) {}
  PlistValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
  PlistValue(std::int64_t value) : storage_(value) {}
  PlistValue(double value) : storage_(value) {}
  PlistValue(const char* value) : storage_(std::string(value)) {}
  PlistValue(std::string value) : storage_(std::move(value)) {}
  PlistValue(PlistDate value) : storage_(value) {}
  PlistValue(PlistData value) : storage_(std::move(value)) {}
  PlistValue(PlistArray value) : storage_(std::move(value)) {}
  PlistValue(PlistDictionary value) : storage_(std::move(value)) {}

  const Storage& storage() const { return storage_; }

  // Typed views: null when the value holds another type.
  const bool* boolean() const { return std::get_if<bool>(&storage_); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
  const double* real() const { return std::get_if<double>(&storage_); }
  const std::string* string() const { return std::get_if<std::string>(&storage_); }
  const PlistDate* date() const { return std::get_if<PlistDate>(&storage_); }
  const PlistData* data() const { return std::get_if<PlistData>(&storage_); }
  const PlistArray* array() const { return std::get_if<PlistArray>(&storage_); }
  const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&storage_); }
  PlistArray* array() { return std::get_if<PlistArray>(&storage_); }
  PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&storage_); }

  // A dictionary member, or null when this is no dictionary or has no such key.
  const PlistValue* find(std::string_view key) const;

  friend bool operator==(const PlistValue&, const PlistValue&) = default;

 private:
  Storage storage_;
};

namespace PropertyList {

// `text` is the old-style form of .strings files; it is read, never written.
enum class Format { binary, xml, text };

// Decodes binary ("bplist00"), XML and old-style text property lists. Any malformed,
// truncated or too deeply nested input gives none; it never throws or crashes.
// Integers are 64-bit: a stored value beyond the int64 range (an unsigned one above
// INT64_MAX) reads as the int64 with the same low 64 bits, as the XML reader gives it, so
// what we write always reads back unchanged.
[[nodiscard]] std::optional<PlistValue> decode(std::span<const std::uint8_t> bytes);

// The format the bytes would be decoded as, or none when they are no property list.
[[nodiscard]] std::optional<Format> detect(std::span<const std::uint8_t> bytes);

// Encodes a value; binary is "bplist00". Gives none only when the value cannot be encoded:
// nested deeper than maximumDepth, holding a date that is not representable (not a number,
// infinite, or beyond Dates::distantPast ... distantFuture), or in the text form. XML keeps
// dates to whole seconds.
[[nodiscard]] std::optional<PlistData> encode(const PlistValue& value, Format format);
// Whether encode gives bytes for the value (in binary and XML form): the check a store makes
// before it takes a value in, so that a value it could never write is refused, not changed.
[[nodiscard]] bool encodable(const PlistValue& value);

// The deepest nesting decode accepts; deeper input reads as no value.
inline constexpr int maximumDepth = 512;

// The most memory a decode of `inputBytes` may fill with values (shared references of a binary
// list fan out): 16 bytes for each byte of input and a megabyte besides, never more than
// maximumDecodedBytes. A list that would need more reads as no value.
inline constexpr std::uint64_t maximumDecodedBytes = std::uint64_t{256} << 20;
std::uint64_t decodeBudget(std::size_t inputBytes);

}  // namespace PropertyList
}  // namespace platform
