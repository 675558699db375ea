/*
 * Translates between pasteboard types and X selection targets with one table, searched by type or
 * by target. For our own items, offered lists the targets and serve produces the bytes of one of
 * them, so the two must agree. For another program's contents, itemTypes turns its targets into
 * items, targetFor picks the target to request for a type, and convert brings the received bytes
 * into the platform's form. The functions keep no state between calls.
 */
#include "platform/system/PasteboardTargets.h"

#include "platform/foundation/TextServices.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform::PasteboardTargets {

namespace T = PasteboardType;

namespace {

constexpr std::string_view utf8String = "UTF8_STRING";
constexpr std::string_view utf8Plain = "text/plain;charset=utf-8";
constexpr std::string_view plain = "text/plain";
constexpr std::string_view latin1String = "STRING";
constexpr std::string_view copiedFiles = "x-special/gnome-copied-files";

// One row of the table below. A type may fill several rows, but each target stands in just one, so
// looking up a target gives a single type.
struct Known {
  std::string_view type;
  std::string_view target;
};
// Types with a target of their own; the first target of a type is the one offered. Reading
// accepts every target listed for a type, best first.
constexpr Known known[] = {
    {T::plainText, utf8String}, {T::plainText, utf8Plain},   {T::plainText, plain},        {T::plainText, latin1String},
    {T::html, "text/html"},     {T::rtf, "text/rtf"},        {T::rtf, "application/rtf"},  {T::png, "image/png"},
    {T::jpeg, "image/jpeg"},    {T::tiff, "image/tiff"},
};
// Of the plain-text targets, these two are offered.
bool offeredTextTarget(std::string_view target) { return target == utf8String || target == utf8Plain; }

bool contains(std::span<const std::string> list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}
void addOnce(std::vector<std::string>& list, std::string_view value) {
  if (!contains(list, value)) list.emplace_back(value);
}

// A target that names a type of the platform's own rather than X's: no MIME type (no slash)
// and not one of X's upper-case names. Most are dotted ("org.nspasteboard.TransientType"), but
// the markers other programs put on their copies include plain words ("Pasteboard generator
// type"), and each must reach the capture rules as it is named.
bool isPrivateTypeName(std::string_view target) {
  // Known targets, the uri-list and the password hint are sorted out before this is asked. A name
  // such as TARGETS has no lower-case letter and is refused.
  if (target.empty() || target.find('/') != std::string_view::npos) return false;
  return std::ranges::any_of(target, [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

std::optional<std::string_view> knownTypeOf(std::string_view target) {
  for (const auto& k : known) {
    if (k.target == target) return k.type;
  }
  return std::nullopt;
}

std::vector<std::string> uriLines(const PasteboardData& uris) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.front() != '#') lines.push_back(line);
    line.clear();
  };
  for (std::uint8_t c : uris) {
    if (c == '\n') {
      flush();
    } else {
      line += static_cast<char>(c);
    }
  }
  // The last line may come without a line feed.
  flush();
  return lines;
}

// Looks only at the characters before the first colon, so a bare word such as "copy" has no
// scheme.
bool hasScheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::ranges::all_of(uri.substr(0, colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// Text some programs send with a byte-order mark, in UTF-16 (browsers' HTML).
std::optional<PasteboardData> fromUTF16(const PasteboardData& bytes) {
  // Reads two bytes unchecked: the caller has already found a byte-order mark there. FF first
  // means the low byte of each unit comes first, so FF FE 41 00 gives "A".
  bool little = bytes[0] == 0xFF;
  std::string out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return little ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1]);
  };
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00) {
      // A high surrogate needs a whole second unit, bytes i + 2 and i + 3; a pair cut short makes
      // the whole text unreadable.
      if (i + 3 >= bytes.size()) return std::nullopt;
      std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low surrogate; the loop's own step then passes the high one.
      i += 2;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return std::nullopt;
    }
    if (u == 0 && i + 2 >= bytes.size()) break;  // a closing NUL
    out += TextServices::utf8(static_cast<char32_t>(u));
  }
  return PasteboardData(out.begin(), out.end());
}

PasteboardData asText(PasteboardData bytes) {
  if (!bytes.empty() && bytes.back() == 0) bytes.pop_back();  // a closing NUL some programs add
  return bytes;
}

}  // namespace

// Targets follow the order of items and flavours, each listed once however many items carry it.
std::vector<std::string> offered(std::span<const PasteboardItem> items) {
  std::vector<std::string> targets;
  for (const auto& item : items) {
    for (const auto& flavour : item.flavours) {
      bool mapped = false;
      for (const auto& k : known) {
        if (k.type != flavour.type) continue;
        mapped = true;
        // Every row of a type is offered, so RTF appears under both its targets; only plain text
        // is held to the two UTF-8 ones.
        if (k.type != T::plainText || offeredTextTarget(k.target)) addOnce(targets, k.target);
      }
      if (mapped) continue;
      if (flavour.type == T::fileURL) {
        // One list stands for the files of all items; serve joins them when it is asked for.
        addOnce(targets, uriList);
        continue;
      }
      addOnce(targets, flavour.type);
      if (flavour.type == T::concealed) addOnce(targets, passwordHint);
    }
  }
  return targets;
}

