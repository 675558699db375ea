/*
 * Replays each expandable trigger, one character at a time, against a matcher built from the whole
 * list, and records the snippets for which another one answers. The matcher returns a snippet and
 * not its position, so the copies given to it carry their list index as their name.
 */
#include "core/clipboard/SnippetShadow.h"

#include <charconv>

#include "core/clipboard/SnippetMatcher.h"
#include "core/clipboard/Snippets.h"

namespace kivo {

std::map<std::int64_t, SnippetShadow> SnippetShadow::analyze(const std::vector<Snippet>& snippets,
                                                             const std::string& prefix) {
  std::vector<std::int64_t> taking;
  std::vector<Snippet> labelled;
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    if (!Snippets::isExpandable(snippets[i])) continue;
    taking.push_back(static_cast<std::int64_t>(i));
    // An index is never blank, so the matcher's own check keeps exactly the snippets kept here.
    labelled.push_back({std::to_string(i), snippets[i].trigger, snippets[i].text});
  }
  const SnippetMatcher matcher(labelled, prefix);
  std::map<std::int64_t, SnippetShadow> shadows;
  for (std::int64_t i : taking) {
    SnippetBuffer buffer(matcher.longestTrigger);
    const auto characters = SnippetMatcher::characters(prefix + snippets[static_cast<std::size_t>(i)].trigger);
    for (std::size_t k = 0; k < characters.size(); ++k) {
      buffer.push(characters[k]);
      auto found = matcher.match(buffer);
      if (!found) continue;
      std::int64_t j = -1;
      const std::string& name = found->snippet.name;
      std::from_chars(name.data(), name.data() + name.size(), j);
      // Only the first hit counts, as typing would stop there. With the prefix ";" and the
      // triggers "a" and "ab", replaying ";ab" hits ";a" on the second of three characters: fires
      // first. A hit by another snippet on the last character means equal triggers.
      if (j != i) shadows[i] = {j, k + 1 == characters.size() ? Kind::sameTrigger : Kind::firesFirst};
      break;
    }
  }
  return shadows;
}

}  // namespace kivo
