/*
 * Decides what typed text means for the web. The entry point, target, trims the text, tries it as
 * an address and otherwise hands it to WebSearch with the user's settings. Addresses are
 * recognised by their scheme or by the look of a domain, then must parse as a URL with a host.
 * Keyword matching and the stricter webURL check stand apart and serve the search code.
 */
#include "core/sources/WebQuery.h"

#include <unicode/uchar.h>

#include "core/sources/WebSearch.h"
#include "platform/foundation/TextServices.h"

namespace kivo::WebQuery {
namespace {

namespace Text = platform::TextServices;

bool startsWithWebScheme(std::string_view text) {
  std::string head = Text::lowercased(text.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

bool isSpace(char32_t scalar) { return Text::isWhiteSpace(scalar) || Text::isNewline(scalar); }

}  // namespace

std::optional<WebTarget> target(std::string_view text, const WebSearchSettings& settings) {
  std::string trimmed = Text::trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  if (auto address = addressTarget(trimmed)) return address;
  return WebSearch::searchTarget(trimmed, settings);
}

std::optional<std::string> textAfterKeyword(std::string_view keyword, std::string_view text) {
  if (keyword.empty()) return std::nullopt;
  std::u32string rest = Text::scalars(text);
  std::size_t start = 0;
  while (start < rest.size() && isSpace(rest[start])) ++start;
  std::u32string wanted = Text::scalars(keyword);
  // The added space ends the keyword: with "g", "g cats" gives "cats" and "google" gives none. "g
  // " gives an empty string, not none.
  wanted.push_back(U' ');
  if (rest.size() - start < wanted.size()) return std::nullopt;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Folding maps one scalar to one scalar, so both sides keep their length and the cut after the
    // match is right.
    if (u_foldCase(static_cast<UChar32>(rest[start + i]), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(wanted[i]), U_FOLD_CASE_DEFAULT)) {
      return std::nullopt;
    }
  }
  return Text::trimmingWhitespaceAndNewlines(Text::utf8(std::u32string_view(rest).substr(start + wanted.size())));
}

std::optional<WebTarget> addressTarget(std::string_view text) {
  for (char32_t scalar : Text::scalars(text)) {
    if (isSpace(scalar)) return std::nullopt;
  }
  if (startsWithWebScheme(text) || looksLikeDomain(text)) return urlTarget(text);
  return std::nullopt;
}

std::optional<WebTarget> urlTarget(std::string_view text) {
  std::string address = startsWithWebScheme(text) ? std::string(text) : "https://" + std::string(text);
  auto url = platform::URL::parse(address);
  if (!url || !url->host() || url->host()->empty()) return std::nullopt;
  std::string title = *url->host();
  if (title.starts_with("www.")) title.erase(0, 4);
  return WebTarget{title, url->absoluteString()};
}

bool looksLikeDomain(std::string_view text) {
  std::string_view host = text.substr(0, text.find('/'));
  std::size_t pieces = 0;
  std::string_view last;
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    std::string_view piece = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty()) return false;
    ++pieces;
    last = piece;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces < 2 || last.size() < 2) return false;
  for (char c : last) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

std::optional<platform::URL> webURL(std::string_view text) {
  auto url = platform::URL::parse(text);
  if (!url || !url->host() || url->host()->empty() || !url->scheme()) return std::nullopt;
  std::string scheme = Text::lowercased(*url->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return url;
}

}  // namespace kivo::WebQuery
