/*
 * Builds small bitmap font tables byte by byte and checks how SbixTable picks a glyph's picture
 * from them. A table holds strikes, one per pixel size, and each strike holds one record per
 * glyph, either a picture or a redirection to another glyph. The tests cover the choice of strike,
 * the following of redirections with mirroring, the refusal of malformed tables, and bounds under
 * random damage. The last byte of each valid picture tells which strike it came from.
 */
#include "core/sources/SbixTable.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/tests/FuzzRun.h"

namespace {

using kivo::SbixTable;
using Bytes = std::vector<std::uint8_t>;

// A glyph's record in a synthetic strike: a PNG, a redirection, or nothing.
struct Record {
  std::string type;  // "" for an empty record
  Bytes data;
  // Origin offsets; a picture with a nonzero one is refused, as glyph 7 shows.
  std::uint16_t x = 0, y = 0;
};
Record png(std::uint8_t mark) { return {"png ", {0x89, 'P', 'N', 'G', mark}}; }
// The data is just the target glyph's number, high byte first.
Record redirect(const char* type, std::uint16_t glyph) {
  return {type, {static_cast<std::uint8_t>(glyph >> 8), static_cast<std::uint8_t>(glyph)}};
}

// Overwrites bytes in place, high byte first, so the buffer must already reach past them. Bits
// above the lowest 16 are dropped.
void put16(Bytes& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}
void put32(Bytes& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value >> 16);
  put16(out, at + 2, value & 0xFFFF);
}

// Lays out an eight-byte header with the strike count at byte 4, one offset per strike, then the
// strikes in the order given.
Bytes table(const std::vector<std::pair<int, std::vector<Record>>>& strikes) {
  Bytes out(8 + 4 * strikes.size(), 0);
  put32(out, 4, static_cast<std::uint32_t>(strikes.size()));
  for (std::size_t i = 0; i < strikes.size(); ++i) {
    const auto& [size, records] = strikes[i];
    const std::size_t start = out.size();
    put32(out, 8 + 4 * i, static_cast<std::uint32_t>(start));
    // A strike starts with four bytes, of which the first two are its size, and then one offset
    // more than it has glyphs.
    out.resize(start + 4 + 4 * (records.size() + 1), 0);
    put16(out, start, static_cast<std::uint32_t>(size));
    // Offsets count from the start of the strike, not of the table. With 11 glyphs the first
    // record begins at 4 + 4 * 12 = 52.
    std::size_t offset = 4 + 4 * (records.size() + 1);
    for (std::size_t g = 0; g < records.size(); ++g) {
      put32(out, start + 4 + 4 * g, static_cast<std::uint32_t>(offset));
      const Record& record = records[g];
      // An empty record adds no bytes, so its offset equals the next one, and that is how a
      // missing glyph is recognised.
      if (!record.type.empty()) {
        Bytes body(8, 0);
        put16(body, 0, record.x);
        put16(body, 2, record.y);
        std::copy(record.type.begin(), record.type.end(), body.begin() + 4);
        body.insert(body.end(), record.data.begin(), record.data.end());
        out.insert(out.end(), body.begin(), body.end());
        offset += body.size();
      }
    }
    // The extra offset marks where the last glyph's record ends.
    put32(out, start + 4 + 4 * records.size(), static_cast<std::uint32_t>(offset));
  }
  return out;
}

// Glyphs: 0 PNG everywhere, 1 empty at 96 and PNG at 160, 2 dupe→0, 3 flip→0, 4 flip→3, 5 dupe→6 (empty),
// 6 empty, 7 odd origin, 8 JPEG, 9 dupe→2→0, 10 dupe→9 (three hops).
Bytes fontTable() {
  auto strike = [](std::uint8_t mark, bool hasOne) {
    return std::vector<Record>{png(mark),           hasOne ? png(static_cast<std::uint8_t>(mark + 1)) : Record{},
                               redirect("dupe", 0), redirect("flip", 0),
                               redirect("flip", 3), redirect("dupe", 6),
                               Record{},            Record{"png ", {1, 2}, 0, 1},
                               Record{"jpg ", {1, 2}}, redirect("dupe", 2),
                               redirect("dupe", 9)};
  };
  // The strikes are deliberately out of order, so the test can see that they are sorted when
  // loaded.
  return table({{160, strike(160, true)}, {20, strike(20, false)}, {96, strike(96, false)}});
}

