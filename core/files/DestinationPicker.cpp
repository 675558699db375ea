/*
 * Runs the choice of a target folder through a start listing, a stack of entered folders and an
 * optional index search. Listings begin as loading and are filled later; search hits are kept with
 * the query they answer. The rows shown are picked in a fixed order: a refusal, then the top
 * entered folder, then search hits, then the start listing.
 */
#include "core/files/DestinationPicker.h"

#include "platform/foundation/Folders.h"

namespace kivo {
namespace {

std::string parentFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Resets the haystack to a default one; these rows are placed directly by the picker and not
// picked by a text filter.
AppEntry unsearchable(std::string name, std::string path, Opening opening) {
  AppEntry entry(std::move(name), std::move(path), std::move(opening));
  entry.haystack = Haystack();
  return entry;
}

}  // namespace

DestinationPicker::DestinationPicker(FileTransfer::Kind kind, std::string startPath, bool searchesIndex,
                                     bool showsFolderLine)
    : kind(kind),
      searchesIndex(searchesIndex),
      start(FolderListing::loading(std::move(startPath), showsFolderLine, false)),
      showsFolderLine(showsFolderLine) {}

Opening DestinationPicker::destinationOpening(const std::string& folder) const {
  return Opening::action(RowAction{RowAction::Destination{folder, kind}});
}

// Guards the listings against rows of another sort: a single row that is no destination, or that
// copies where this picker moves, fails the whole list. An empty list passes.
bool DestinationPicker::allDestinations(const std::vector<AppEntry>& rows) const {
  for (const AppEntry& row : rows) {
    const auto* action = row.opens.as<Opening::Action>();
    const auto* destination = action ? std::get_if<RowAction::Destination>(&action->action.value) : nullptr;
    if (destination == nullptr || destination->kind != kind) return false;
  }
  return true;
}

// No rows at all skips the check and is handed on, so the listing itself deals with a folder that
// gave none.
bool DestinationPicker::fillStart(std::optional<std::vector<AppEntry>> rows) {
  if (rows && !allDestinations(*rows)) return false;
  return start.fill(std::move(rows));
}

// True only at the start level, for text the kept hits do not answer: with hits for "doc", typing
// "docs" needs a search, and asking again once those hits are in does not.
bool DestinationPicker::needsSearch(const std::string& text) const {
  return searchesIndex && stack.levels.empty() && !text.empty() && (!found || found->query != text);
}

// Replaces the earlier hits as a whole and stores the query beside them, which needsSearch
// compares. At most 50 hits are taken, in the order given.
void DestinationPicker::destinationRows(const std::string& query, const std::vector<FileIndexHit>& hits) {
  Found next{query, {}};
  for (std::size_t i = 0; i < hits.size() && i < hitLimit; ++i) {
    const FileIndexHit& hit = hits[i];
    std::vector<int> matched(hit.matched.begin(), hit.matched.end());
    next.rows.emplace_back(unsearchable(hit.name, hit.path, destinationOpening(hit.path)), hit.score,
                           std::move(matched),
                           Subtitle::path(platform::Folders::abbreviatingWithTilde(parentFolder(hit.path))), 0.0);
  }
  found = std::move(next);
}

void DestinationPicker::enterFolder(const std::string& path, FolderStack::Return below) {
  // A refusal hides every other row, so it must go before the new folder can show.
  refusal.reset();
  stack.push(FolderListing::loading(path, showsFolderLine, false), std::move(below));
}

bool DestinationPicker::fillTop(std::optional<std::vector<AppEntry>> rows, const std::string& path) {
  if (rows && !allDestinations(*rows)) return false;
  return stack.fillTop(path, std::move(rows));
}

// The search hits are left alone, so they can show again once the stack is empty and the query is
// not.
std::optional<FolderStack::Return> DestinationPicker::goBack() {
  refusal.reset();
  return stack.pop();
}

// Empty at the start level, even though the start listing has a path of its own.
std::optional<std::string> DestinationPicker::currentPath() const {
  if (const FolderListing* top = stack.top()) return top->path;
  return std::nullopt;
}

std::vector<SearchResult> DestinationPicker::rows(const std::string& query, const std::string& noticePath) const {
  if (refusal) return {SearchResult::notice(refusal->message(kind), noticePath)};
  if (const FolderListing* top = stack.top()) {
    const auto* loaded = std::get_if<FolderListing::Loaded>(&top->state);
    if (!loaded) return top->results(query, noticePath);
    std::vector<SearchResult> out{SearchResult::fromEntry(
        unsearchable(std::string(FileTransfer::title(kind)), top->path, destinationOpening(top->path)))};
    // An empty folder shows just the row that picks it. Otherwise that row counts towards the
    // limit of 50, leaving room for 49 folders.
    if (!loaded->entries.empty()) {
      auto folders = top->results(query, noticePath);
      for (std::size_t i = 0; i < folders.size() && out.size() < hitLimit; ++i) out.push_back(std::move(folders[i]));
    }
    return out;
  }
  // The query of the hits is not compared here, so the previous hits stay up until those for the
  // new text replace them.
  if (searchesIndex && !query.empty() && found) return found->rows;
  return start.results(query, noticePath);
}

}  // namespace kivo
