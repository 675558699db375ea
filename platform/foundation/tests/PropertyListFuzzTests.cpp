#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/foundation/tests/FuzzRun.h"

namespace platform {
namespace {

// Every decoder of outside bytes meets mangled input here: truncated, bit-flipped and spliced
// variants of a small corpus, in a run that is the same every time for a seed.
// KIVO_FUZZ_ITERATIONS asks for a longer run; KIVO_FUZZ_SEED for another sequence.

std::vector<PlistData> corpus() {
  PlistValue sample = PlistDictionary{
      {"name", "Lommeregner ø"},
      {"count", 12},
      {"negative", -7},
      {"ratio", 0.5},
      {"when", PlistDate{700000000.5}},
      {"bytes", PlistData{1, 2, 3, 250}},
      {"list", PlistArray{true, false, "x", PlistArray{1, 2}, PlistDictionary{{"k", "v"}}}},
      {"long", std::string(20, 'a')},
  };
  std::vector<PlistData> items;
  items.push_back(*PropertyList::encode(sample, PropertyList::Format::binary));
  items.push_back(*PropertyList::encode(sample, PropertyList::Format::xml));
  std::string text =
      "/* c */ \"a\" = \"b\\n\\U00e6\"; c = (1, 2, { d = <0a0b>; }); // x\n\"e\";";
  items.emplace_back(text.begin(), text.end());
  PlistData utf16{0xFF, 0xFE};
  for (char c : std::string("\"k\" = \"v\";")) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0);
  }
  items.push_back(utf16);
  return items;
}

TEST(PropertyListFuzz, MangledInputNeverCrashes) {
  auto items = corpus();
  const auto run = testing::FuzzRun::fromEnvironment(10000, 20010101);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  std::size_t decoded = 0;
  for (std::size_t round = 0; round < run.iterations; ++round) {
    PlistData bytes = items[random() % items.size()];
    int mutations = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < mutations && !bytes.empty(); ++step) {
      switch (random() % 5) {
        case 0:  // truncate
          bytes.resize(random() % bytes.size());
          break;
        case 1:  // flip a bit
        case 2: {
          std::size_t at = random() % bytes.size();
          bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
          break;
        }
        case 3: {  // set a byte to an interesting value
          static constexpr std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x0F, 0xAF, 0xDF, '<', '"', '('};
          bytes[random() % bytes.size()] = values[random() % std::size(values)];
          break;
        }
        case 4: {  // splice in a piece of another corpus item
          const PlistData& other = items[random() % items.size()];
          std::size_t from = random() % other.size();
          std::size_t length = random() % (other.size() - from + 1);
          std::size_t at = random() % (bytes.size() + 1);
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                       other.begin() + static_cast<std::ptrdiff_t>(from + length));
          break;
        }
      }
    }
    auto value = PropertyList::decode(bytes);
    if (value) {
      ++decoded;
      // Whatever decodes must also encode and read back the same (compared as bytes, since
      // a flipped bit may well make a NaN).
      auto again = PropertyList::encode(*value, PropertyList::Format::binary);
      ASSERT_TRUE(again);
      auto reread = PropertyList::decode(*again);
      ASSERT_TRUE(reread);
      ASSERT_EQ(PropertyList::encode(*reread, PropertyList::Format::binary), again);
    }
  }
  // The loop must reach the decoders' inner paths, not fail at the first byte every time.
  EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace platform
