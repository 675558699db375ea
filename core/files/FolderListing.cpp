/*
 * Holds the folders a user has entered and turns the current one into result rows. A listing
 * starts as loading and takes one read, which leaves it loaded or unreadable; its rows are then a
 * notice or the entries filtered by the typed text. The folder line is computed when the state
 * settles and is reused for the rows. A stack keeps the entered levels and passes a finished read
 * to the top one, and a small cache remembers yes or no answers per path.
 */
#include "core/files/FolderListing.h"

#include <algorithm>

#include "core/files/FileEnding.h"
#include "core/search/Search.h"
#include "platform/foundation/Folders.h"

namespace kivo {
namespace {

std::string parentFolder(const std::string& path) {
  auto slash = path.rfind('/');
  // A path without a slash lies in the current directory, hence the dot.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<SearchResult> firstUnscored(const std::vector<const AppEntry*>& entries) {
  std::vector<SearchResult> rows;
  // The limit is applied here because this path bypasses rankListing, which receives the same
  // limit as an argument.
  for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(FolderListing::rowLimit); ++i) {
    rows.push_back(SearchResult::fromEntry(*entries[i]));
  }
  return rows;
}

}  // namespace

FolderListing::FolderListing(std::string path, std::optional<std::vector<AppEntry>> entries, bool showsFolderLine,
                             bool filtersByExtension)
    : path(std::move(path)), showsFolderLine(showsFolderLine), filtersByExtension(filtersByExtension) {
  if (entries) {
    state = Loaded{std::move(*entries)};
  } else {
    state = Unreadable{};
  }
  applyFolderLine();
}

FolderListing FolderListing::loading(std::string path, bool showsFolderLine, bool filtersByExtension) {
  FolderListing listing;
  listing.path = std::move(path);
  listing.state = Loading{};
  listing.showsFolderLine = showsFolderLine;
  listing.filtersByExtension = filtersByExtension;
  return listing;
}

std::string FolderListing::containingFolder(const std::string& path, bool isFolder) {
  return isFolder ? path : parentFolder(path);
}

bool FolderListing::fill(std::optional<std::vector<AppEntry>> entries) {
  // A listing that is already loaded or unreadable keeps its state, so a second read cannot
  // replace rows on show.
  if (!std::holds_alternative<Loading>(state)) return false;
  if (entries) {
    state = Loaded{std::move(*entries)};
  } else {
    state = Unreadable{};
  }
  // This must follow the state change, because the line is taken from the loaded entries.
  applyFolderLine();
  return true;
}

void FolderListing::applyFolderLine() {
  subtitle.reset();
  const auto* loaded = std::get_if<Loaded>(&state);
  if (showsFolderLine && loaded && !loaded->entries.empty()) {
    // The line names the parent of the first entry, not the listing's own path, and stands for all
    // rows. An empty or unread folder has no entry to take it from, so it gets none.
    subtitle = Subtitle::path(platform::Folders::abbreviatingWithTilde(parentFolder(loaded->entries.front().path)));
  }
}

std::string FolderListing::title() const {
  if (path == "/") return "/";
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Trailing slashes are gone by now, so "/a/b/" gives "b" instead of an empty title.
  auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::vector<SearchResult> FolderListing::results(std::string_view text, const std::string& iconPath) const {
  if (std::holds_alternative<Unreadable>(state)) return {SearchResult::notice(std::string(unreadableNotice), iconPath)};
  if (std::holds_alternative<Loading>(state)) return {SearchResult::notice(std::string(loadingNotice), iconPath)};
  // The two returns above leave Loaded as the only possible state; std::get would throw on
  // another.
  const auto& entries = std::get<Loaded>(state).entries;
  if (entries.empty()) return {SearchResult::notice(std::string(emptyNotice), iconPath)};
  std::vector<SearchResult> rows;
  for (auto& found : filter(entries, text, filtersByExtension)) {
    rows.emplace_back(found.entry, found.score, found.matched, subtitle, 0.0);
  }
  return rows;
}

std::vector<SearchResult> FolderListing::filter(const std::vector<AppEntry>& entries, std::string_view text,
                                                bool filtersByExtension) {
  if (filtersByExtension) {
    // A file ending is tried before the ordinary search, so text that parses as one narrows the
    // entries by name first.
    if (auto ending = FileEnding::parse(text)) {
      std::vector<AppEntry> kept;
      std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                   [&](const AppEntry& entry) { return ending->matches(entry.name); });
      // Text left beside the ending ranks the kept entries; with none left, they keep their given
      // order.
      if (!ending->rest.empty()) return Search::rankListing(ending->rest, kept, rowLimit);
      std::vector<const AppEntry*> pointers;
      for (const auto& entry : kept) pointers.push_back(&entry);
      return firstUnscored(pointers);
    }
  }
  // Without text there is nothing to rank by, so the entries appear in the order they were read,
  // up to the limit.
  if (!text.empty()) return Search::rankListing(text, entries, rowLimit);
  std::vector<const AppEntry*> pointers;
  for (const auto& entry : entries) pointers.push_back(&entry);
  return firstUnscored(pointers);
}

bool FolderStack::fillTop(const std::string& path, std::optional<std::vector<AppEntry>> entries) {
  // The path ties a read to its level: if the user has moved on to another folder, the result is
  // dropped and the top stays as it is.
  if (levels.empty() || levels.back().listing.path != path) return false;
  return levels.back().listing.fill(std::move(entries));
}

std::optional<FolderStack::Return> FolderStack::pop() {
  if (levels.empty()) return std::nullopt;
  // The return point is moved out first, since pop_back destroys the level that holds it.
  Return below = std::move(levels.back().below);
  levels.pop_back();
  return below;
}

std::optional<bool> FolderAnswers::answer(const std::string& path) const {
  auto found = answers.find(path);
  // None means the path has no remembered answer, which differs from a remembered false.
  if (found == answers.end()) return std::nullopt;
  return found->second;
}

void FolderAnswers::remember(bool value, const std::string& path) {
  // A new path arriving when 50 are held empties the whole map, leaving just that one afterwards.
  // Updating a known path never clears anything.
  if (!answers.empty() && !answers.contains(path) && answers.size() >= limit) answers.clear();
  answers[path] = value;
}

}  // namespace kivo
