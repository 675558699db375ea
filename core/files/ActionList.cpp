/*
 * Runs the action menu of one search result: the open level and the typed query together give the
 * rows. Each action travels inside its row's entry, and the helpers here read it back to label,
 * weigh or find the row. The application and editor levels take their entries once, while they are
 * loading; the destination level changes through its picker, and the rename level treats the query
 * as the new name. Leaving a level leads back to the actions and reports which action opens it.
 * Habits order the editors, but a new choice is handed back to the caller and not kept here.
 */
#include "core/files/ActionList.h"

#include <algorithm>
#include <cmath>

#include "core/search/PanelResults.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

AppEntry actionEntry(std::string name, std::string path, RowAction action) {
  return AppEntry(std::move(name), std::move(path), Opening::action(std::move(action)));
}

// Null when the entry opens something other than an action. The pointer refers into the entry and
// must not outlive it.
const RowAction* actionOf(const AppEntry& entry) {
  const auto* action = entry.opens.as<Opening::Action>();
  return action ? &action->action : nullptr;
}

// The rows of the menu's own entries carry the action's short label, not its title.
std::vector<SearchResult> labelled(std::vector<SearchResult> rows) {
  // A row without an action keeps its subtitle, while one whose action has no detail loses it.
  for (SearchResult& row : rows) {
    const RowAction* action = actionOf(row.entry);
    if (action == nullptr) continue;
    auto detail = action->detail();
    row.subtitle = detail ? std::optional<Subtitle>(Subtitle::label(*detail)) : std::nullopt;
  }
  return rows;
}

bool nameBefore(const AppEntry& a, const AppEntry& b) {
  return platform::TextServices::localizedStandardCompare(a.name, b.name) < 0;
}

// The key has to be the same path that `noteEditorChoice` records, or past choices would no longer
// weigh on the rows.
std::optional<std::string> habitKey(const AppEntry& entry) {
  const RowAction* action = actionOf(entry);
  if (action == nullptr) return std::nullopt;
  if (const auto* open = std::get_if<RowAction::OpenWithApplication>(&action->value)) return open->path;
  if (const auto* editor = std::get_if<RowAction::Editor>(&action->value)) return editor->editor.path;
  return std::nullopt;
}

}  // namespace

ActionList::ActionList(SearchResult subject, std::vector<RowAction> actions, std::vector<InstalledEditor> editors,
                       std::string iconPath)
    : subject(std::move(subject)), actions(std::move(actions)), editors(std::move(editors)),
      iconPath(std::move(iconPath)) {
  // The parameters have been moved from by now, so both the loop and the icon path must use the
  // members.
  for (const RowAction& action : this->actions) actionEntries.push_back(actionEntry(action.title(), this->iconPath, action));
}

std::vector<SearchResult> ActionList::rows(const std::string& query) const {
  const std::string icon = iconPath;
  if (std::holds_alternative<ActionsLevel>(level)) return labelled(PanelResults::rankList(query, actionEntries));
  if (const auto* shown = std::get_if<ApplicationsLevel>(&level)) {
    const auto* loaded = std::get_if<LoadedApplications>(&shown->state);
    if (loaded == nullptr) return {SearchResult::notice(std::string(loadingNotice), icon)};
    // This tests the loaded list and not the ranked one, so a query that matches nothing does not
    // bring up this notice.
    if (loaded->entries.empty()) return {SearchResult::notice(std::string(noApplications), icon)};
    return labelled(PanelResults::rankList(query, loaded->entries));
  }
  if (const auto* shown = std::get_if<EditorsLevel>(&level)) {
    const auto* loaded = std::get_if<LoadedEditors>(&shown->state);
    if (loaded == nullptr) return {SearchResult::notice(std::string(loadingNotice), icon)};
    return editorRows(loaded->entries, loaded->habits, loaded->read, query);
  }
  if (const auto* shown = std::get_if<DestinationLevel>(&level)) return shown->picker.rows(query, icon);
  // The other four levels have returned by now, so `std::get` cannot throw. A new level needs its
  // own branch above this line.
  const auto& rename = std::get<RenameLevel>(level);
  const std::string oldName = AppEntry::lastPathComponent(subject.entry.path);
  // A refusal set through `setRenameRefusal` goes before the name check and stays, whatever is
  // typed, until it is replaced or cleared.
  std::optional<FileTransfer::Refusal> refusal = rename.refusal ? rename.refusal : FileTransfer::checkName(query, oldName);
  if (refusal) return {SearchResult::notice(refusal->message(FileTransfer::Kind::move), icon)};
  AppEntry entry = actionEntry("Rename to \u201c" + query + "\u201d", icon, RowAction{RowAction::RenameTo{query}});
  entry.haystack = Haystack();
  // The row is built without ranking, as the query is the name to give and not a search.
  return {SearchResult::fromEntry(std::move(entry))};
}

