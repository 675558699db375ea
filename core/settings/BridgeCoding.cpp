/*
 * Converts settings to and from property-list dictionaries, one group of keys at a time. The put
 * functions write a group's keys, or leave the body alone when given an empty optional. The group
 * readers give a value only when every required key is present and convertible, so a partial group
 * reads as none. Each lookup goes through one shared function and then a typed conversion, and no
 * state is kept between calls.
 */
#include "core/settings/BridgeCoding.h"

#include <cmath>
#include <limits>

namespace kivo::BridgeCoding {

// The pointer refers into the body, so it is valid only while that entry exists. Null means the
// key is absent.
const PlistValue* member(const PlistDictionary& body, std::string_view key) {
  auto found = body.find(key);
  return found == body.end() ? nullptr : &found->second;
}

// Numbers count as flags: 0 and 0.0 give false, while 2 or -1 gives true. Other kinds of value
// give none rather than false, so a wrong type is not mistaken for a switch that is off.
std::optional<bool> booleanValue(const PlistValue& value) {
  if (const bool* flag = value.boolean()) {
    return *flag;
  }
  if (const std::int64_t* number = value.integer()) {
    return *number != 0;
  }
  if (const double* number = value.real()) {
    return *number != 0;
  }
  return std::nullopt;
}

std::optional<std::int64_t> integerValue(const PlistValue& value) {
  if (const std::int64_t* number = value.integer()) {
    return *number;
  }
  if (const bool* flag = value.boolean()) {
    return *flag ? 1 : 0;
  }
  if (const double* number = value.real()) {
    // 2^63 itself does not fit; everything strictly inside does once the fraction goes.
    constexpr double limit = 9223372036854775808.0;
    if (std::isfinite(*number) && *number > -limit - 1 && *number < limit) {
      // The cast cuts toward zero, so 3.9 gives 3 and -3.9 gives -3. The range test must come
      // first, because casting a double that does not fit is undefined behaviour.
      return static_cast<std::int64_t>(*number);
    }
  }
  return std::nullopt;
}

std::optional<bool> boolean(const PlistDictionary& body, std::string_view key) {
  const PlistValue* value = member(body, key);
  return value ? booleanValue(*value) : std::nullopt;
}

std::optional<std::int64_t> integer(const PlistDictionary& body, std::string_view key) {
  const PlistValue* value = member(body, key);
  return value ? integerValue(*value) : std::nullopt;
}

std::optional<std::uint32_t> unsigned32(const PlistDictionary& body, std::string_view key) {
  auto number = integer(body, key);
  // The range is checked in 64 bits before narrowing: 4294967295 passes, while 4294967296 would
  // wrap to 0 and is refused, as is -1.
  if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*number);
}

