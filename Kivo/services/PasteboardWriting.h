#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/system/Pasteboard.h"

namespace kivo {

// One item to write: its flavours in the order they are offered.
using PasteboardFlavours = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Clears the pasteboard and puts every item's flavours under item numbers counted from 1 (an
// empty item keeps its number). True when we own the pasteboard afterwards; with `record` the
// change is registered as our own write, so the clipboard watcher does not capture it.
[[nodiscard]] bool putPasteboardItems(std::span<const PasteboardFlavours> items, platform::Pasteboard& pasteboard,
                                      bool record);

// One item: the source marker (the bundle identifier of the app the copy is attributed to),
// then the data. Not recorded: the watcher captures it under that source.
[[nodiscard]] bool writePasteboardItem(std::span<const std::uint8_t> data, std::string_view type,
                                       std::string_view source, platform::Pasteboard& pasteboard);
[[nodiscard]] bool writePasteboardText(std::string_view text, std::string_view source,
                                       platform::Pasteboard& pasteboard);

// The data and type under which image bytes go on the pasteboard: PNG, JPEG, HEIC and TIFF as
// they are, every other image format we decode as PNG; none for bytes that are no image.
std::optional<std::pair<std::vector<std::uint8_t>, std::string>> pasteboardImage(std::span<const std::uint8_t> data);

// The image in a type; PNG is the one type we encode, every other gives none.
std::optional<std::vector<std::uint8_t>> encodeImage(const platform::Image& image, std::string_view type);

// The type of image bytes by their first bytes: "public.png", "public.jpeg", "public.heic",
// "public.tiff", "com.compuserve.gif", or none.
std::optional<std::string> imageTypeOf(std::span<const std::uint8_t> data);

}  // namespace kivo
