#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kivo {

// What goes back onto the pasteboard: one map from type identifier to data per item.
struct ClipContent {
  using Item = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;
  std::vector<Item> items;

  // Bytes of every data value of every item.
  std::size_t byteCount() const;

  // The stored form, a binary property list. The second form moves the data into it instead of
  // copying, so a large clip is held once while it is encoded; the content is left empty.
  std::optional<std::vector<std::uint8_t>> encoded() const&;
  std::optional<std::vector<std::uint8_t>> encoded() &&;
  static std::optional<ClipContent> decode(std::span<const std::uint8_t> bytes);

  friend bool operator==(const ClipContent&, const ClipContent&) = default;
};

}  // namespace kivo
