#pragma once

#include <string_view>

namespace kivo {

// The Finder-like order of names: by the current locale's collation, ignoring case and width,
// numbers compared by value ("file 2" before "file 10"), and never calling two different
// names equal (case, then the bytes, decide in the end).
namespace StandardCompare {

// Negative, zero or positive as a sorts before, with or after b.
int compare(std::string_view a, std::string_view b);
inline bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

}  // namespace StandardCompare
}  // namespace kivo
