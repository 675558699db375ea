/*
 * Reads the stored file search switches into a small value and uses that value to interpret a
 * query. The load step folds the switches into three fields, and the two const query methods then
 * work from those fields alone, without going back to the store. The free functions hold the
 * prefix rules: one acceptance test guards both reading and writing, and the matcher strips a
 * leading prefix from a query.
 */
#include "core/files/FileSearchSettings.h"

#include "core/files/CharacterTests.h"
#include "core/files/FileSearch.h"
#include "core/files/NameBytes.h"

namespace kivo {

bool FileSearchSettings::isAcceptablePrefix(std::string_view text) {
  std::vector<std::string_view> chars = NameBytes::characters(text);
  if (chars.size() != 1) return false;
  return !CharacterTests::isLetter(chars[0]) && !CharacterTests::isNumber(chars[0]) &&
         !CharacterTests::isWhitespace(chars[0]);
}

std::string storedPrefix(std::string_view key, std::string_view fallback, const platform::UserDefaults& d) {
  std::optional<std::string> stored = d.string(key);
  // The test runs on reading as well as on writing, so an unacceptable value already under the
  // key, such as "ab", yields the fallback.
  if (stored && FileSearchSettings::isAcceptablePrefix(*stored)) return *stored;
  return std::string(fallback);
}

bool storePrefix(std::string_view text, std::string_view key, platform::UserDefaults& d) {
  if (!FileSearchSettings::isAcceptablePrefix(text)) return false;
  d.set(key, std::string(text));
  return true;
}

std::optional<std::string> textAfterPrefix(std::string_view prefix, std::string_view query) {
  std::string_view rest = CharacterTests::trimmedStart(query);
  if (rest.empty()) return std::nullopt;
  std::vector<std::string_view> chars = NameBytes::characters(rest);
  // The whole first character is compared, so a prefix longer than one character never matches.
  // With the prefix "'", the query "  ' report " gives "report".
  if (chars.front() != prefix) return std::nullopt;
  return std::string(CharacterTests::trimmed(rest.substr(chars.front().size())));
}

FileSearchSettings FileSearchSettings::load(const platform::UserDefaults& d) {
  FileSearchSettings s;
  // Both flags start as true in the struct, so they must be cleared here; the prefix already
  // starts as none.
  if (!FileSearch::isEnabled(d)) {
    s.showsFilesInList = false;
    s.filtersByExtension = false;
    return s;
  }
  s.showsFilesInList = FileSearch::showsFilesInList(d);
  // A prefix that is switched off stays none, which makes textAfterPrefix answer none for every
  // query.
  if (FileSearch::isPrefixEnabled(d)) s.prefix = FileSearch::prefix(d);
  s.filtersByExtension = FolderBrowsingOptions::isOn(FolderBrowsingOption::fileExtensions, d);
  return s;
}

bool FileSearchSettings::isActive(const platform::UserDefaults& d) {
  return FileSearch::isEnabled(d) &&
         (FileSearch::showsFilesInList(d) || FileSearch::isPrefixEnabled(d) ||
          FolderBrowsingOptions::isOn(FolderBrowsingOption::fileExtensions, d));
}

std::optional<FolderBrowsingOption> FileSearchSettings::conflictingOption(std::string_view text) {
  if (text == ".") return FolderBrowsingOption::fileExtensions;
  if (text == "/" || text == "~") return FolderBrowsingOption::typedPaths;
  return std::nullopt;
}

std::optional<std::string> FileSearchSettings::textAfterPrefix(std::string_view query) const {
  if (!prefix) return std::nullopt;
  // The namespace qualifier is needed because the member of the same name hides the free function.
  return kivo::textAfterPrefix(*prefix, query);
}

std::optional<FileEnding> FileSearchSettings::fileEnding(std::string_view query) const {
  if (!filtersByExtension) return std::nullopt;
  return FileEnding::parse(query);
}

}  // namespace kivo
