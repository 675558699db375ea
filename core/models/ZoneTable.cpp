/*
 * Reads the zone table and the link table as plain text and derives display names from zone
 * identifiers. For a single zone, linesMentioning finds candidate lines by searching the raw text,
 * and the callers then split each candidate and compare the exact field. An identifier absent from
 * the zone table gets one more try under its link's target. The full parse uses the same line
 * reader, so both ways accept the same lines.
 */
#include "core/models/ZoneTable.h"

#include <cmath>

#include "core/search/Hashing.h"

namespace kivo::ZoneTable {

namespace {

// The pieces are views into the text and must not outlive it. With keepEmpty, "a", tab, tab, "b"
// yields three pieces, so fields keep their column numbers; without it, two.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> pieces;
  while (true) {
    auto at = text.find(separator);
    std::string_view piece = text.substr(0, at);
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

// Reads a signed angle whose length tells whether seconds are present. With two degree digits
// "+5130" is 51 + 30/60 = 51.5; with three, "-0000731" is -(7/60 + 31/3600). The sign is applied
// to the finished sum, because zero degrees could not carry it.
std::optional<double> angle(std::string_view text, std::size_t degreeDigits) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  std::string_view digits = text.substr(1);
  if (digits.size() != degreeDigits + 2 && digits.size() != degreeDigits + 4) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  auto number = [&](std::size_t from, std::size_t count) {
    double value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (digits[i] - '0');
    return value;
  };
  double value = number(0, degreeDigits) + number(degreeDigits, 2) / 60.0;
  if (digits.size() == degreeDigits + 4) value += number(degreeDigits + 2, 2) / 3600.0;
  return text[0] == '-' ? -value : value;
}

// Every line in which `word` occurs followed by a tab, a newline or the end of the text.
std::vector<std::string_view> linesMentioning(std::string_view text, std::string_view word) {
  std::vector<std::string_view> lines;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    std::size_t after = at + word.size();
    // Skips matches that are only the start of a longer name. A line with several matches is
    // returned once for each.
    if (after < text.size() && text[after] != '\t' && text[after] != '\n') continue;
    std::size_t start = text.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return lines;
}

// Columns two and three hold the coordinates and the identifier; comment lines, short lines and
// unreadable coordinates give no zone.
std::optional<Zone> zoneOfLine(std::string_view line) {
  if (line.starts_with('#')) return std::nullopt;
  auto fields = split(line, '\t', true);
  if (fields.size() < 3 || fields[2].empty()) return std::nullopt;
  auto place = parseCoordinates(fields[1]);
  if (!place) return std::nullopt;
  return Zone{std::string(fields[2]), *place};
}

std::string blanked(std::string_view piece) {
  std::string text(piece);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

}  // namespace

std::size_t Place::hash() const {
  std::size_t seed = 0;
  // Negative zero compares equal to zero, so it is replaced before hashing to keep equal places on
  // equal hashes.
  hashAppend(seed, latitude == 0 ? 0.0 : latitude);
  hashAppend(seed, longitude == 0 ? 0.0 : longitude);
  return seed;
}

std::size_t Zone::hash() const {
  std::size_t seed = 0;
  hashAppend(seed, identifier);
  hashCombine(seed, place.hash());
  return seed;
}

std::vector<Zone> parseZoneTab(std::string_view text) {
  std::vector<Zone> zones;
  for (auto line : split(text, '\n', false)) {
    if (auto zone = zoneOfLine(line)) zones.push_back(std::move(*zone));
  }
  return zones;
}

std::optional<Place> parseCoordinates(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  // The search starts at 1 to step over the latitude's own sign; the next sign begins the
  // longitude.
  std::size_t split = text.find_first_of("+-", 1);
  if (split == std::string_view::npos) return std::nullopt;
  auto latitude = angle(text.substr(0, split), 2);
  auto longitude = angle(text.substr(split), 3);
  if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
  return Place{*latitude, *longitude};
}

std::optional<Zone> lookup(std::string_view identifier, std::string_view zoneTab) {
  // The leading tab ties the match to the start of a field. The comparison below is still needed,
  // since the match may lie in a column other than the identifier's.
  for (auto line : linesMentioning(zoneTab, std::string(1, '\t').append(identifier))) {
    auto zone = zoneOfLine(line);
    if (zone && zone->identifier == identifier) return zone;
  }
  return std::nullopt;
}

// A link line reads "L", target, alias: for "L Europe/London Europe/Jersey", asking for
// Europe/Jersey returns Europe/London. The alias must be the third piece, so a name that appears
// as a target does not match.
std::optional<std::string> linkTarget(std::string_view identifier, std::string_view tzdata) {
  for (auto line : linesMentioning(tzdata, std::string(1, ' ').append(identifier))) {
    if (!line.starts_with("L ")) continue;
    auto pieces = split(line, ' ', false);
    if (pieces.size() == 3 && pieces[2] == identifier) return std::string(pieces[1]);
  }
  return std::nullopt;
}

std::optional<Zone> zone(std::string_view identifier, std::string_view zoneTab,
                         const std::function<std::optional<std::string>()>& loadLinks) {
  if (auto found = lookup(identifier, zoneTab)) return found;
  auto links = loadLinks ? loadLinks() : std::nullopt;
  if (!links) return std::nullopt;
  auto target = linkTarget(identifier, *links);
  if (!target) return std::nullopt;
  // The target is looked up directly and not resolved again, so a link to another link finds
  // nothing unless the table lists that name itself.
  return lookup(*target, zoneTab);
}

std::string cityName(std::string_view identifier) {
  auto pieces = split(identifier, '/', false);
  // An identifier that is empty or only slashes has no pieces and is returned unchanged.
  return pieces.empty() ? std::string(identifier) : blanked(pieces.back());
}

// Names with three or more parts add the part before the city, to tell apart cities within a
// region: "America/Argentina/Buenos_Aires" becomes "Buenos Aires (Argentina)", while
// "America/New_York" is just "New York".
std::string label(std::string_view identifier) {
  auto pieces = split(identifier, '/', false);
  if (pieces.empty()) return std::string(identifier);
  if (pieces.size() <= 2) return blanked(pieces.back());
  return blanked(pieces.back()) + " (" + blanked(pieces[pieces.size() - 2]) + ")";
}

std::string region(std::string_view identifier) {
  auto pieces = split(identifier, '/', false);
  return std::string(pieces.empty() ? identifier : pieces.front());
}

std::string regionName(std::string_view region) {
  if (region == "Atlantic" || region == "Indian" || region == "Pacific") return std::string(region) + " Ocean";
  return std::string(region);
}

}  // namespace kivo::ZoneTable
