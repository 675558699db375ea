/*
 * Turns a reading of the front app's selection into rows for the panel. `selection` sorts the text
 * and paths read into one file, several files, cleaned text or nothing, a `Landing` adds the web
 * address that the raw text may be, and `row` or `panelRows` builds the results to show. Settings
 * live in the UserDefaults that callers pass in; the only state kept here is a link detector made
 * once.
 */
#include "core/clipboard/InstantSend.h"

#include <algorithm>

#include "core/files/FileIndexRule.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/LinkDetector.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

namespace TS = platform::TextServices;

bool isLineBreak(char32_t scalar) {
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::string lowercasedAscii(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // can become; the cast to unsigned char prevents that.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".". A trailing slash would count as the last
// separator, so "/a/b/" would give "/a/b".
std::string parentFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

AppEntry plainEntry(std::string name, std::string path, Opening opening) {
  AppEntry entry(std::move(name), std::move(path), std::move(opening));
  entry.haystack = Haystack();
  return entry;
}

}  // namespace

bool InstantSend::isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void InstantSend::setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }
bool InstantSend::copyFallback(const platform::UserDefaults& defaults) {
  return defaults.boolean(copyFallbackKey).value_or(false);
}
void InstantSend::setCopyFallback(bool enabled, platform::UserDefaults& defaults) { defaults.set(copyFallbackKey, enabled); }

ShortcutStore InstantSend::shortcutStore(platform::UserDefaults& defaults, Shortcut fallback) {
  // A shortcut needs at least one modifier and a key code that fits in 16 bits: 0xFFFF is
  // accepted, 0x10000 is not.
  return ShortcutStore{
      .defaults = &defaults,
      .fallback = fallback,
      .keyCodeName = std::string(keyCodeKey),
      .modifiersName = std::string(modifiersKey),
      .accepts = [](const Shortcut& shortcut) { return shortcut.modifiers != 0 && shortcut.keyCode < 0x10000; },
  };
}

// Files win over text, which is looked at only when `keep` passes none of the paths. Blank text
// counts as nothing.
InstantSend::Selection InstantSend::selection(const std::optional<std::string>& text,
                                              const std::vector<std::string>& paths,
                                              const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> seen;
  std::vector<std::string> kept;
  for (const std::string& given : paths) {
    std::string path = trimmingTrailingSlashes(given);
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    // Noted before `keep` is asked, so a refused path is not asked about again when it repeats.
    seen.push_back(path);
    if (keep(path)) kept.push_back(path);
  }
  if (kept.size() == 1) return File{kept.front()};
  if (kept.size() > 1) return Files{std::move(kept)};
  if (text) {
    if (auto cleaned = cleanText(*text)) return Text{std::move(*cleaned)};
  }
  return Nothing{};
}

std::optional<std::string> InstantSend::cleanText(std::string_view text) {
  const std::string trimmed = TS::trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  std::size_t count = 0;
  for (const std::string& character : TS::graphemeClusters(trimmed)) {
    // Stops ahead of character 1001, counted in grapheme clusters, so the cut does not split a
    // letter from its combining accent.
    if (count++ == maxTextLength) break;
    // CR LF is one grapheme cluster and becomes one space: "a\r\nb" turns into "a b".
    out += isLineBreak(TS::firstScalar(character)) ? std::string(" ") : character;
  }
  return out;
}

InstantSend::Landing::Landing(Selection selection, const std::optional<std::string>& readText)
    : selection(std::move(selection)) {
  // The address is sought in the raw text, since the cleaned one may be cut at 1000 characters and
  // has spaces for line breaks. `this->` is needed because the parameter of the same name has been
  // moved from.
  if (std::holds_alternative<Text>(this->selection) && readText) address = detectAddress(*readText);
}

std::optional<WebTarget> InstantSend::detectAddress(std::string_view text) {
  const std::string trimmed = TS::trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  for (char32_t scalar : TS::scalars(trimmed)) {
    if (TS::isWhiteSpace(scalar) || TS::isNewline(scalar)) return std::nullopt;
  }
  // Only a link that is the whole text, and a web one, lands as an address: a mail address, a
  // "file:" address, a number or a file name stays text.
  static const std::optional<platform::LinkDetector> detector = platform::LinkDetector::make();
  if (!detector) return std::nullopt;
  auto match = detector->firstMatch(trimmed);
  // The match must span the trimmed text from its first byte to its last, as size() counts bytes;
  // a link inside other text is refused.
  if (!match || match->location != 0 || match->length != trimmed.size() || !match->url.scheme()) return std::nullopt;
  const std::string scheme = lowercasedAscii(*match->url.scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return WebQuery::urlTarget(trimmed);
}

bool InstantSend::isFinder(const std::optional<std::string>& bundleIdentifier) {
  return bundleIdentifier && *bundleIdentifier == "com.apple.finder";
}

bool InstantSend::wantsCopyFallback(const Selection& selection, bool copyFallback) {
  return copyFallback && std::holds_alternative<Nothing>(selection);
}

std::vector<SearchResult> InstantSend::panelRows(const Panel& panel, const std::string& iconPath) {
  if (const auto* reading = std::get_if<Reading>(&panel)) {
    return {SearchResult::notice(std::string(readingText), reading->path)};
  }
  if (const auto* nothing = std::get_if<NothingFound>(&panel)) {
    AppEntry entry = plainEntry(std::string(nothingText), nothing->path, Opening::settings(SettingsDestination::instantSend));
    std::optional<Subtitle> subtitle;
    if (!nothing->copyFallback) subtitle = Subtitle::label(std::string(fallbackOffText));
    return {SearchResult(std::move(entry), 0, {}, std::move(subtitle), 0)};
  }
  return {SearchResult::fromEntry(
      plainEntry(std::string(needsAccessText), iconPath, Opening::settings(SettingsDestination::features)))};
}

std::optional<SearchResult> InstantSend::row(const Selection& selection) {
  if (const auto* file = std::get_if<File>(&selection)) {
    AppEntry entry = plainEntry(AppEntry::lastPathComponent(file->path), file->path, Opening::path(file->path));
    return SearchResult(std::move(entry), 0, {}, Subtitle::path(platform::Folders::abbreviatingWithTilde(parentFolder(file->path))),
                        0);
  }
  // `front()` below needs at least one path. `selection` yields two or more, but a caller can
  // build an empty `Files`, which gives no row, just as text and nothing do.
  if (const auto* files = std::get_if<Files>(&selection); files && !files->paths.empty()) {
    return SearchResult::fromEntry(plainEntry(std::to_string(files->paths.size()) + " Files", files->paths.front(),
                                              Opening(Opening::Files{files->paths})));
  }
  return std::nullopt;
}

}  // namespace kivo
