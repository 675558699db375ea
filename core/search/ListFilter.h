#pragma once

#include <string>
#include <string_view>

namespace kivo {

// The search field of the settings program's list pages.
namespace ListFilter {

// Without leading and trailing white space (line breaks stay), lowercased without a locale.
std::string normalize(std::string_view text);

// Whether a row of two texts passes an already normalised query: an empty query passes every
// row; otherwise either text, lowercased, must contain the query as a run of whole characters
// compared by canonical equivalence (no other folding: accents and widths count).
bool matches(std::string_view query, std::string_view first, std::string_view second);

}  // namespace ListFilter
}  // namespace kivo
