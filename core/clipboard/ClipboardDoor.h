#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/search/AppEntry.h"

namespace kivo {

// The launcher row "Clipboard history" that opens the history, and the alias that selects it.
struct ClipboardDoor {
  AppEntry entry;
  std::string key;  // the alias trimmed of spaces and tabs, lower-cased; empty without an alias

  // No door while the history is off. `path` is the row's icon source (Kivo's own bundle).
  static std::optional<ClipboardDoor> make(bool enabled, std::string_view alias, std::string path);

  // Whether the typed text, trimmed of spaces and tabs and lower-cased, is the alias.
  bool matchesAlias(std::string_view typed) const;
};

}  // namespace kivo
