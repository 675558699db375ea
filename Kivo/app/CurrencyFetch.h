#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/app/ChildProcess.h"
#include "core/sources/CurrencyRates.h"
#include "platform/foundation/FileManager.h"

namespace kivo {

// The euro reference rates: downloaded by a child copy of Kivo (the child prints them as JSON),
// accepted by the parent only after a clean exit, and cached in Kivo's Application Support folder.
// The parent's calls block for the child's whole run: callers run them off the main thread.
namespace CurrencyFetch {

using Clock = std::chrono::system_clock;

// Where and how the rates are downloaded. The program uses the feed's own address; tests point
// it at a server of their own.
struct Transport {
  std::string url = std::string(CurrencyRates::feedURL);
  std::chrono::seconds requestTimeout{15};
  std::chrono::seconds resourceTimeout{15};
};

inline constexpr std::chrono::seconds childTimeout{20};
inline constexpr std::chrono::seconds freshFor{86400};
inline constexpr std::chrono::seconds retryAfter{3600};
inline constexpr std::string_view childFlag = "--kivo-currency-rates";

struct Outcome {
  std::optional<CurrencyRates> rates;
  Clock::time_point nextCheck;
};

struct Cache {
  std::optional<CurrencyRates> rates;
  std::optional<Clock::time_point> modified;
};

// The body of an HTTP 200 answer, fetched afresh (no cache); none for any other answer or error.
std::optional<std::vector<std::uint8_t>> download(const Transport& transport);

// The child's job: true when rates were written to `out`; nothing is written otherwise.
bool printRates(const Transport& transport = {}, std::FILE* out = stdout);

// How the parent runs the child; Kivo's own executable with the flag unless a test says otherwise.
using ChildRunner = std::function<std::optional<ChildProcess::Ending>()>;
ChildRunner selfRunner();

// The rates the child printed, after a clean exit; logged either way.
std::optional<CurrencyRates> fetchViaChild(const ChildRunner& run = selfRunner());

Cache loadCache(const std::filesystem::path& file);
void saveCache(const CurrencyRates& rates, const std::filesystem::path& file,
               platform::FileManager& files = platform::defaultFileManager());

// The check: cached rates younger than a day answer without a child (unless forced); otherwise
// a fetch, saved on success and retried an hour later on failure. A cache dated in the future
// is stale.
Outcome outcome(const std::filesystem::path& cacheFile, Clock::time_point now, bool force = false,
                const ChildRunner& run = selfRunner());

}  // namespace CurrencyFetch
}  // namespace kivo
