/*
 * Builds result rows and decides their order. A notice is first made as an entry and then takes
 * the same path as any unscored row, ending in the constructor that derives the tie flags. The
 * comparison reads those flags after score and weight.
 */
#include "core/search/SearchResult.h"

#include <cmath>

namespace kivo {

SearchResult::SearchResult(AppEntry entry, std::int64_t score, std::vector<int> matched,
                           std::optional<Subtitle> subtitle, double weight)
    : entry(std::move(entry)),
      score(score),
      matched(std::move(matched)),
      subtitle(std::move(subtitle)),
      weight(weight) {
  // Read through the member, because the parameter of the same name has already been moved from.
  yieldsOnATie = this->entry.opens.yieldsOnATie();
  leadsOnATie = this->entry.opens.leadsOnATie();
}

SearchResult SearchResult::fromEntry(AppEntry entry) {
  std::optional<Subtitle> subtitle;
  // The label is taken before the entry is moved into the row below.
  if (auto label = entry.opens.subtitleLabel()) {
    subtitle = Subtitle::label(std::move(*label));
  }
  return SearchResult(std::move(entry), 0, {}, std::move(subtitle), 0);
}

SearchResult SearchResult::notice(std::string title, std::string path) {
  AppEntry entry(std::move(title), std::move(path), Opening::action(RowAction::notice()));
  entry.haystack = Haystack();  // a message is not searched
  return fromEntry(std::move(entry));
}

bool SearchResult::ranksBefore(const SearchResult& a, const SearchResult& b) {
  // A score of 12 beats 11 whatever the weights.
  if (a.score != b.score) {
    return a.score > b.score;
  }
  if (std::isnan(a.weight) || std::isnan(b.weight)) {
    return false;
  }
  if (a.weight != b.weight) {
    return a.weight > b.weight;
  }
  if (a.leadsOnATie != b.leadsOnATie) {
    return a.leadsOnATie;
  }
  std::size_t lengthA = a.entry.haystack.size();
  std::size_t lengthB = b.entry.haystack.size();
  if (lengthA != lengthB) {
    return lengthA < lengthB;
  }
  if (a.yieldsOnATie != b.yieldsOnATie) {
    return !a.yieldsOnATie;
  }
  return NameKey::compare(a.entry.name, a.entry.nameKey, b.entry.name, b.entry.nameKey) < 0;
}

}  // namespace kivo
