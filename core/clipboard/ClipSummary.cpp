#include "core/clipboard/ClipSummary.h"

#include <algorithm>

#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

// A key that is present must hold a string; absent is fine.
bool readOptionalString(const PlistDictionary& dictionary, std::string_view key, std::optional<std::string>& out) {
  auto found = dictionary.find(key);
  if (found == dictionary.end()) {
    return true;
  }
  const std::string* text = found->second.string();
  if (text == nullptr) {
    return false;
  }
  out = *text;
  return true;
}

}  // namespace

std::string prefixCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    // Fewer bytes than the limit means fewer characters, without segmenting.
    return std::string(text);
  }
  // Only a window at the start is segmented: a whole large clip would need an offset per
  // character, several times the text's own size. A boundary with its next character inside
  // the window is a boundary of the whole text too; the window grows only while the limit's
  // character does not end inside it.
  std::size_t window = std::min(text.size(), std::max<std::size_t>(limit, 1) * 16);
  while (true) {
    while (window < text.size() && (static_cast<unsigned char>(text[window]) & 0xC0) == 0x80) {
      ++window;  // never cut a scalar
    }
    std::string_view start = text.substr(0, window);
    auto boundaries = platform::TextServices::graphemeBoundaries(start);
    // boundaries holds one start per character and then start.size().
    if (boundaries.size() > limit + 1 && boundaries[limit] < start.size()) {
      return std::string(text.substr(0, boundaries[limit]));
    }
    if (window == text.size()) {
      return std::string(text);  // no more than `limit` characters
    }
    window = std::min(text.size(), std::max<std::size_t>(window, 16) * 2);
  }
}

ClipSummary::ClipSummary(ClipKind kind, ClipSource source, std::string_view text, std::optional<std::string> detail,
                         std::optional<std::vector<std::uint8_t>> thumbnail)
    : kind(kind),
      source(std::move(source)),
      text(prefixCharacters(text, ClipboardHistory::textLimit)),
      detail(std::move(detail)),
      thumbnail(std::move(thumbnail)) {}

std::string ClipSummary::searchText() const {
  if (kind != ClipKind::image) {
    return text;
  }
  std::string joined = "image";
  for (const auto* part : {&source.name, &detail}) {
    if (*part) {
      joined += ' ';
      joined += **part;
    }
  }
  return joined;
}

bool ClipSummary::hasLongText() const {
  if (kind == ClipKind::image || kind == ClipKind::files) {
    return false;
  }
  // A text shorter in bytes than the limit cannot reach it in characters.
  return text.size() >= ClipboardHistory::textLimit &&
         platform::TextServices::graphemeCount(text) >= ClipboardHistory::textLimit;
}

std::optional<std::vector<std::uint8_t>> ClipSummary::encoded() const {
  PlistDictionary sourceDictionary;
  if (source.bundleID) sourceDictionary["bundleID"] = *source.bundleID;
  if (source.name) sourceDictionary["name"] = *source.name;
  if (source.path) sourceDictionary["path"] = *source.path;
  PlistDictionary dictionary;
  dictionary["kind"] = rawValue(kind);
  dictionary["source"] = std::move(sourceDictionary);
  dictionary["text"] = text;
  if (detail) dictionary["detail"] = *detail;
  if (thumbnail) dictionary["thumbnail"] = *thumbnail;
  return platform::PropertyList::encode(PlistValue(std::move(dictionary)), platform::PropertyList::Format::binary);
}

std::optional<ClipSummary> ClipSummary::decode(std::span<const std::uint8_t> bytes) {
  auto value = platform::PropertyList::decode(bytes);
  if (!value) {
    return std::nullopt;
  }
  const PlistDictionary* dictionary = value->dictionary();
  if (dictionary == nullptr) {
    return std::nullopt;
  }
  const PlistValue* kindValue = value->find("kind");
  const PlistValue* sourceValue = value->find("source");
  const PlistValue* textValue = value->find("text");
  if (kindValue == nullptr || kindValue->integer() == nullptr || sourceValue == nullptr ||
      sourceValue->dictionary() == nullptr || textValue == nullptr || textValue->string() == nullptr) {
    return std::nullopt;
  }
  auto kind = clipKindFromRawValue(*kindValue->integer());
  if (!kind) {
    return std::nullopt;
  }
  ClipSummary summary;
  summary.kind = *kind;
  summary.text = *textValue->string();
  const PlistDictionary& sourceDictionary = *sourceValue->dictionary();
  if (!readOptionalString(sourceDictionary, "bundleID", summary.source.bundleID) ||
      !readOptionalString(sourceDictionary, "name", summary.source.name) ||
      !readOptionalString(sourceDictionary, "path", summary.source.path) ||
      !readOptionalString(*dictionary, "detail", summary.detail)) {
    return std::nullopt;
  }
  if (const PlistValue* thumbnail = value->find("thumbnail")) {
    if (thumbnail->data() == nullptr) {
      return std::nullopt;
    }
    summary.thumbnail = *thumbnail->data();
  }
  return summary;
}

}  // namespace kivo
