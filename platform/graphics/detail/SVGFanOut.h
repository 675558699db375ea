#pragma once

// How much drawing an SVG document asks for once its references are followed; used by the icon
// decoder before librsvg sees the bytes. Not for this library's users.

#include <cstdint>
#include <span>

namespace platform::detail {

enum class SVGFanOut { withinBound, overBound, malformed };

// Counts the elements a renderer instantiates: every element once, plus, for each reference
// (href="#id", url(#id) in any attribute or style sheet), the whole of what it points at again.
// A few kilobytes of <use> elements that reuse each other can otherwise stand for billions of
// shapes. A reference cycle or bytes that are not XML are malformed. Entities are followed as
// the renderer would follow them; nothing outside the bytes is read.
[[nodiscard]] SVGFanOut measureSVGFanOut(std::span<const std::uint8_t> bytes, std::uint64_t bound);

}  // namespace platform::detail
