/*
 * Checks how Json writes and reads text: the exact compact form, what parse accepts and refuses,
 * and the typed reads that yield nothing on a wrong type. A seeded loop then mangles one sample
 * text and feeds it back through the same pair, parse and compact. Both parts lean on one rule: a
 * value that parse accepts must equal itself after being written and read again.
 */
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "platform/foundation/tests/FuzzRun.h"

namespace platform {
namespace {

TEST(Json, CompactFormMatchesThePlatformEncoder) {
  nlohmann::json value = {
      {"path", "/Applications/Lommeregner.app"},
      {"text", "line\nquote\" back\\ tab\t ctrl\x01 æøå"},
      {"count", 3},
      {"negative", -4},
      {"whole", 2.0},
      {"fraction", 0.1},
      {"list", {1, true, nullptr}},
      {"empty", nlohmann::json::object()},
  };
  // Keys come out in sorted order because nlohmann::json keeps objects in a sorted map. The other
  // details are compact's own form: "/" is escaped, 2.0 loses its fraction, and æøå stay as raw
  // UTF-8.
  EXPECT_EQ(Json::compact(value),
            "{\"count\":3,\"empty\":{},\"fraction\":0.1,\"list\":[1,true,null],\"negative\":-4,"
            "\"path\":\"\\/Applications\\/Lommeregner.app\","
            "\"text\":\"line\\nquote\\\" back\\\\ tab\\t ctrl\\u0001 æøå\",\"whole\":2}");
  // 0xC3 opens a two-byte character, but 0x28 is "(" and cannot continue it. The lone lead byte
  // becomes U+FFFD (EF BF BD) and the bracket is kept.
  EXPECT_EQ(Json::compact(std::string("bad \xC3\x28")), "\"bad \xEF\xBF\xBD(\"");
  EXPECT_EQ(Json::compact(std::numeric_limits<double>::infinity()), "null");
  // What compact writes, parse reads back.
  EXPECT_EQ(Json::parse(Json::compact(value)), value);
}

TEST(Json, ParseIsSafeAndSignsIntegers) {
  auto value = Json::parse("{\"a\":5,\"b\":[18446744073709551615,-1],\"c\":\"\\/x\"}");
  ASSERT_TRUE(value);
  // nlohmann's own parser stores 5 as unsigned, so this holds only if the integers are turned into
  // signed ones.
  EXPECT_TRUE((*value)["a"].is_number_integer() && !(*value)["a"].is_number_unsigned());
  EXPECT_EQ(Json::integer((*value)["a"]), 5);
  EXPECT_FALSE(Json::integer((*value)["b"][0]));  // beyond int64
  EXPECT_EQ(Json::string((*value)["c"]), "/x");

  for (const char* broken : {"", "{", "{\"a\":}", "[1,]", "nul", "\"\xC3\x28\"", "{} trailing"}) {
    EXPECT_FALSE(Json::parse(broken)) << broken;
  }
  // Nesting exactly at the limit is accepted; one more pair of brackets around it is refused.
  std::string deep(Json::maximumDepth, '[');
  deep += std::string(Json::maximumDepth, ']');
  EXPECT_TRUE(Json::parse(deep));
  EXPECT_FALSE(Json::parse("[" + deep + "]"));
  // Brackets inside strings are no nesting.
  EXPECT_TRUE(Json::parse("\"" + std::string(2000, '[') + "\""));
}

TEST(Json, TypedReadsAndDates) {
  nlohmann::json object = {{"n", 3.0}, {"f", 3.5}, {"s", "x"}, {"b", false}, {"d", 700000000.25}};
  EXPECT_EQ(Json::integer(*Json::member(object, "n")), 3);
  EXPECT_FALSE(Json::integer(*Json::member(object, "f")));
  EXPECT_FALSE(Json::string(*Json::member(object, "n")));
  EXPECT_EQ(Json::boolean(*Json::member(object, "b")), false);
  EXPECT_EQ(Json::member(object, "missing"), nullptr);
  EXPECT_EQ(Json::member(nlohmann::json::array(), "n"), nullptr);
  EXPECT_EQ(Json::date(*Json::member(object, "d")), PlistDate{700000000.25});
  EXPECT_FALSE(Json::date(*Json::member(object, "s")));
  EXPECT_EQ(Json::compact(Json::date(PlistDate{700000000})), "700000000");
}

}  // namespace
}  // namespace platform

#include <random>

namespace platform {
namespace {

TEST(JsonFuzz, MangledTextNeverThrowsOrCrashes) {
  const std::string seed =
      "{\"launches\":[{\"path\":\"\\/Applications\\/A.app\",\"date\":700000000.5,\"n\":-3}],"
      "\"ok\":true,\"s\":\"\\u00e6\\ud83d\\ude00\",\"e\":[]}";
  const auto run = testing::FuzzRun::fromEnvironment(4000, 2001);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    std::string text = seed;
    // A cut at position 0 empties the text, and the next step would then take a remainder by zero,
    // so the loop stops there.
    for (int step = 0, steps = 1 + static_cast<int>(random() % 4); step < steps && !text.empty(); ++step) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.resize(at); break;
        case 1: text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8))); break;
        case 2: text.insert(at, seed.substr(random() % seed.size(), random() % 16)); break;
      }
    }
    if (auto value = Json::parse(text)) {
      // 2.0 may return as the integer 2, which nlohmann still compares as equal.
      ASSERT_EQ(Json::parse(Json::compact(*value)), value);
    }
  }
}

}  // namespace
}  // namespace platform
