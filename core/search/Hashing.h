#pragma once

#include <cstddef>
#include <functional>

namespace kivo {

// Folds one more value into a running hash, so that composite values hash field by field in
// the order their equality compares them.
inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

template <typename T>
void hashAppend(std::size_t& seed, const T& value) {
  hashCombine(seed, std::hash<T>{}(value));
}

}  // namespace kivo
