/*
 * Supplies the shared behaviour of a pasteboard on top of the pure virtual calls a concrete one
 * provides. The text readers fetch the first item's bytes through data or dataWithin and let them
 * through only as valid UTF-8. The bounded readers here are plain defaults over data, meant for
 * contents already in memory, and replaceContents strings clearing and writing together.
 */
#include "platform/system/Pasteboard.h"

#include <algorithm>

#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

namespace {
// Walks the bytes one code point at a time; an empty span counts as valid.
bool isUTF8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint8_t b = bytes[i];
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or a lead of 0xF8
    // and above.
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Must come before the loop below, which reads up to length - 1 bytes ahead.
    if (length == 0 || i + length > bytes.size()) return false;
    // Keeps the payload bits of the lead. For E2 82 AC the length is 3, the mask 0x0F leaves 2,
    // and the two continuation bytes bring it to 0x20AC.
    std::uint32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}
}  // namespace

// With duplicate types the first flavour wins. The pointer goes into flavours, so it lasts only
// until that vector changes.
const PasteboardFlavour* PasteboardItem::find(std::string_view type) const {
  auto it = std::ranges::find(flavours, type, &PasteboardFlavour::type);
  return it == flavours.end() ? nullptr : &*it;
}

std::optional<std::string> Pasteboard::string(std::string_view type) {
  auto bytes = data(0, type);
  if (!bytes || !isUTF8(*bytes)) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Goes through the virtual dataWithin, so an override's time limit holds here too, and its failure
// reason is passed on unchanged.
std::expected<std::string, Pasteboard::ReadFailure> Pasteboard::stringWithin(std::size_t largest,
                                                                              std::chrono::milliseconds within,
                                                                              std::string_view type) {
  auto bytes = dataWithin(0, type, largest, within);
  if (!bytes) return std::unexpected(bytes.error());
  if (!isUTF8(*bytes)) return std::unexpected(ReadFailure::absent);
  return std::string(bytes->begin(), bytes->end());
}

bool Pasteboard::observeChanges(ChangeObserver) { return false; }
bool Pasteboard::shareAsPrimary() { return false; }

// Reads everything first and measures afterwards; exactly `largest` bytes still pass.
std::optional<PasteboardData> Pasteboard::boundedData(std::size_t itemIndex, std::string_view type, std::size_t largest) {
  auto bytes = data(itemIndex, type);
  if (bytes && bytes->size() > largest) return std::nullopt;
  return bytes;
}

std::expected<PasteboardData, Pasteboard::ReadFailure> Pasteboard::dataWithin(std::size_t itemIndex,
                                                                               std::string_view type,
                                                                               std::size_t largest,
                                                                               std::chrono::milliseconds) {
  // What lies in memory is there at once.
  auto bytes = data(itemIndex, type);
  if (!bytes) return std::unexpected(ReadFailure::absent);
  if (bytes->size() > largest) return std::unexpected(ReadFailure::tooLarge);
  return std::move(*bytes);
}

// Clearing comes first because writeItems adds to what the caller has written since its last
// clear. The old contents are therefore gone even when the write fails.
bool Pasteboard::replaceContents(std::span<const PasteboardItem> items) {
  clearContents();
  return writeItems(items);
}

Pasteboard& Pasteboard::general() { return SystemPlatform::get<Pasteboard>(); }
std::unique_ptr<Pasteboard> Pasteboard::makeSimulated() { return std::make_unique<SimulatedPasteboard>(); }

}  // namespace platform
