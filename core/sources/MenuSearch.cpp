/*
 * Decides what the menu search palette holds and turns it into results for the panel. palette
 * gives the state to open with, from access, the current app and cached rows; updatedPalette
 * replaces it once rows have been read, and paletteResults turns either into a ranked list or a
 * single message row. The on/off setting, the shortcut store and the launcher entry are built here
 * as well.
 */
#include "core/sources/MenuSearch.h"

#include "core/search/PanelResults.h"

namespace kivo::MenuSearch {

bool Palette::isEmpty() const {
  const auto* rows = std::get_if<Rows>(&value);
  return rows == nullptr || rows->rows.empty();
}

bool Palette::isSettled() const {
  const auto* rows = std::get_if<Rows>(&value);
  return rows != nullptr && !rows->rows.empty() && rows->complete;
}

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }

void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }

// The store keeps a pointer to defaults, which must therefore outlive it.
ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback) {
  ShortcutStore store;
  store.defaults = &defaults;
  store.fallback = fallback;
  store.keyCodeName = std::string(keyCodeKey);
  store.modifiersName = std::string(modifiersKey);
  // A shortcut needs at least one modifier, so a bare key is refused.
  store.accepts = [](const Shortcut& shortcut) { return shortcut.keyCode < 65536 && shortcut.modifiers != 0; };
  return store;
}

std::optional<AppEntry> entry(bool enabled, const std::string& kivoPath) {
  if (!enabled) return std::nullopt;
  return AppEntry(std::string(title), kivoPath, Opening::MenuSearch{}, platform::Dates::distantPast,
                  {std::string(productAlias)});
}

// The checks run in order of precedence: missing access hides even cached rows. The app is handed
// back only when there is access and an app to read.
std::pair<Palette, std::optional<App>> palette(bool trusted, const std::optional<App>& app,
                                               const std::optional<Cached>& cached, const std::string& kivoPath) {
  if (!trusted) return {Palette{Palette::NeedsAccess{}}, std::nullopt};
  // Marked complete although empty, so the panel says there are no menu items instead of that it
  // is reading.
  if (!app) return {Palette{Palette::Rows{{}, kivoPath, true}}, std::nullopt};
  if (cached) return {Palette{Palette::Rows{cached->rows, app->path, cached->complete}}, app};
  return {Palette{Palette::Reading{app->path}}, app};
}

std::pair<Palette, bool> updatedPalette(const std::optional<Palette>& current, std::vector<AppEntry> rows,
                                        bool complete, const App& app) {
  // The new rows are returned in either case; the flag is false only when the current palette is
  // already complete and non-empty.
  bool rebuild = !(current && current->isSettled());
  return {Palette{Palette::Rows{std::move(rows), app.path, complete}}, rebuild};
}

std::vector<SearchResult> paletteResults(std::string_view query, const Palette& palette, const std::string& kivoPath) {
  auto single = [](std::string_view name, std::string path, Opening opens) {
    AppEntry row(std::string(name), std::move(path), std::move(opens));
    row.haystack = Haystack("");
    return std::vector<SearchResult>{SearchResult::fromEntry(std::move(row))};
  };
  // The message rows bypass ranking, so they show whatever the query is.
  if (const auto* reading = std::get_if<Palette::Reading>(&palette.value)) {
    return single(readingText, reading->path, Opening::MenuSearch{});
  }
  if (std::holds_alternative<Palette::NeedsAccess>(palette.value)) {
    return single(needsAccessText, kivoPath, Opening::settings(SettingsDestination::features));
  }
  // Only Rows can be left at this point; a new alternative in the variant needs its own branch
  // above, or std::get throws.
  const auto& rows = std::get<Palette::Rows>(palette.value);
  if (rows.rows.empty()) return single(emptyText, rows.path, Opening::MenuSearch{});
  return PanelResults::rankList(query, rows.rows);
}

}  // namespace kivo::MenuSearch
