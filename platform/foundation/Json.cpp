/*
 * Reads and writes JSON in one fixed text form and takes typed values out of the parsed tree.
 * Incoming text passes a depth check, then a parse that does not throw, then a pass that makes
 * integers signed where they fit. Writing walks the tree recursively and appends to a single
 * string, with its own escaping for strings and the library's dump for numbers and literals. The
 * typed readers answer none for a value of the wrong kind, though integers and reals are accepted
 * for one another where the value allows.
 */
#include "platform/foundation/Json.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/foundation/StringsFile.h"

namespace platform::Json {
namespace {

// The deepest nesting of the text, counted outside strings; used to refuse deep input before
// it is parsed.
int nesting(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (inString) {
      // Skips the escaped character, so \" does not end the string and a bracket inside it stays
      // uncounted: [{"a":"\"["}] has depth 2.
      if (c == '\\') ++at;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // Surplus closers can take this below zero; such text is malformed, and the parser refuses
      // it afterwards.
      --depth;
    }
  }
  return deepest;
}

// The parser stores non-negative integers as unsigned and negative ones as signed. This brings
// both to the signed type where they fit; 9223372036854775808 is one too large and stays unsigned.
// The recursion goes no deeper than the limit checked before parsing.
void signIntegers(nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      value = static_cast<std::int64_t>(number);
    }
  } else if (value.is_structured()) {
    for (auto& item : value) signIntegers(item);
  }
}

void appendString(std::string& out, std::string_view raw) {
  // Invalid UTF-8 would make the file unreadable to strict decoders; it becomes U+FFFD.
  std::string sanitized = StringsFile::utf8FromUtf16(StringsFile::utf16FromUtf8(raw));
  std::string_view text = sanitized;
  out.push_back('"');
  // Unsigned, so that the bytes of multi-byte UTF-8 characters count as 0x80 and above, and not as
  // negative values that would pass for control characters below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void appendValue(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // nlohmann::json keeps its members sorted by key, so equal objects give equal text whatever
      // order they were filled in.
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, key);
        out.push_back(':');
        appendValue(out, member);
      }
      out.push_back('}');
      break;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        appendValue(out, item);
      }
      out.push_back(']');
      break;
    }
    case nlohmann::json::value_t::string:
      appendString(out, value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::number_float: {
      double real = value.get<double>();
      if (!std::isfinite(real)) {
        out += "null";
        break;
      }
      std::string text = value.dump();
      // 3.0 is written as 3 and parses back as an integer, which both integer() and real() accept.
      if (text.ends_with(".0")) text.resize(text.size() - 2);
      out += text;
      break;
    }
    default:
      out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace

std::optional<nlohmann::json> parse(std::string_view text) {
  if (nesting(text) > maximumDepth) {
    return std::nullopt;
  }
  // With exceptions turned off, malformed text yields a discarded value, tested next.
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  signIntegers(value);
  return value;
}

std::string compact(const nlohmann::json& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

nlohmann::json date(PlistDate value) { return value.secondsSinceReferenceDate; }

// Goes through real(), so a date written as a whole number is read as well.
std::optional<PlistDate> date(const nlohmann::json& value) {
  auto seconds = real(value);
  if (!seconds) return std::nullopt;
  return PlistDate{*seconds};
}

// The pointer refers into `object` and is good only while that member exists. A member holding
// JSON null gives a pointer to that null, not nullptr.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integer(const nlohmann::json& value) {
  // is_number_integer is also true for unsigned values, hence the second test.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
  }
  if (value.is_number_float()) {
    // The platform's decoder takes 3.0 for an integer, never 3.5.
    double real = value.get<double>();
    // The upper bound is exclusive because 2^63 is exact as a double but one past the int64
    // maximum, and casting a value out of range is undefined.
    if (std::isfinite(real) && std::trunc(real) == real && real >= -9223372036854775808.0 &&
        real < 9223372036854775808.0) {
      return static_cast<std::int64_t>(real);
    }
  }
  return std::nullopt;
}

std::optional<double> real(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  // Integers beyond 2^53 may be rounded here.
  return value.get<double>();
}

std::optional<std::string> string(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> boolean(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

}  // namespace platform::Json
