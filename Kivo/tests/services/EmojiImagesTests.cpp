#include "Kivo/services/EmojiImages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace kivo {
namespace {

namespace fs = std::filesystem;

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// A font file of the given tables (tag, bytes), laid out one after another.
std::vector<std::uint8_t> font(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tables) {
  std::vector<std::uint8_t> bytes;
  put32(bytes, 0x00010000);
  put16(bytes, static_cast<std::uint32_t>(tables.size()));
  put16(bytes, 0);
  put16(bytes, 0);
  put16(bytes, 0);
  std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const auto& [tag, data] : tables) {
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    put32(bytes, 0);
    put32(bytes, offset);
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& table : tables) bytes.insert(bytes.end(), table.second.begin(), table.second.end());
  return bytes;
}

TEST(EmojiImagesTests, StrikesComeOnlyFromAnSbixTable) {
  fs::path folder = fs::temp_directory_path() / ("kivo-emoji-images-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::uint8_t> maxp;
  put32(maxp, 0x00005000);
  put16(maxp, 1);  // one glyph
  std::vector<std::uint8_t> sbix;
  put16(sbix, 1);
  put16(sbix, 1);
  put32(sbix, 1);   // one strike
  put32(sbix, 12);  // at byte 12
  put16(sbix, 40);  // 40 pixels per em
  put16(sbix, 72);
  put32(sbix, 12);  // glyph 0: no bitmap
  put32(sbix, 12);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool makes;
  };
  auto truncated = font({{"maxp", maxp}, {"sbix", sbix}});
  truncated.resize(truncated.size() - 10);
  for (const auto& c : std::vector<Case>{{"maxp and sbix", font({{"maxp", maxp}, {"sbix", sbix}}), true},
                                         {"colour bitmaps of another kind", font({{"maxp", maxp}, {"CBDT", sbix}}), false},
                                         {"no glyph count", font({{"sbix", sbix}}), false},
                                         {"a table past the end", truncated, false},
                                         {"no font", {1, 2, 3}, false}}) {
    fs::path path = folder / "font.ttf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                static_cast<std::streamsize>(c.bytes.size()));
    auto images = EmojiImages::make(path);
    EXPECT_EQ(images.has_value(), c.makes) << c.what;
    if (images) {
      EXPECT_EQ(images->table.strikes.front().pixelsPerEm, 40);
    }
  }
  EXPECT_FALSE(EmojiImages::make(folder / "missing.ttf"));
  fs::remove_all(folder);
  // The colour emoji font of this system keeps no sbix table: its emoji are drawn as text.
  ASSERT_TRUE(fs::exists(EmojiImages::fontPath()));
  EXPECT_FALSE(EmojiImages::make());
}

}  // namespace
}  // namespace kivo