const ActionList::Applications* ActionList::applications() const {
  const auto* shown = std::get_if<ApplicationsLevel>(&level);
  return shown ? &shown->state : nullptr;
}

const DestinationPicker* ActionList::destination() const {
  const auto* shown = std::get_if<DestinationLevel>(&level);
  return shown ? &shown->picker : nullptr;
}

// Accepts entries only while the level waits for them. An answer that comes after the user has
// left the level, or a second one, changes nothing and returns false.
bool ActionList::setApplications(std::vector<AppEntry> entries) {
  auto* shown = std::get_if<ApplicationsLevel>(&level);
  if (shown == nullptr || !std::holds_alternative<Loading>(shown->state)) return false;
  shown->state = LoadedApplications{std::move(entries)};
  return true;
}

bool ActionList::loadEditors(const std::vector<EditorApplication>& applications, LaunchHistory history,
                             platform::PlistDate read) {
  auto* shown = std::get_if<EditorsLevel>(&level);
  if (shown == nullptr || !std::holds_alternative<Loading>(shown->state)) return false;
  std::vector<AppEntry> entries;
  // The installed editors need a terminal to run in, so without one only the applications are
  // listed.
  if (shown->terminal) {
    for (const InstalledEditor& editor : editors) {
      entries.push_back(actionEntry(editorTitle(editor.editor), iconPath,
                                    RowAction{RowAction::Editor{editor, *shown->terminal}}));
    }
  }
  for (const EditorApplication& application : applications) {
    entries.push_back(actionEntry(application.title, application.path,
                                  RowAction{RowAction::OpenWithApplication{application.path, false}}));
  }
  entries = orderByHabit(std::move(entries), history, read);
  // The history and its reading date stay with the entries, so later queries are weighed against
  // the same moment as this order. The move must come after the sorting above, which still reads
  // the history.
  shown->state = LoadedEditors{std::move(entries), std::move(history), read};
  return true;
}

// Records the choice in a copy and leaves the loaded habits, and so the order on screen, as they
// are; the caller has to store the result. There is none unless the editors are loaded and the
// action names an application or editor.
std::optional<LaunchHistory> ActionList::noteEditorChoice(const RowAction& action, platform::PlistDate date) const {
  const auto* shown = std::get_if<EditorsLevel>(&level);
  const auto* loaded = shown ? std::get_if<LoadedEditors>(&shown->state) : nullptr;
  if (loaded == nullptr) return std::nullopt;
  std::optional<std::string> key;
  if (const auto* open = std::get_if<RowAction::OpenWithApplication>(&action.value)) key = open->path;
  if (const auto* editor = std::get_if<RowAction::Editor>(&action.value)) key = editor->editor.path;
  if (!key) return std::nullopt;
  LaunchHistory history = loaded->habits;
  history.record(*key, date);
  return history;
}

// The change works on a copy that replaces the picker only when it answers true, so a change that
// gives up halfway leaves no trace.
bool ActionList::updateDestination(const std::function<bool(DestinationPicker&)>& change) {
  auto* shown = std::get_if<DestinationLevel>(&level);
  if (shown == nullptr) return false;
  DestinationPicker copy = shown->picker;
  const bool changed = change(copy);
  if (changed) shown->picker = std::move(copy);
  return changed;
}

void ActionList::setRenameRefusal(std::optional<FileTransfer::Refusal> refusal) {
  if (auto* shown = std::get_if<RenameLevel>(&level)) shown->refusal = std::move(refusal);
}

// Returns the action that opens the level being left, which `rowIndex` can find again among the
// action rows. On the actions level itself there is none, and nothing changes.
std::optional<RowAction> ActionList::popLevel() {
  std::optional<RowAction> opener;
  if (std::holds_alternative<ApplicationsLevel>(level)) opener = RowAction{RowAction::OpenWith{}};
  if (const auto* shown = std::get_if<EditorsLevel>(&level)) opener = RowAction{RowAction::OpenInEditor{shown->terminal}};
  if (const auto* shown = std::get_if<DestinationLevel>(&level)) opener = transferAction(shown->picker.kind);
  if (std::holds_alternative<RenameLevel>(level)) opener = RowAction{RowAction::Rename{}};
  // Assigned last, because it destroys the level that the openers above are read from.
  if (opener) level = ActionsLevel{};
  return opener;
}

