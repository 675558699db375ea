/*
 * Holds the search engines, the user's web search settings and the making of a search address. A
 * query is percent-encoded, put into the template of the engine in effect and parsed as a URL.
 * Title and template both go through effectiveEngine, so they agree when an unusable custom
 * template makes Google step in. Settings are loaded from and saved to the user defaults as
 * strings.
 */
#include "core/sources/WebSearch.h"

#include <algorithm>
#include <set>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

// Stored settings are found by these keys: after a renaming, load would no longer see the user's
// choices.
constexpr std::string_view engineKey = "webSearchEngine";
constexpr std::string_view templateKey = "webSearchCustomTemplate";
constexpr std::string_view aliasKey = "webSearchAlias";
constexpr std::string_view browserKey = "webSearchBrowser";

// Fills each placeholder in one pass over the original text, so a placeholder inside the
// replacement is not filled in turn.
std::string replacingPlaceholder(std::string_view text, std::string_view replacement) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, WebSearch::placeholder.size()) == WebSearch::placeholder) {
      result += replacement;
      i += WebSearch::placeholder.size();
    } else {
      result.push_back(text[i++]);
    }
  }
  return result;
}

}  // namespace

namespace SearchEngines {

// These names are what save writes and fromRawValue reads back, so they must stay distinct and
// unchanged.
std::string_view rawValue(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::google: return "google";
    case SearchEngine::duckDuckGo: return "duckDuckGo";
    case SearchEngine::bing: return "bing";
    case SearchEngine::kagi: return "kagi";
    case SearchEngine::custom: return "custom";
  }
  return "google";
}

// The match is exact: "google" is found, "Google" is not.
std::optional<SearchEngine> fromRawValue(std::string_view name) {
  for (SearchEngine engine : all) {
    if (rawValue(engine) == name) return engine;
  }
  return std::nullopt;
}

std::string_view displayName(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::google: return "Google";
    case SearchEngine::duckDuckGo: return "DuckDuckGo";
    case SearchEngine::bing: return "Bing";
    case SearchEngine::kagi: return "Kagi";
    case SearchEngine::custom: return "Custom";
  }
  return "Google";
}

std::string_view searchTitle(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::google: return "Search Google";
    case SearchEngine::duckDuckGo: return "Search DuckDuckGo";
    case SearchEngine::bing: return "Search Bing";
    case SearchEngine::kagi: return "Search Kagi";
    case SearchEngine::custom: return "Search the web";
  }
  return "Search Google";
}

// None for the custom engine, whose template is kept in the settings.
std::optional<std::string_view> templateOf(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::google: return "https://www.google.com/search?q=%s";
    case SearchEngine::duckDuckGo: return "https://duckduckgo.com/?q=%s";
    case SearchEngine::bing: return "https://www.bing.com/search?q=%s";
    case SearchEngine::kagi: return "https://kagi.com/search?q=%s";
    case SearchEngine::custom: return std::nullopt;
  }
  return std::nullopt;
}

// The template is filled with a sample query before the check, as it is the finished address that
// must be an http or https URL with a host.
bool isValidTemplate(std::string_view text) {
  if (text.find(WebSearch::placeholder) == std::string_view::npos) return false;
  return WebQuery::webURL(replacingPlaceholder(text, WebSearch::encodedQuery(WebSearch::sampleQuery))).has_value();
}

}  // namespace SearchEngines

WebSearchSettings WebSearchSettings::load(const platform::UserDefaults& defaults) {
  WebSearchSettings settings;
  if (auto name = defaults.string(engineKey)) {
    // An unknown stored name falls back to Google.
    settings.engine = SearchEngines::fromRawValue(*name).value_or(SearchEngine::google);
  }
  settings.customTemplate = defaults.string(templateKey).value_or("");
  settings.alias = defaults.string(aliasKey).value_or("");
  settings.browser = defaults.string(browserKey).value_or("");
  return settings;
}

void WebSearchSettings::save(platform::UserDefaults& defaults) const {
  defaults.set(engineKey, std::string(SearchEngines::rawValue(engine)));
  defaults.set(templateKey, customTemplate);
  defaults.set(aliasKey, alias);
  defaults.set(browserKey, browser);
}

// The stored choice is left as it is, so a custom engine takes effect as soon as its template
// becomes valid.
SearchEngine WebSearchSettings::effectiveEngine() const {
  if (engine == SearchEngine::custom && !SearchEngines::isValidTemplate(customTemplate)) return SearchEngine::google;
  return engine;
}

std::string WebSearchSettings::searchTitle() const { return std::string(SearchEngines::searchTitle(effectiveEngine())); }

std::string WebSearchSettings::searchTemplate() const {
  SearchEngine effective = effectiveEngine();
  if (effective == SearchEngine::custom) return customTemplate;
  // The dereference relies on the custom engine, the one without a template, having returned
  // above.
  return std::string(*SearchEngines::templateOf(effective));
}

std::optional<std::string> WebSearchSettings::browserLocation(
    const std::function<std::optional<std::string>(const std::string&)>& lookup) const {
  // No chosen browser gives none without asking the lookup.
  if (browser.empty()) return std::nullopt;
  return lookup(browser);
}

std::vector<WebBrowser> WebBrowser::uniqued(const std::vector<WebBrowser>& browsers) {
  std::vector<WebBrowser> unique;
  std::set<std::string> seen;
  for (const auto& browser : browsers) {
    // Duplicates go before the sorting, so the browser kept for an identifier is the first in the
    // caller's order.
    if (seen.insert(browser.bundleIdentifier).second) unique.push_back(browser);
  }
  std::stable_sort(unique.begin(), unique.end(), [](const WebBrowser& a, const WebBrowser& b) {
    return platform::TextServices::localizedStandardCompare(a.name, b.name) < 0;
  });
  return unique;
}

namespace WebSearch {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }

void setEnabled(platform::UserDefaults& defaults, bool enabled) { defaults.set(enabledKey, enabled); }

std::string encodedQuery(std::string_view query) {
  // "&" and "=" are allowed in a query as a whole but would split this one value, so they are
  // encoded too.
  static const platform::CharacterSet allowed = platform::CharacterSet::urlQueryAllowed().removing("&=");
  std::string encoded = platform::PercentEncoding::encode(query, allowed);
  std::string result;
  for (char c : encoded) {
    // Many servers read "+" as a space. It is replaced after the encoding, as the "%" of "%2B"
    // would otherwise be encoded again: "a+b&c" becomes "a%2Bb%26c".
    if (c == '+') {
      result += "%2B";
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::optional<WebTarget> searchTarget(std::string_view query, const WebSearchSettings& settings) {
  if (query.empty()) return std::nullopt;
  std::string address = replacingPlaceholder(settings.searchTemplate(), encodedQuery(query));
  auto url = platform::URL::parse(address);
  if (!url) return std::nullopt;
  return WebTarget{settings.searchTitle(), url->absoluteString()};
}

// None for an empty alias, and none while only the alias and a space have been typed.
std::optional<std::string> aliasQuery(std::string_view text, const WebSearchSettings& settings) {
  auto query = WebQuery::textAfterKeyword(settings.alias, text);
  if (!query || query->empty()) return std::nullopt;
  return query;
}

}  // namespace WebSearch
}  // namespace kivo
