/*
 * Keeps the build time and the rule list of the index under one user defaults key, and reuses the
 * index only while both still fit the current rules and clock.
 */
#include "core/files/FileIndexStamp.h"

namespace kivo {

std::optional<FileIndexStamp> FileIndexStamp::load(const platform::UserDefaults& d) {
  std::optional<platform::PlistDictionary> stored = d.dictionary(key);
  if (!stored) return std::nullopt;
  auto built = stored->find("builtAt");
  if (built == stored->end() || !built->second.date()) return std::nullopt;
  FileIndexStamp stamp;
  stamp.builtAt = *built->second.date();
  if (auto rules = stored->find("rules"); rules != stored->end()) {
    stamp.rules.rules = FileSearchRules::fromPropertyList(rules->second);
  }
  return stamp;
}

void FileIndexStamp::save(platform::UserDefaults& d) const {
  platform::PlistDictionary stored;
  stored["builtAt"] = builtAt;
  stored["rules"] = FileIndexRule::dictionaries(rules.rules);
  d.set(key, std::move(stored));
}

bool FileIndexStamp::isFresh(const FileSearchRules& current, platform::PlistDate now) const {
  double age = now.secondsSinceReferenceDate - builtAt.secondsSinceReferenceDate;
  // Rule order counts too; an age of exactly 86400 seconds is already stale, as is a negative one
  // after the clock was set back.
  return rules == current && age >= 0 && age < maxAge;
}

}  // namespace kivo