RowAction ActionList::transferAction(FileTransfer::Kind kind) {
  if (kind == FileTransfer::Kind::copy) return RowAction{RowAction::CopyTo{}};
  return RowAction{RowAction::MoveTo{}};
}

std::vector<AppEntry> ActionList::applicationEntries(const std::optional<std::string>& defaultPath,
                                                     const std::vector<std::string>& paths,
                                                     const std::function<std::string(const std::string&)>& name) {
  std::vector<std::string> ordered;
  // The default goes in first, so its repeat among the paths is skipped: default "/b" with "/a",
  // "/b" and "/c" gives "/b", "/a", "/c" before sorting.
  if (defaultPath) ordered.push_back(*defaultPath);
  for (const std::string& path : paths) {
    if (std::find(ordered.begin(), ordered.end(), path) == ordered.end()) ordered.push_back(path);
  }
  std::vector<AppEntry> entries;
  for (const std::string& path : ordered) {
    const bool isDefault = defaultPath && *defaultPath == path;
    entries.push_back(actionEntry(name(path), path, RowAction{RowAction::OpenWithApplication{path, isDefault}}));
  }
  // Sorting starts behind the default, which stays on top whatever its name.
  auto first = entries.begin();
  if (defaultPath && first != entries.end()) ++first;
  std::stable_sort(first, entries.end(), nameBefore);
  return entries;
}

double ActionList::habitWeight(const AppEntry& entry, const LaunchHistory& history, platform::PlistDate read) {
  auto key = habitKey(entry);
  return key ? history.weight(*key, read) : 0.0;
}

std::vector<AppEntry> ActionList::orderByHabit(std::vector<AppEntry> entries, const LaunchHistory& history,
                                               platform::PlistDate read) {
  std::vector<std::pair<double, AppEntry>> weighed;
  for (AppEntry& entry : entries) {
    // Weighed before the entry is moved away, and only once, so the sort compares fixed numbers.
    double weight = habitWeight(entry, history, read);
    weighed.emplace_back(weight, std::move(entry));
  }
  // The heavier habit comes first, and equal weights fall back to the name.
  std::stable_sort(weighed.begin(), weighed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return nameBefore(a.second, b.second);
  });
  std::vector<AppEntry> out;
  for (auto& [weight, entry] : weighed) out.push_back(std::move(entry));
  return out;
}

std::vector<SearchResult> ActionList::editorRows(const std::vector<AppEntry>& entries, const LaunchHistory& history,
                                                 platform::PlistDate read, const std::string& query) {
  std::vector<SearchResult> rows = labelled(PanelResults::rankList(query, entries));
  // Without a query there is no bonus, and the rows stay in the order `rankList` gave them.
  if (query.empty()) return rows;
  for (SearchResult& row : rows) {
    const double weight = habitWeight(row.entry, history, read);
    // Habit adds at most 8 points, enough to settle close scores without drowning a clearly better
    // match. A weight of 0.8 gives 6.4, rounded to 6, so a score of 40 becomes 46 and passes a 45
    // with no habit.
    const std::int64_t bonus = std::min<std::int64_t>(8, std::lround(8.0 * weight));
    row = SearchResult(row.entry, row.score + bonus, row.matched, row.subtitle, 0.0);
  }
  // The stable sort leaves rows with equal totals in their ranked order.
  std::stable_sort(rows.begin(), rows.end(), [](const SearchResult& a, const SearchResult& b) { return a.score > b.score; });
  return rows;
}

// Zero also stands for an action that no row carries, even when there are no rows, so the caller
// must check the size before using it as an index.
std::size_t ActionList::rowIndex(const RowAction& action, const std::vector<SearchResult>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowAction* shown = actionOf(rows[i].entry);
    if (shown != nullptr && *shown == action) return i;
  }
  return 0;
}

// Finds the subject again in a fresh list. Path, opening and modification all have to agree, since
// rows can share a path. Otherwise the old position is kept within the list: 7 among 3 rows
// becomes 2.
std::size_t ActionList::findRow(const SearchResult& subject, const std::vector<SearchResult>& rows,
                                std::size_t oldPosition) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const AppEntry& entry = rows[i].entry;
    if (entry.path == subject.entry.path && entry.opens == subject.entry.opens &&
        entry.modified == subject.entry.modified) {
      return i;
    }
  }
  // Without this, the size minus one would wrap round to a huge index.
  if (rows.empty()) return 0;
  return std::min(oldPosition, rows.size() - 1);
}

}  // namespace kivo
