/*
 * Recognises a trigger at the moment its last character is typed, by walking back from the newest
 * character. The matcher keeps each full trigger reversed in a tree whose nodes sit in one vector
 * and refer to each other by index. The buffer holds as many characters as the longest full
 * trigger, since older ones cannot affect a match. The typing state pushes each character, asks
 * the matcher, and empties the buffer after a hit so that the same characters cannot count towards
 * another snippet.
 */
#include "core/clipboard/SnippetMatcher.h"

#include <algorithm>

#include "core/clipboard/Snippets.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

SnippetKey SnippetKey::typed(std::string_view text) {
  auto clusters = platform::TextServices::graphemeClusters(text);
  if (clusters.empty()) return reset();
  return {Kind::character, platform::TextServices::nfc(clusters.front())};
}

// A negative capacity becomes 0, which turns pushing and removing into no-ops. The storage is
// sized from the member because the parameter of the same name still holds the unclamped value.
SnippetBuffer::SnippetBuffer(std::int64_t capacity)
    : capacity(std::max<std::int64_t>(0, capacity)), storage(static_cast<std::size_t>(this->capacity), " ") {}

void SnippetBuffer::push(const std::string& character) {
  if (capacity == 0) return;
  // Assigning into the existing slot reuses its storage, so typing allocates nothing.
  storage[static_cast<std::size_t>(next)] = character;
  next = (next + 1) % capacity;
  if (filled < capacity) ++filled;
}

// Only steps back over the newest character; one that a full ring has already overwritten does not
// return. Adding the capacity keeps the remainder from going negative: from slot 0 of 4 it goes to
// slot 3.
void SnippetBuffer::removeLast() {
  if (capacity == 0 || filled == 0) return;
  next = (next + capacity - 1) % capacity;
  --filled;
}

void SnippetBuffer::clear() {
  next = 0;
  filled = 0;
}

const std::string* SnippetBuffer::character(std::int64_t position) const {
  if (position < 0 || position >= filled) return nullptr;
  // The newest character sits just before `next`: with capacity 4 and `next` at 1, position 0 is
  // slot 0 and position 1 is slot 3.
  return &storage[static_cast<std::size_t>((next + capacity - position - 1) % capacity)];
}

std::vector<std::string> SnippetMatcher::characters(std::string_view text) {
  auto clusters = platform::TextServices::graphemeClusters(text);
  for (std::string& cluster : clusters) cluster = platform::TextServices::nfc(cluster);
  return clusters;
}

SnippetMatcher::SnippetMatcher(const std::vector<Snippet>& input, const std::string& prefix) : nodes(1) {
  for (const Snippet& snippet : input) {
    if (!Snippets::isExpandable(snippet)) continue;
    std::vector<std::string> full = characters(prefix + snippet.trigger);
    longestTrigger = std::max<std::int64_t>(longestTrigger, static_cast<std::int64_t>(full.size()));
    std::int64_t node = 0;
    for (auto it = full.rbegin(); it != full.rend(); ++it) {
      auto found = nodes[static_cast<std::size_t>(node)].children.find(*it);
      if (found != nodes[static_cast<std::size_t>(node)].children.end()) {
        node = found->second;
        continue;
      }
      // Growing the vector can move its nodes, so the parent is looked up again by index below; a
      // reference taken earlier would dangle.
      nodes.emplace_back();
      const auto child = static_cast<std::int64_t>(nodes.size() - 1);
      nodes[static_cast<std::size_t>(node)].children.emplace(*it, child);
      node = child;
    }
    snippets.push_back(snippet);
    // An equal full trigger ends at the same node and overwrites the index there, which is how the
    // later snippet wins.
    nodes[static_cast<std::size_t>(node)].match = static_cast<std::int64_t>(snippets.size() - 1);
  }
}

// The walk goes on after a hit so that a longer trigger can replace it. With an empty prefix and
// the triggers "mail" and "email", typing "email" hits at depth 4 and then at 5, and 5 is the
// number of characters to delete.
std::optional<SnippetMatch> SnippetMatcher::match(const SnippetBuffer& buffer) const {
  std::optional<std::pair<std::int64_t, std::int64_t>> best;  // snippet, depth
  std::int64_t node = 0;
  std::int64_t depth = 0;
  while (depth < buffer.filled) {
    const Node& current = nodes[static_cast<std::size_t>(node)];
    if (current.children.empty()) break;
    const std::string* character = buffer.character(depth);
    auto found = current.children.find(*character);
    if (found == current.children.end()) break;
    node = found->second;
    ++depth;
    if (nodes[static_cast<std::size_t>(node)].match != -1) best = {{nodes[static_cast<std::size_t>(node)].match, depth}};
  }
  if (!best) return std::nullopt;
  return SnippetMatch{snippets[static_cast<std::size_t>(best->first)], best->second};
}

// The buffer is declared before the matcher and so is initialised first, reading the length before
// the parameter is moved from.
SnippetTyping::SnippetTyping(SnippetMatcher matcher) : buffer(matcher.longestTrigger), matcher(std::move(matcher)) {}

std::optional<SnippetMatch> SnippetTyping::handle(const SnippetKey& key) {
  switch (key.kind) {
    case SnippetKey::Kind::backspace:
      buffer.removeLast();
      return std::nullopt;
    case SnippetKey::Kind::reset:
      buffer.clear();
      return std::nullopt;
    case SnippetKey::Kind::character:
      break;
  }
  buffer.push(key.character);
  auto found = matcher.match(buffer);
  if (found) buffer.clear();
  return found;
}

}  // namespace kivo
