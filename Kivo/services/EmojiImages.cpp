#include "Kivo/services/EmojiImages.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace kivo {

namespace {

std::uint32_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (read16(bytes, at) << 16) | read16(bytes, at + 2);
}

// A table of an sfnt file by its tag, or none when the directory does not list it or places it
// outside the file.
std::optional<std::vector<std::uint8_t>> fontTable(const std::vector<std::uint8_t>& font, std::string_view tag) {
  if (font.size() < 12) return std::nullopt;
  std::size_t count = read16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t entry = 12 + 16 * i;
    if (entry + 16 > font.size()) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(&font[entry]), 4) != tag) continue;
    std::size_t offset = read32(font, entry + 8);
    std::size_t length = read32(font, entry + 12);
    if (offset > font.size() || length > font.size() - offset) return std::nullopt;
    return std::vector<std::uint8_t>(font.begin() + static_cast<std::ptrdiff_t>(offset),
                                     font.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path EmojiImages::fontPath() { return "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"; }

std::optional<EmojiImages> EmojiImages::make(const std::filesystem::path& font) {
  std::ifstream file(font, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto maxp = fontTable(bytes, "maxp");
  auto sbix = fontTable(bytes, "sbix");
  if (!maxp || maxp->size() < 6 || !sbix) return std::nullopt;
  auto strikes = SbixTable::make(std::move(*sbix), static_cast<int>(read16(*maxp, 4)));
  if (!strikes) return std::nullopt;
  return EmojiImages{font, std::move(*strikes)};
}

}  // namespace kivo