// Integers are widened, and those beyond 2^53 may be rounded. A boolean gives none here, unlike in
// integerValue.
std::optional<double> real(const PlistDictionary& body, std::string_view key) {
  const PlistValue* value = member(body, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (const double* number = value->real()) {
    return *number;
  }
  if (const std::int64_t* number = value->integer()) {
    return static_cast<double>(*number);
  }
  return std::nullopt;
}

std::optional<std::string> string(const PlistDictionary& body, std::string_view key) {
  const PlistValue* value = member(body, key);
  if (value == nullptr || value->string() == nullptr) {
    return std::nullopt;
  }
  return *value->string();
}

// An absent shortcut removes nothing: keys already in the body stay as they are.
void putShortcut(PlistDictionary& body, ShortcutKeys keys, const std::optional<Shortcut>& shortcut) {
  if (shortcut) {
    body.insert_or_assign(std::string(keys.keyCode), PlistValue(static_cast<std::int64_t>(shortcut->keyCode)));
    body.insert_or_assign(std::string(keys.modifiers), PlistValue(static_cast<std::int64_t>(shortcut->modifiers)));
  }
}

std::optional<Shortcut> shortcut(const PlistDictionary& body, ShortcutKeys keys) {
  auto keyCode = unsigned32(body, keys.keyCode);
  auto modifiers = unsigned32(body, keys.modifiers);
  // Half a shortcut is none: a key code without its modifiers, or with modifiers out of range, is
  // dropped whole.
  if (!keyCode || !modifiers) {
    return std::nullopt;
  }
  return Shortcut{*keyCode, *modifiers};
}

void putFeatures(PlistDictionary& body, const std::optional<WindowFeatures>& features) {
  if (features) {
    for (auto feature : WindowFeatures::allFeatures) {
      body.insert_or_assign(std::string(WindowFeatures::rawValue(feature)), PlistValue(features->isOn(feature)));
    }
  }
}

std::optional<WindowFeatures> features(const PlistDictionary& body) {
  // The starting value is only a base to write over. Each listed feature is either set from the
  // body or ends the read, so a missing key never passes as switched on.
  WindowFeatures features = WindowFeatures::allOn();
  for (auto feature : WindowFeatures::allFeatures) {
    auto on = boolean(body, WindowFeatures::rawValue(feature));
    if (!on) {
      return std::nullopt;
    }
    features.setOn(feature, *on);
  }
  return features;
}

void putWindowKeys(PlistDictionary& body, const std::optional<WindowKeys>& keys) {
  if (keys) {
    body.insert_or_assign(std::string(WindowKeys::moveKey), PlistValue(keys->move.rawValue));
    body.insert_or_assign(std::string(WindowKeys::resizeKey), PlistValue(keys->resize.rawValue));
    body.insert_or_assign(std::string(WindowKeys::snapKey), PlistValue(keys->snap.rawValue));
    body.insert_or_assign(std::string(WindowKeys::desktopKey), PlistValue(keys->desktop.rawValue));
    body.insert_or_assign(std::string(WindowKeys::desktopChosenKey), PlistValue(keys->desktopChosen));
  }
}

std::optional<WindowKeys> windowKeys(const PlistDictionary& body) {
  auto move = integer(body, WindowKeys::moveKey);
  auto resize = integer(body, WindowKeys::resizeKey);
  auto snap = integer(body, WindowKeys::snapKey);
  auto desktop = integer(body, WindowKeys::desktopKey);
  // The four chords are required together, while the chosen mark read further down is optional.
  if (!move || !resize || !snap || !desktop) {
    return std::nullopt;
  }
  // Built through the repairing constructor; validation is the receiver's (it saves or refuses).
  WindowKeys keys(ModifierKeys{*move}, ModifierKeys{*resize}, ModifierKeys{*snap}, ModifierKeys{*desktop});
  // A peer that sends no mark has chosen the desktop chord when it is not the stock one.
  if (auto chosen = boolean(body, WindowKeys::desktopChosenKey)) keys.desktopChosen = *chosen;
  return keys;
}

void putWebSearch(PlistDictionary& body, const std::optional<WebSearchSettings>& settings) {
  if (settings) {
    body.insert_or_assign("webSearchEngine", PlistValue(std::string(SearchEngines::rawValue(settings->engine))));
    body.insert_or_assign("webSearchCustomTemplate", PlistValue(settings->customTemplate));
    body.insert_or_assign("webSearchAlias", PlistValue(settings->alias));
    body.insert_or_assign("webSearchBrowser", PlistValue(settings->browser));
  }
}

std::optional<WebSearchSettings> webSearch(const PlistDictionary& body) {
  auto engine = string(body, "webSearchEngine");
  auto customTemplate = string(body, "webSearchCustomTemplate");
  auto alias = string(body, "webSearchAlias");
  auto browser = string(body, "webSearchBrowser");
  // Only absent or non-string values fail here; an empty string counts as present.
  if (!engine || !customTemplate || !alias || !browser) {
    return std::nullopt;
  }
  WebSearchSettings settings;
  // An engine name that is not recognised falls back to Google, so the template, alias and browser
  // sent with it are still kept.
  settings.engine = SearchEngines::fromRawValue(*engine).value_or(SearchEngine::google);
  settings.customTemplate = *customTemplate;
  settings.alias = *alias;
  settings.browser = *browser;
  return settings;
}

}  // namespace kivo::BridgeCoding
