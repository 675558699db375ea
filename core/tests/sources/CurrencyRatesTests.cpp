/*
 * Checks how euro exchange rates are read, validated, converted, dated and stored. Rates enter
 * through the XML feed, through validated() or through JSON, and the same rules are expected of
 * each way in, above all that EUR is present with the rate 1. feed() and read() build and parse a
 * small feed document, which the last test also damages at random.
 */
#include "core/sources/CurrencyRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/foundation/tests/FuzzRun.h"

namespace {

using kivo::CurrencyRates;

// Adds the envelope, its namespaces and the outer Cube, so a case states only the dated part that
// it is about.
std::string feed(const std::string& cubes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
         "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">"
         "<gesmes:subject>Reference rates</gesmes:subject><Cube>" +
         cubes + "</Cube></gesmes:Envelope>";
}

// The span only views the bytes of the string, which must stay alive until fromECB() returns.
std::optional<CurrencyRates> read(const std::string& text) {
  return CurrencyRates::fromECB(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

const std::string day = "<Cube time=\"2024-01-15\"><Cube currency=\"USD\" rate=\"1.0945\"/>"
                        "<Cube currency=\"JPY\" rate=\"158.5\"/></Cube>";

TEST(CurrencyRates, ReadsTheDailyFeedAndRejectsABrokenOne) {
  auto rates = read(feed(day));
  ASSERT_TRUE(rates);
  EXPECT_EQ(rates->date, "2024-01-15");
  // The feed does not list EUR; the reader adds it with rate 1, so conversions can treat it like
  // the others.
  EXPECT_EQ(rates->perEuro, (decltype(rates->perEuro){{"EUR", 1}, {"JPY", 158.5}, {"USD", 1.0945}}));

  // A currency without a rate is skipped and does not spoil the rest of the day.
  EXPECT_TRUE(read(feed("<Cube time=\"2024-01-15\"><Cube currency=\"USD\" rate=\"1.0945\"/>"
                        "<Cube currency=\"GBP\"/></Cube>")));
  // In order: two days in one feed, a currency given twice, a comma in a rate, a euro rate other
  // than 1, a day without rates, rates without a date, a document cut after 200 bytes, and plain
  // text.
  for (const std::string& broken :
       {feed(day + "<Cube time=\"2024-01-16\"/>"),
        feed("<Cube time=\"2024-01-15\"><Cube currency=\"USD\" rate=\"1.0945\"/><Cube currency=\"USD\" rate=\"1.1\"/></Cube>"),
        feed("<Cube time=\"2024-01-15\"><Cube currency=\"USD\" rate=\"1,09\"/></Cube>"),
        feed("<Cube time=\"2024-01-15\"><Cube currency=\"EUR\" rate=\"1.01\"/></Cube>"),
        feed("<Cube time=\"2024-01-15\"></Cube>"), feed("<Cube><Cube currency=\"USD\" rate=\"1.0945\"/></Cube>"),
        feed(day).substr(0, 200), std::string("not xml at all")}) {
    EXPECT_FALSE(read(broken)) << broken;
  }
}

TEST(CurrencyRates, ValidationHoldsEveryInvariant) {
  EXPECT_TRUE(CurrencyRates::validated("2024-01-15", {{"USD", 1.0945}, {"EUR", 1}}));
  // Codes must be three capital letters, and rates finite and above zero. EUR may be listed, but
  // only with rate 1.
  for (auto [code, rate] : std::initializer_list<std::pair<const char*, double>>{
           {"usd", 1}, {"US", 1}, {"USDX", 1}, {"USD", 0}, {"USD", -1},
           {"USD", std::numeric_limits<double>::infinity()}, {"USD", std::nan("")}, {"EUR", 1.01}}) {
    EXPECT_FALSE(CurrencyRates::validated("2024-01-15", {{code, rate}})) << code << " " << rate;
  }
  EXPECT_FALSE(CurrencyRates::validated("2024-1-15", {{"USD", 1}}));
  EXPECT_FALSE(CurrencyRates::validated("2024/01/15", {{"USD", 1}}));
  EXPECT_FALSE(CurrencyRates::validated("2024-01-15", {}));
}

TEST(CurrencyRates, ConvertsAndWritesItsDate) {
  auto rates = CurrencyRates::validated("2024-01-15", {{"USD", 1.0945}});
  // Conversion goes through the euro: 100 / 1.0945 × 1. A code without a rate gives no value, as
  // the GBP case below shows.
  EXPECT_NEAR(*rates->convert(100, "USD", "EUR"), 91.3659205116, 1e-9);
  EXPECT_DOUBLE_EQ(*rates->convert(100, "EUR", "USD"), 109.45);
  EXPECT_FALSE(rates->convert(100, "USD", "GBP"));

  for (auto [date, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"2024-01-15", "15 Jan"}, {"2024-12-31", "31 Dec"}, {"2024-01-05", "5 Jan"},
           {"2024-13-01", "2024-13-01"}, {"bad", "bad"}}) {
    // Filling the fields directly bypasses validated(), so dateText() can be given a date that
    // validation would refuse. It returns such a text unchanged.
    CurrencyRates value{date, {}};
    EXPECT_EQ(value.dateText(), text);
  }

  // Rates are stale from exactly 86400 seconds on, when there is no earlier time at all, and when
  // the current time lies before the last one, as after a clock is set back.
  platform::PlistDate last{1000};
  EXPECT_TRUE(CurrencyRates::isStale(std::nullopt, last));
  EXPECT_TRUE(CurrencyRates::isStale(last, {1000 + 86400}));
  EXPECT_FALSE(CurrencyRates::isStale(last, {1000 + 86399}));
  EXPECT_TRUE(CurrencyRates::isStale(last, {999}));
}

TEST(CurrencyRates, JsonFormRoundTripsAndRejectsUnusableRates) {
  // The unknown key is ignored and the EUR rate is filled in, just as for the feed.
  auto decoded = CurrencyRates::decodeJSON(R"({"date":"2024-01-15","perEuro":{"USD":1.0945},"extra":1})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->perEuro.at("EUR"), 1);
  EXPECT_EQ(CurrencyRates::fromJSON(*decoded->jsonData()), *decoded);

  auto empty = CurrencyRates::decodeJSON(R"({"date":"2024-01-15","perEuro":{}})");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Kurserne kan ikke bruges.");
  // A rate table that is left out and a rate written as a string are both refused.
  EXPECT_FALSE(CurrencyRates::fromJSON(R"({"date":"2024-01-15"})"));
  EXPECT_FALSE(CurrencyRates::fromJSON(R"({"date":"2024-01-15","perEuro":{"USD":"1.0945"}})"));
}

TEST(CurrencyRates, MangledFeedsNeverCrashTheReader) {
  std::string corpus = feed(day);
  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 20240115);
  // Shows the seed with a failure. The generator yields the same sequence for the same seed, so
  // the run can be repeated.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t i = 0; i < run.iterations; ++i) {
    std::string variant = corpus;
    // Each variant starts from the intact feed and is cut short, has four random bit flips, or
    // gets its tail replaced by a random tail of the feed.
    switch (random() % 3) {
      case 0: variant.resize(random() % variant.size()); break;
      case 1:
        for (int flips = 0; flips < 4; ++flips) variant[random() % variant.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      default: {
        std::size_t cut = random() % variant.size();
        variant = variant.substr(0, cut) + corpus.substr(random() % corpus.size());
      }
    }
    // Damage may leave a readable feed, for instance with one digit changed, so success is
    // allowed, but the euro rule must still hold.
    if (auto rates = read(variant)) {
      EXPECT_EQ(rates->perEuro.at("EUR"), 1);
    }
  }
}

}  // namespace
