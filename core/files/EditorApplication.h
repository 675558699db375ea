#pragma once

// An application that edits text and code, opened like any other application from the editors
// level of a row's actions.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/search/Hashing.h"

namespace kivo {

struct EditorApplication {
  std::string path;  // the application's location (a desktop entry or a bundle)
  std::string title;

  friend bool operator==(const EditorApplication&, const EditorApplication&) = default;
  std::size_t hash() const {
    std::size_t seed = 0;
    hashAppend(seed, path);
    hashAppend(seed, title);
    return seed;
  }
};

}  // namespace kivo
