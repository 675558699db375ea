/*
 * Turns a clip into a binary property list and back: a root dictionary whose "items" array holds
 * one dictionary per item, from type to data. Both forms of encoded() go through one template that
 * either copies or moves the bytes. decode() gives nothing at the first value of the wrong kind,
 * so a caller does not get part of a clip.
 */
#include "core/clipboard/ClipContent.h"

#include "platform/foundation/PropertyList.h"

namespace kivo {

std::size_t ClipContent::byteCount() const {
  std::size_t total = 0;
  for (const auto& item : items) {
    for (const auto& [type, data] : item) {
      total += data.size();
    }
  }
  return total;
}

namespace {

// Items is deduced as const for the copying form and non-const for the moving one, which is what
// lets the data be moved out.
template <bool moving, typename Items>
std::optional<std::vector<std::uint8_t>> encodedItems(Items& items) {
  platform::PlistArray array;
  array.reserve(items.size());
  for (auto& item : items) {
    platform::PlistDictionary dictionary;
    for (auto& [type, data] : item) {
      if constexpr (moving) {
        dictionary[type] = std::move(data);
      } else {
        dictionary[type] = data;
      }
    }
    array.emplace_back(std::move(dictionary));
  }
  platform::PlistDictionary root;
  root["items"] = std::move(array);
  return platform::PropertyList::encode(platform::PlistValue(std::move(root)),
                                        platform::PropertyList::Format::binary);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ClipContent::encoded() const& { return encodedItems<false>(items); }

std::optional<std::vector<std::uint8_t>> ClipContent::encoded() && {
  auto moved = std::move(items);
  // A moved-from vector is only promised to be valid, not empty, so it is cleared explicitly. The
  // content is gone even when encoding fails.
  items.clear();
  return encodedItems<true>(moved);
}

std::optional<ClipContent> ClipContent::decode(std::span<const std::uint8_t> bytes) {
  auto value = platform::PropertyList::decode(bytes);
  if (!value || value->dictionary() == nullptr) {
    return std::nullopt;
  }
  // Other keys in the root are ignored, and an empty array decodes to a content without items.
  const platform::PlistValue* itemsValue = value->find("items");
  if (itemsValue == nullptr || itemsValue->array() == nullptr) {
    return std::nullopt;
  }
  ClipContent content;
  for (const auto& itemValue : *itemsValue->array()) {
    const platform::PlistDictionary* dictionary = itemValue.dictionary();
    if (dictionary == nullptr) {
      return std::nullopt;
    }
    Item item;
    for (const auto& [type, data] : *dictionary) {
      if (data.data() == nullptr) {
        return std::nullopt;
      }
      item.emplace(type, *data.data());
    }
    content.items.push_back(std::move(item));
  }
  return content;
}

}  // namespace kivo
