/*
 * Turns the raw bytes of a compiled catalog into a map from original to translated text. The first
 * word settles the byte order for every later read, the header gives the entry count and the
 * places of the two tables, and the tables are then walked in step, one index for both. Reads go
 * through bounds checks, so a single entry pointing outside the bytes rejects the whole catalog.
 */
#include "core/sources/GettextCatalog.h"

#include <cstring>
#include <string_view>

namespace kivo::GettextCatalog {

namespace {

constexpr std::uint32_t magic = 0x950412de;
constexpr std::size_t headerSize = 28;

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool swapped = false;

  std::optional<std::uint32_t> word(std::size_t offset) const {
    // Subtracting after the first test cannot wrap, as offset + 4 could: of 10 bytes, offset 6
    // passes and 7 fails.
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    if (swapped) value = __builtin_bswap32(value);
    return value;
  }

  // The text a table entry points at: its length, then its offset; the byte after it is a NUL.
  std::optional<std::string_view> text(std::size_t table, std::uint32_t index) const {
    const std::size_t entry = table + static_cast<std::size_t>(index) * 8;
    auto length = word(entry);
    auto offset = word(entry + 4);
    if (!length || !offset) return std::nullopt;
    // Equality fails too, which leaves room for the closing NUL: 5 bytes from the end, a length of
    // 4 fits and 5 does not.
    if (*offset > bytes.size() || bytes.size() - *offset <= *length) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data() + *offset), *length);
  }
};

std::string_view firstForm(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::optional<std::map<std::string, std::string>> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < headerSize || bytes.size() > largestCatalog) return std::nullopt;
  Reader reader{bytes};
  auto first = reader.word(0);
  if (!first) return std::nullopt;
  if (*first != magic) {
    if (__builtin_bswap32(*first) != magic) return std::nullopt;
    reader.swapped = true;
  }
  auto revision = reader.word(4);
  auto count = reader.word(8);
  auto originals = reader.word(12);
  auto translations = reader.word(16);
  if (!revision || !count || !originals || !translations) return std::nullopt;
  // Major revisions other than 0 and 1 are another format.
  if ((*revision >> 16) > 1) return std::nullopt;
  // Both tables lie inside the file: eight bytes an entry.
  const std::size_t tableBytes = static_cast<std::size_t>(*count) * 8;
  // The count is tested first: it keeps tableBytes within the size, so the subtractions after it
  // cannot wrap.
  if (*count > bytes.size() / 8 || *originals > bytes.size() - tableBytes || *translations > bytes.size() - tableBytes) {
    return std::nullopt;
  }
  std::map<std::string, std::string> entries;
  for (std::uint32_t index = 0; index < *count; ++index) {
    auto original = reader.text(*originals, index);
    auto translation = reader.text(*translations, index);
    if (!original || !translation) return std::nullopt;
    std::string_view key = firstForm(*original);
    std::string_view value = firstForm(*translation);
    if (key.empty() || value.empty()) continue;
    // When two entries share a key, emplace keeps the earlier one.
    entries.emplace(std::string(key), std::string(value));
  }
  return entries;
}

}  // namespace kivo::GettextCatalog
