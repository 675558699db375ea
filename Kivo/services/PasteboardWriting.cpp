/*
 * Puts items on the pasteboard and prepares image bytes for it. The text and single-item writers
 * both end in putPasteboardItems, which brackets each write in the shared own-writes registry
 * under the pasteboard's name. The image half touches no pasteboard: it recognises a format by its
 * first bytes, then passes the bytes through or re-encodes them as PNG, and the resulting bytes
 * and type suit writePasteboardItem.
 */
#include "Kivo/services/PasteboardWriting.h"

#include <algorithm>
#include <cstring>

#include "Kivo/services/ClipboardOwnWrites.h"
#include "core/clipboard/ClipboardCapture.h"

namespace kivo {

bool putPasteboardItems(std::span<const PasteboardFlavours> items, platform::Pasteboard& pasteboard, bool record) {
  const std::string name = pasteboard.name();
  auto& registry = ClipboardOwnWrites::shared();
  registry.beginWriting(name);
  auto write = [&]() -> bool {
    std::int64_t before = pasteboard.changeCount();
    // This test comes before the clearing, so a call with no items, or only empty ones, returns
    // false and leaves the old contents in place.
    if (std::ranges::all_of(items, [](const PasteboardFlavours& item) { return item.empty(); })) return false;
    pasteboard.clearContents();
    for (std::size_t j = 0; j < items.size(); ++j) {
      for (const auto& [type, data] : items[j]) {
        // A refused flavour ends the write at once, with the old contents already cleared and
        // nothing recorded.
        if (!pasteboard.putItemFlavour(j + 1, type, data)) return false;
      }
    }
    std::int64_t after = pasteboard.changeCount();
    // An unmoved count is registered as the next one: 7 before and 7 after give 8, while 7 before
    // and 9 after give 9.
    std::int64_t expected = after != before ? after : before + 1;
    bool owner = pasteboard.isOwner();
    return registry.withState([&](ClipboardOwnWrites::State& state) {
      if (record && owner) state.recordWritten(expected, name);
      return owner;
    });
  };
  bool written = write();
  // The write sits in a lambda so that its early returns also reach this line. A recorded change
  // is in the registry before the writing mark is lifted.
  registry.withState([&](ClipboardOwnWrites::State& state) { state.endWriting(name); });
  return written;
}

bool writePasteboardItem(std::span<const std::uint8_t> data, std::string_view type, std::string_view source,
                         platform::Pasteboard& pasteboard) {
  PasteboardFlavours item;
  // Added even when the source is blank, so the item always has flavours and passes the all-empty
  // test.
  item.emplace_back(std::string(ClipboardCapture::UTI::source), std::vector<std::uint8_t>(source.begin(), source.end()));
  item.emplace_back(std::string(type), std::vector<std::uint8_t>(data.begin(), data.end()));
  return putPasteboardItems(std::span(&item, 1), pasteboard, false);
}

bool writePasteboardText(std::string_view text, std::string_view source, platform::Pasteboard& pasteboard) {
  return writePasteboardItem(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             ClipboardCapture::UTI::plainText, source, pasteboard);
}

std::optional<std::string> imageTypeOf(std::span<const std::uint8_t> data) {
  auto starts = [&](std::initializer_list<std::uint8_t> magic, std::size_t at = 0) {
    // The length is tested first, so short data is a mismatch and is not read past its end: four
    // bytes at offset 8 need at least 12.
    return data.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), data.begin() + at);
  };
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "public.png";
  if (starts({0xFF, 0xD8, 0xFF})) return "public.jpeg";
  // TIFF comes in two byte orders, and the number 42 after the letters is stored accordingly.
  if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return "public.tiff";
  // Four bytes cover both GIF87a and GIF89a.
  if (starts({'G', 'I', 'F', '8'})) return "com.compuserve.gif";
  // Bytes 0 to 3 hold the box size, which varies, so matching begins at offset 4 and the brand
  // follows at 8.
  if (starts({'f', 't', 'y', 'p'}, 4) && (starts({'h', 'e', 'i', 'c'}, 8) || starts({'h', 'e', 'i', 'x'}, 8) ||
                                          starts({'m', 'i', 'f', '1'}, 8)))
    return "public.heic";
  return std::nullopt;
}

std::optional<std::pair<std::vector<std::uint8_t>, std::string>> pasteboardImage(std::span<const std::uint8_t> data) {
  auto type = imageTypeOf(data);
  if (!type) return std::nullopt;
  if (*type == "public.png" || *type == "public.jpeg" || *type == "public.heic" || *type == "public.tiff")
    return std::pair{std::vector<std::uint8_t>(data.begin(), data.end()), *type};
  // Of the types recognised above, only GIF gets this far.
  auto image = platform::Image::fromBytes(data);
  if (!image) return std::nullopt;
  auto png = encodeImage(*image, ClipboardCapture::UTI::png);
  if (!png) return std::nullopt;
  return std::pair{std::move(*png), std::string(ClipboardCapture::UTI::png)};
}

std::optional<std::vector<std::uint8_t>> encodeImage(const platform::Image& image, std::string_view type) {
  if (type != ClipboardCapture::UTI::png) return std::nullopt;
  auto png = image.pngData();
  if (!png) return std::nullopt;
  return std::move(*png);
}

}  // namespace kivo
