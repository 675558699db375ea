#pragma once

// Expanding snippets while the user types elsewhere: the last typed characters in a small ring,
// the full triggers (prefix + trigger) in a tree over their reversed characters, and the typing
// state that turns each key into a fired snippet or nothing. Characters are grapheme clusters
// in composed form, so canonically equivalent spellings match; matching is case-sensitive.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/Snippet.h"

namespace kivo {

struct SnippetKey {
  enum class Kind { character, backspace, reset };
  Kind kind = Kind::reset;
  std::string character;  // one grapheme cluster, composed

  // The first grapheme cluster of the text a key types; a key that types nothing resets.
  static SnippetKey typed(std::string_view text);
  static SnippetKey backspace() { return {Kind::backspace, {}}; }
  static SnippetKey reset() { return {Kind::reset, {}}; }
  friend bool operator==(const SnippetKey&, const SnippetKey&) = default;
};

struct SnippetBuffer {
  std::int64_t capacity = 0;
  std::vector<std::string> storage;
  std::int64_t next = 0;
  std::int64_t filled = 0;

  SnippetBuffer() = default;
  explicit SnippetBuffer(std::int64_t capacity);
  void push(const std::string& character);
  void removeLast();
  void clear();
  // Position 0 is the newest character; none outside the valid range.
  const std::string* character(std::int64_t position) const;
  friend bool operator==(const SnippetBuffer&, const SnippetBuffer&) = default;
};

struct SnippetMatch {
  Snippet snippet;
  std::int64_t charactersToDelete = 0;
  friend bool operator==(const SnippetMatch&, const SnippetMatch&) = default;
};

struct SnippetMatcher {
  struct Node {
    std::map<std::string, std::int64_t, std::less<>> children;
    std::int64_t match = -1;
  };
  std::vector<Node> nodes;
  std::vector<Snippet> snippets;
  std::int64_t longestTrigger = 0;

  // Snippets without a name, a text or a trigger take no part; of equal full triggers the
  // last one fires.
  SnippetMatcher(const std::vector<Snippet>& snippets, const std::string& prefix);
  // The longest full trigger ending with the newest character.
  std::optional<SnippetMatch> match(const SnippetBuffer& buffer) const;
  // A full trigger's characters, composed.
  static std::vector<std::string> characters(std::string_view text);
};

struct SnippetTyping {
  SnippetBuffer buffer;
  SnippetMatcher matcher;

  explicit SnippetTyping(SnippetMatcher matcher);
  std::optional<SnippetMatch> handle(const SnippetKey& key);
};

}  // namespace kivo
