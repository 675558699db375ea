#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/Shortcut.h"
#include "core/sources/WebSearch.h"
#include "core/settings/WindowFeatures.h"
#include "core/settings/WindowKeys.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// Reading and writing the fields of a bridge body. Readers never fail: a missing key, a value
// of another kind or a number that does not fit the field reads as absent.
namespace BridgeCoding {

using platform::PlistDictionary;
using platform::PlistValue;

const PlistValue* member(const PlistDictionary& body, std::string_view key);

// Any number: non-zero is true.
std::optional<bool> boolean(const PlistDictionary& body, std::string_view key);
std::optional<bool> booleanValue(const PlistValue& value);
// A number that fits a signed 64-bit integer; a real loses its fraction.
std::optional<std::int64_t> integer(const PlistDictionary& body, std::string_view key);
std::optional<std::int64_t> integerValue(const PlistValue& value);
// A number that fits 0 … 2^32 − 1.
std::optional<std::uint32_t> unsigned32(const PlistDictionary& body, std::string_view key);
std::optional<double> real(const PlistDictionary& body, std::string_view key);
std::optional<std::string> string(const PlistDictionary& body, std::string_view key);

template <typename Value>
void put(PlistDictionary& body, std::string_view key, const std::optional<Value>& value) {
  if (value) {
    body.insert_or_assign(std::string(key), PlistValue(*value));
  }
}

// A shortcut flattened into two numbers; both must be present.
struct ShortcutKeys {
  std::string_view keyCode;
  std::string_view modifiers;
};
inline constexpr ShortcutKeys launcherShortcutKeys{"keyCode", "modifiers"};
inline constexpr ShortcutKeys clipboardHistoryShortcutKeys{"clipboardHistoryKeyCode", "clipboardHistoryModifiers"};
inline constexpr ShortcutKeys menuSearchShortcutKeys{"menuSearchKeyCode", "menuSearchModifiers"};
inline constexpr ShortcutKeys instantSendShortcutKeys{"instantSendKeyCode", "instantSendModifiers"};
inline constexpr ShortcutKeys windowSwitcherShortcutKeys{"windowSwitcherKeyCode", "windowSwitcherModifiers"};

void putShortcut(PlistDictionary& body, ShortcutKeys keys, const std::optional<Shortcut>& shortcut);
std::optional<Shortcut> shortcut(const PlistDictionary& body, ShortcutKeys keys);

// The six switches under their defaults keys; all six must be there.
void putFeatures(PlistDictionary& body, const std::optional<WindowFeatures>& features);
std::optional<WindowFeatures> features(const PlistDictionary& body);

// The four chords under their defaults keys; all four must be there.
void putWindowKeys(PlistDictionary& body, const std::optional<WindowKeys>& keys);
std::optional<WindowKeys> windowKeys(const PlistDictionary& body);

// Web search flattened into four strings; an engine name we do not know reads as Google.
void putWebSearch(PlistDictionary& body, const std::optional<WebSearchSettings>& settings);
std::optional<WebSearchSettings> webSearch(const PlistDictionary& body);

// An enumeration travelling as its name; an unknown name reads as absent.
template <typename Enum, typename FromName>
std::optional<Enum> named(const PlistDictionary& body, std::string_view key, FromName fromName) {
  auto text = string(body, key);
  return text ? fromName(*text) : std::nullopt;
}

template <typename Enum, typename Namer>
void putNamed(PlistDictionary& body, std::string_view key, const std::optional<Enum>& value, Namer name) {
  if (value) {
    body.insert_or_assign(std::string(key), PlistValue(std::string(name(*value))));
  }
}

// A nested value in the form its own type writes (a dictionary or an array) under one key.
template <typename Value, typename Writer>
void putValue(PlistDictionary& body, std::string_view key, const std::optional<Value>& value, Writer writer) {
  if (value) {
    body.insert_or_assign(std::string(key), PlistValue(writer(*value)));
  }
}

// A missing key is absent; otherwise the raw value goes to the type's own reader.
template <typename Value, typename Reader>
std::optional<Value> readValue(const PlistDictionary& body, std::string_view key, Reader reader) {
  const PlistValue* value = member(body, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return reader(*value);
}

template <typename Element, typename Writer>
void putArray(PlistDictionary& body, std::string_view key, const std::optional<std::vector<Element>>& elements,
              Writer writer) {
  if (elements) {
    platform::PlistArray array;
    array.reserve(elements->size());
    for (const Element& element : *elements) {
      array.emplace_back(writer(element));
    }
    body.insert_or_assign(std::string(key), PlistValue(std::move(array)));
  }
}

// The value must be an array; elements its reader rejects are dropped.
template <typename Element, typename Reader>
std::optional<std::vector<Element>> readArray(const PlistDictionary& body, std::string_view key, Reader reader) {
  const PlistValue* value = member(body, key);
  if (value == nullptr || value->array() == nullptr) {
    return std::nullopt;
  }
  std::vector<Element> elements;
  for (const PlistValue& element : *value->array()) {
    if (std::optional<Element> read = reader(element)) {
      elements.push_back(std::move(*read));
    }
  }
  return elements;
}

}  // namespace BridgeCoding
}  // namespace kivo
