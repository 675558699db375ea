#pragma once

// Snippets that can never fire: another full trigger fires while this one is still being
// typed, or a later snippet has the same full trigger. Found by replaying each trigger through
// the real matcher, so the answer is what typing does.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/clipboard/Snippet.h"

namespace kivo {

struct SnippetShadow {
  enum class Kind { firesFirst, sameTrigger };
  std::int64_t by = 0;  // the index of the snippet that fires instead
  Kind kind = Kind::firesFirst;

  // Keyed by index in the given list; snippets that take no part in matching have no entry.
  static std::map<std::int64_t, SnippetShadow> analyze(const std::vector<Snippet>& snippets, const std::string& prefix);
  friend bool operator==(const SnippetShadow&, const SnippetShadow&) = default;
};

}  // namespace kivo
