#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sources/WebQuery.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

enum class SearchEngine { google, duckDuckGo, bing, kagi, custom };

namespace SearchEngines {
// In the order the settings program lists them.
inline constexpr SearchEngine all[] = {SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::bing,
                                       SearchEngine::kagi, SearchEngine::custom};
std::string_view rawValue(SearchEngine engine);
std::optional<SearchEngine> fromRawValue(std::string_view name);
std::string_view displayName(SearchEngine engine);
std::string_view searchTitle(SearchEngine engine);
// The built-in template with "%s" for the query; none for the custom engine.
std::optional<std::string_view> templateOf(SearchEngine engine);
// A custom template: holds "%s" and, with a sample query in its place, is a web URL.
bool isValidTemplate(std::string_view text);
}  // namespace SearchEngines

struct WebSearchSettings {
  SearchEngine engine = SearchEngine::google;
  std::string customTemplate;
  std::string alias;    // the web-search keyword; empty for none
  std::string browser;  // bundle identifier; empty for the system default

  static WebSearchSettings load(const platform::UserDefaults& defaults);
  void save(platform::UserDefaults& defaults) const;

  // The custom engine with an invalid template counts as Google.
  SearchEngine effectiveEngine() const;
  std::string searchTitle() const;
  std::string searchTemplate() const;

  // None for the system default, else what the lookup answers for the bundle identifier.
  std::optional<std::string> browserLocation(
      const std::function<std::optional<std::string>(const std::string&)>& lookup) const;

  friend bool operator==(const WebSearchSettings&, const WebSearchSettings&) = default;
};

struct WebBrowser {
  std::string bundleIdentifier;
  std::string name;
  std::string path;

  // The first of each bundle identifier, sorted by name as file browsers sort names.
  static std::vector<WebBrowser> uniqued(const std::vector<WebBrowser>& browsers);
  friend bool operator==(const WebBrowser&, const WebBrowser&) = default;
};

namespace WebSearch {

inline constexpr std::string_view placeholder = "%s";
inline constexpr std::string_view sampleQuery = "c++ test";
inline constexpr std::string_view enabledKey = "webSearchEnabled";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool enabled);

// The query percent-encoded for a URL query: the query set less "&" and "=", then every "+"
// as "%2B" so that a plus never reads as a space.
std::string encodedQuery(std::string_view query);

std::optional<WebTarget> searchTarget(std::string_view query, const WebSearchSettings& settings);

// The non-empty text after the settings' alias, or none.
std::optional<std::string> aliasQuery(std::string_view text, const WebSearchSettings& settings);

}  // namespace WebSearch
}  // namespace kivo
