/*
 * Downloads currency rates in a child process and keeps them in a cache file for the parent. In
 * the child, printRates downloads the feed through a libcurl opened at run time, parses it and
 * prints it as JSON. In the parent, outcome reads the cache first, runs the child through
 * fetchViaChild when the cache will not do, and saves what came back. The modification time of the
 * cache file is what dates the rates, so saving them also restarts their age.
 */
#include "Kivo/app/CurrencyFetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/foundation/SharedLibrary.h"
#include "shared/LogSubsystem.h"

namespace kivo::CurrencyFetch {

namespace {

platform::Logger currencyLog() { return platform::Logger(logSubsystem(), "currency"); }

// libcurl may call this several times for one body, so the bytes are appended. Returning a number
// other than the one received would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* box) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(box);
  bytes->insert(bytes->end(), data, data + size * count);
  return size * count;
}

// libcurl, opened the first time a download is asked for. Only the child that fetches the rates
// downloads anything, so the launcher itself never maps the library and the TLS, Kerberos and
// LDAP libraries it brings (3.5 MB of the launcher's resident memory when it was linked in).
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  // The library ready to use, or none (logged) when it is missing or will not start.
  static const Curl* shared() {
    // Initialised once, even with several threads calling. A failed load is remembered too, so
    // later calls get null without another attempt.
    static const std::optional<Curl> loaded = load();
    return loaded ? &*loaded : nullptr;
  }

 private:
  static std::optional<Curl> load() {
    const platform::SharedLibrary* library = platform::SharedLibrary::open("libcurl.so.4");
    if (library == nullptr) return std::nullopt;
    Curl curl;
    bool found = library->bind(curl.globalInit, "curl_global_init", curl.init, "curl_easy_init", curl.setopt,
                               "curl_easy_setopt", curl.perform, "curl_easy_perform", curl.getinfo,
                               "curl_easy_getinfo", curl.cleanup, "curl_easy_cleanup", curl.slistAppend,
                               "curl_slist_append", curl.slistFreeAll, "curl_slist_free_all");
    // The order matters: globalInit is called only once the binding has succeeded, since the
    // pointer could otherwise still be null.
    if (!found || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      currencyLog().error("libcurl kunne ikke indlæses: mangler funktioner eller starter ikke");
      return std::nullopt;
    }
    return curl;
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> download(const Transport& transport) {
  const Curl* library = Curl::shared();
  if (library == nullptr) return std::nullopt;
  const Curl& c = *library;
  CURL* curl = c.init();
  if (!curl) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  c.setopt(curl, CURLOPT_URL, transport.url.c_str());
  // Only the web: no file or other scheme may stand in for the feed, also after a redirect.
  c.setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  c.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
  c.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c.setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // A fresh answer every time: a new connection, and no cache between us and the feed.
  c.setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  c.setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  struct curl_slist* headers = c.slistAppend(nullptr, "Cache-Control: no-cache");
  headers = c.slistAppend(headers, "Pragma: no-cache");
  c.setopt(curl, CURLOPT_HTTPHEADER, headers);
  // The first limit covers connecting, the second the whole transfer, connecting included. With
  // the defaults a stalled download ends after 15 s, inside the 20 s the parent allows, so the
  // child can still report the failure through its own exit status.
  c.setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(transport.requestTimeout.count()));
  c.setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(transport.resourceTimeout.count()));
  // Keeps libcurl from using signals for its time-outs, which is unsuitable in a program with
  // several threads.
  c.setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  c.setopt(curl, CURLOPT_WRITEDATA, &bytes);
  CURLcode result = c.perform(curl);
  long status = 0;
  // The status belongs to the handle, so it is read before cleanup. libcurl does not copy the
  // header list, which therefore has to stay allocated until the transfer is over.
  c.getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  c.slistFreeAll(headers);
  c.cleanup(curl);
  // A 404 still counts as CURLE_OK, because libcurl was not told to fail on HTTP errors; hence the
  // separate status test. Bytes received before a failure are dropped here.
  if (result != CURLE_OK || status != 200) return std::nullopt;
  return bytes;
}

bool printRates(const Transport& transport, std::FILE* out) {
  auto bytes = download(transport);
  if (!bytes) return false;
  // Parsing and encoding both finish before the first write, so a feed that does not parse leaves
  // out untouched.
  auto rates = CurrencyRates::fromECB(*bytes);
  if (!rates) return false;
  auto json = rates->jsonData();
  if (!json) return false;
  std::fwrite(json->data(), 1, json->size(), out);
  std::fflush(out);
  return true;
}

ChildRunner selfRunner() {
  return [] { return ChildProcess::runSelf({std::string(childFlag)}, childTimeout, currencyLog()); };
}

std::optional<CurrencyRates> fetchViaChild(const ChildRunner& run) {
  auto ending = run();
  if (!ending) return std::nullopt;
  auto log = currencyLog();
  if (ending->succeeded()) {
    // Exit status 0 is not enough: output that does not parse falls through to the error below,
    // which then logs status 0.
    if (auto rates = CurrencyRates::fromJSON(ending->output)) {
      log.notice(fmt::format("Kurserne for {} hentet på {:.1f} ms", rates->date, ending->milliseconds));
      return rates;
    }
  }
  log.error(fmt::format("Underprocessen gav ingen kurser efter {:.1f} ms, status {}", ending->milliseconds,
                        ending->status));
  return std::nullopt;
}

Cache loadCache(const std::filesystem::path& file) {
  Cache cache;
  std::error_code error;
  auto written = std::filesystem::last_write_time(file, error);
  // File times use their own clock; converting to system time lets outcome subtract them from now.
  // A missing file leaves modified empty.
  if (!error) cache.modified = std::chrono::file_clock::to_sys(written);
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Unreadable content leaves rates empty while modified may be set, so callers must test both.
    cache.rates = CurrencyRates::fromJSON(text);
  }
  return cache;
}

// Failures are logged and not returned, so outcome still hands out the fetched rates when the disk
// refuses them.
void saveCache(const CurrencyRates& rates, const std::filesystem::path& file, platform::FileManager& files) {
  // The error's short form: its domain and code, as every failed save of ours is logged.
  auto failed = [](const platform::FileFailure& failure) {
    currencyLog().error(fmt::format("Kurserne kunne ikke gemmes: NSPOSIXErrorDomain {}", failure.code));
  };
  if (auto made = files.createDirectory(file.parent_path()); !made) {
    failed(made.error());
    return;
  }
  auto json = rates.jsonData();
  if (!json) return;
  if (auto written = files.writeAtomically(file, *json); !written) failed(written.error());
}

Outcome outcome(const std::filesystem::path& cacheFile, Clock::time_point now, bool force, const ChildRunner& run) {
  Cache cache = loadCache(cacheFile);
  if (!force && cache.rates && cache.modified) {
    auto age = now - *cache.modified;
    // A cache 2 h old is used, with the next check 22 h from now; one exactly 86400 s old is
    // already stale. A negative age means the file is dated in the future.
    if (age >= Clock::duration::zero() && age < freshFor) return {cache.rates, *cache.modified + freshFor};
  }
  if (auto fetched = fetchViaChild(run)) {
    saveCache(*fetched, cacheFile);
    return {fetched, now + freshFor};
  }
  // Stale rates are still returned, if the cache had them. A forced check that fails also ends
  // here, so even a fresh cache is then checked again after an hour.
  return {cache.rates, now + retryAfter};
}

}  // namespace kivo::CurrencyFetch
