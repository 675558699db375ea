#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URL.h"

namespace kivo {

struct WebSearchSettings;

// A web row: what it shows and the absolute address it opens.
struct WebTarget {
  std::string title;
  std::string url;
  friend bool operator==(const WebTarget&, const WebTarget&) = default;
};

// What typed text means for the web: an address to open, or a search.
namespace WebQuery {

// The trimmed text as an address when it is one, else a web search for it; none for empty text.
std::optional<WebTarget> target(std::string_view text, const WebSearchSettings& settings);

// The text after "<keyword> " at the start (after leading white space, case ignored), trimmed;
// none for an empty keyword or when the text does not start so.
std::optional<std::string> textAfterKeyword(std::string_view keyword, std::string_view text);

// An address without white space that starts with "http://" or "https://" or looks like a domain.
std::optional<WebTarget> addressTarget(std::string_view text);
// The text (given "https://" unless it has a web scheme) as a URL with a host; titled by the
// host less a leading "www.".
std::optional<WebTarget> urlTarget(std::string_view text);
// "alpha.test", "sub.alpha.co.uk/path": dot-separated non-empty pieces, the last of two or more
// ASCII letters.
bool looksLikeDomain(std::string_view text);

// A URL that parses, has a non-empty host and an http or https scheme (case ignored).
std::optional<platform::URL> webURL(std::string_view text);

}  // namespace WebQuery
}  // namespace kivo