TEST(SbixTable, StrikesAreCheckedAndTriedFromTheSmallestLargeEnough) {
  auto font = SbixTable::make(fontTable(), 11);
  ASSERT_TRUE(font);
  std::vector<int> sizes;
  for (const auto& strike : font->strikes) sizes.push_back(strike.pixelsPerEm);
  EXPECT_EQ(sizes, (std::vector<int>{20, 96, 160}));

  auto zero = font->bitmap(0, 40);
  ASSERT_TRUE(zero);
  // 20 is too small for 40, and of the two larger strikes 96 is the nearest.
  EXPECT_EQ(zero->pixelsPerEm, 96);
  EXPECT_EQ(Bytes(font->bitmapData(*zero).begin(), font->bitmapData(*zero).end()), (Bytes{0x89, 'P', 'N', 'G', 96}));
  EXPECT_EQ(font->bitmap(1, 40)->pixelsPerEm, 160);  // empty at 96: the next larger strike
  EXPECT_FALSE(font->bitmap(1, 200));
  EXPECT_FALSE(font->bitmap(0, 200));  // a smaller strike is never used

  // Two flips cancel out, so glyph 4 is not mirrored. Glyph 9 reaches glyph 0 in two hops and is
  // found, while glyph 10 would need three and is not. Glyphs 11 and -1 lie outside the font's 11
  // glyphs.
  struct Case {
    int glyph;
    bool found, mirrored;
  } cases[] = {{2, true, false}, {3, true, true}, {4, true, false}, {5, false, false}, {7, false, false},
               {8, false, false}, {9, true, false}, {10, false, false}, {11, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    auto bitmap = font->bitmap(c.glyph, 20);
    ASSERT_EQ(bitmap.has_value(), c.found) << c.glyph;
    if (bitmap) {
      EXPECT_EQ(bitmap->mirrored, c.mirrored) << c.glyph;
      // The found glyphs all lead to glyph 0 of the strike of size 20, whose mark is 20.
      EXPECT_EQ(font->bitmapData(*bitmap).back(), 20) << c.glyph;
    }
  }
}

TEST(SbixTable, MalformedTablesAreRefused) {
  EXPECT_FALSE(SbixTable::make(fontTable(), 0));
  EXPECT_FALSE(SbixTable::make(Bytes(7, 0), 1));
  EXPECT_FALSE(SbixTable::make(Bytes(8, 0), 1));  // no strikes
  Bytes announced(8, 0);
  // The lowest byte of the strike count.
  announced[7] = 2;
  EXPECT_FALSE(SbixTable::make(announced, 1));  // two strike offsets promised, none there

  // The second strike's glyph offsets end one byte past the table.
  Bytes two = table({{20, {png(1)}}, {40, {}}});
  // The second strike's offset is stored at byte 12, after the eight-byte header and the first
  // offset.
  const std::size_t second = (std::size_t{two[12]} << 24) | (std::size_t{two[13]} << 16) | (two[14] << 8) | two[15];
  // One glyph needs two offsets, so the strike takes 4 + 8 = 12 bytes; this leaves it 11.
  two.resize(second + 4 + 4 * 2 - 1);
  EXPECT_FALSE(SbixTable::make(two, 1));
  two.push_back(0);
  // With the twelfth byte in place the same table is accepted, so it was the length alone that
  // failed.
  EXPECT_TRUE(SbixTable::make(two, 1));
}

// Truncated, bit-flipped and spliced tables: every one is refused or answers bitmaps inside
// its bytes. KIVO_FUZZ_ITERATIONS asks for more rounds.
TEST(SbixTable, SurvivesMutatedTables) {
  // The second table is tiny, so mutations hit its header and offsets more often.
  const std::vector<Bytes> corpus = {fontTable(), table({{20, {png(1), redirect("flip", 0)}}})};
  const auto run = platform::testing::FuzzRun::fromEnvironment(4000, 20240614);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    Bytes input = platform::testing::mutatedInput(corpus, random);
    // A count from 1 to 12 often disagrees with the number of glyphs the table was built for.
    auto font = SbixTable::make(input, 1 + static_cast<int>(random() % 12));
    if (!font) continue;
    for (int glyph = 0; glyph < font->glyphCount; ++glyph) {
      // In the undamaged large table these sizes fall below the smallest strike, between strikes,
      // and above the largest.
      for (int size : {1, 50, 120, 500}) {
        if (auto bitmap = font->bitmap(glyph, size)) {
          // The picture's bytes run from lower up to but not including upper, so upper may equal
          // the table's size, and the range may not be empty.
          ASSERT_LE(bitmap->upper, font->data.size());
          ASSERT_LT(bitmap->lower, bitmap->upper);
        }
      }
    }
  }
}

}  // namespace