// Apart from the uri-list, which gathers from every item, a target gets the bytes of the first
// item that has its type.
std::optional<PasteboardData> serve(std::span<const PasteboardItem> items, std::string_view target) {
  auto first = [&](std::string_view type) -> std::optional<PasteboardData> {
    for (const auto& item : items) {
      if (const auto* flavour = item.find(type)) return flavour->data;
    }
    return std::nullopt;
  };
  if (target == uriList) {
    std::string list;
    for (const auto& item : items) {
      if (const auto* flavour = item.find(T::fileURL)) {
        list.append(flavour->data.begin(), flavour->data.end());
        list += "\r\n";
      }
    }
    if (list.empty()) return std::nullopt;
    return PasteboardData(list.begin(), list.end());
  }
  if (target == passwordHint) {
    if (!first(T::concealed)) return std::nullopt;
    std::string_view secret = "secret";
    return PasteboardData(secret.begin(), secret.end());
  }
  if (auto type = knownTypeOf(target)) {
    // text/plain and STRING are in the table for reading only, and offered leaves them out, so
    // they are refused here as well.
    if (*type == T::plainText && !offeredTextTarget(target)) return std::nullopt;
    return first(*type);
  }
  return first(target);
}

// Tries the table's targets in table order, then the type's own name, then the shared lists and
// the hint. Plain text from a program with STRING and text/plain is asked for as text/plain,
// whatever order that program lists them in.
std::optional<std::string> targetFor(std::string_view type, std::span<const std::string> targets) {
  for (const auto& k : known) {
    if (k.type == type && contains(targets, k.target)) return std::string(k.target);
  }
  if (contains(targets, type)) return std::string(type);
  if (type == T::fileURL || type == T::url) {
    if (contains(targets, uriList)) return std::string(uriList);
    // Only for files: convert extracts a web URL from a uri-list alone.
    if (type == T::fileURL && contains(targets, copiedFiles)) return std::string(copiedFiles);
  }
  if (type == T::concealed && contains(targets, passwordHint)) return std::string(passwordHint);
  return std::nullopt;
}

std::vector<std::string> fileURLs(const PasteboardData& uris) {
  std::vector<std::string> files;
  for (auto& line : uriLines(uris)) {
    if (line.starts_with("file:")) files.push_back(std::move(line));
  }
  return files;
}

// All types go to the first item, and each further file adds an item holding just a file URL. With
// the targets text/uri-list and UTF8_STRING and three files, the first item has the file URL and
// plain text, and two more have a file URL each.
std::vector<std::vector<std::string>> itemTypes(std::span<const std::string> targets,
                                                const std::optional<PasteboardData>& uris) {
  std::vector<std::string> first;
  // Without the list's text no file can be counted, so a uri-list target then adds no type.
  std::size_t files = uris ? fileURLs(*uris).size() : 0;
  bool otherURIs = uris && std::ranges::any_of(uriLines(*uris), [](const std::string& l) {
                     return hasScheme(l) && !l.starts_with("file:");
                   });
  for (const auto& target : targets) {
    if (auto type = knownTypeOf(target)) {
      addOnce(first, *type);
    } else if (target == uriList || target == copiedFiles) {
      if (files > 0) addOnce(first, T::fileURL);
      // A list counts as a web URL only when it names no file at all.
      if (target == uriList && files == 0 && otherURIs) addOnce(first, T::url);
    } else if (target == passwordHint) {
      addOnce(first, T::concealed);
    } else if (isPrivateTypeName(target)) {
      addOnce(first, target);
    }
  }
  std::vector<std::vector<std::string>> items;
  if (first.empty()) return items;
  items.push_back(std::move(first));
  for (std::size_t i = 1; i < files; ++i) items.push_back({std::string(T::fileURL)});
  return items;
}

std::optional<PasteboardData> convert(std::string_view type, std::string_view target, PasteboardData bytes) {
  bool text = type == T::plainText || type == T::html || type == T::rtf;
  // Checked before a closing NUL is removed: little-endian UTF-16 often ends in a zero byte that
  // is half of its last unit.
  if (text && bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    return fromUTF16(bytes);
  }
  if (type == T::plainText && target == latin1String) {
    std::string out;
    out.reserve(bytes.size());
    // Each Latin-1 byte is its own code point, so E9 becomes the two bytes C3 A9.
    for (std::uint8_t c : asText(std::move(bytes))) out += TextServices::utf8(static_cast<char32_t>(c));
    return PasteboardData(out.begin(), out.end());
  }
  if (text) return asText(std::move(bytes));
  if (type == T::url && (target == uriList)) {
    for (const auto& line : uriLines(bytes)) {
      // Takes the first address that is not a file; the rest of the list is dropped.
      if (hasScheme(line) && !line.starts_with("file:")) return PasteboardData(line.begin(), line.end());
    }
    return std::nullopt;
  }
  return bytes;
}

}  // namespace platform::PasteboardTargets
