/*
 * Checks the way from a menu reading to what the user searches. Menu items become rows named by
 * their path, with English aliases from a dictionary; shortcuts become text; rows are cached per
 * app and process; and the palette turns access, target app and cached rows into results. The
 * helpers build menu trees and row lists by hand, so no app has to be read. The rows and palette
 * tests share the constant app as their target.
 */
#include "core/sources/MenuRows.h"

#include <gtest/gtest.h>

#include "core/sources/MenuCache.h"
#include "core/sources/MenuSearch.h"

namespace {

using kivo::MenuCache;
using kivo::MenuShortcut;
using kivo::MenuSearch::Item;
namespace MenuSearch = kivo::MenuSearch;

// No submenu value marks a command; menu below sets one, and that difference decides whether an
// item is a row or a level of the path.
Item command(std::string title, int index, MenuShortcut shortcut = {}) {
  return {std::move(title), index, std::move(shortcut), std::nullopt};
}
Item menu(std::string title, int index, std::vector<Item> items) {
  return {std::move(title), index, {}, std::move(items)};
}

std::vector<Item> numbered(int count) {
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) items.push_back(command("C" + std::to_string(i), i));
  return items;
}

const MenuSearch::App app{42, "org.example.Skriv", "/apps/Skriv.app"};

// Holds one of each special case: the system's menu first, the app's own menu second with a
// services submenu inside, a command without a title, a command placed directly in the bar, and
// menus of 76 and 75 entries around the size limit.
std::vector<Item> danishBar() {
  return {menu("System", 0, {command("Om", 0)}),
          menu("Skriv", 1, {command("Om Skriv", 0), menu("Tjenester", 1, {command("Lav note", 0)}),
                            command("Afslut", 2, {"q", 0, 0})}),
          menu("Arkiv", 2, {command("Gem", 0, {"s", 1, 0}), command("", 1), menu("Eksportér", 2, {command("PDF", 0)}),
                            command("Luk", 3)}),
          menu("Rediger", 3, {command("Luk", 0)}),
          command("Hjælp", 4),
          menu("Stor", 5, numbered(76)),
          menu("Grænse", 6, numbered(75))};
}

// The keys join the two languages: "Gem" is found under "save" in Danish, and "save" gives "Save"
// in English. Eksportér and Rediger are left out on purpose for the half-translated paths below.
kivo::MenuDictionary dictionary() {
  kivo::MenuTable table{kivo::MenuTable::Source::app, "Menus",
                        {{"da", {{"about", "Om Skriv"}, {"file", "Arkiv"}, {"save", "Gem"}, {"close", "Luk"},
                                 {"app", "Skriv"}, {"quit", "Afslut"}, {"pdf", "PDF"}}},
                         {"en", {{"about", "About Skriv"}, {"file", "File"}, {"save", "Save"}, {"close", "Close"},
                                 {"app", "Write"}, {"quit", "Quit"}, {"pdf", "PDF"}}}}};
  return kivo::MenuDictionary::build({table}, "da");
}

TEST(MenuRows, OneRowPerCommandNamedByItsPath) {
  auto words = dictionary();
  auto rows = MenuSearch::rows(danishBar(), app, {"Tjenester"}, &words);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  // Six named rows plus the 75 of Grænse. The system's menu, the Tjenester submenu, the untitled
  // command, Hjælp in the bar and the menu of 76 add none.
  ASSERT_EQ(rows.size(), 6u + 75u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"Skriv → Om Skriv", "Skriv → Afslut", "Arkiv → Gem", "Arkiv → Eksportér → PDF",
                                      "Arkiv → Luk", "Rediger → Luk"}));
  // The app menu keeps its own title in the English path, even where a translation exists.
  ASSERT_EQ(rows[0].aliases.size(), 1u);
  EXPECT_EQ(rows[0].aliases[0], kivo::Haystack("Skriv → About Skriv"));
  EXPECT_EQ(rows[2].aliases[0], kivo::Haystack("File → Save"));
  // A part without a translation keeps its own title; one translated part is enough for the alias
  // to exist.
  EXPECT_EQ(rows[3].aliases[0], kivo::Haystack("File → Eksportér → PDF"));
  ASSERT_EQ(rows[5].aliases.size(), 1u);
  EXPECT_EQ(rows[5].aliases[0], kivo::Haystack("Rediger → Close"));

  const auto* save = rows[2].opens.as<kivo::Opening::MenuItem>();
  ASSERT_NE(save, nullptr);
  // The command records title and index for each step, which a later press needs to find the item
  // again. Modifier value 1 adds Shift to the implied Super.
  EXPECT_EQ(save->command, (kivo::MenuCommand{42, "org.example.Skriv", {{"Arkiv", 2}, {"Gem", 0}}, "Shift+Super+S"}));
  EXPECT_EQ(rows[2].path, "/apps/Skriv.app");
  EXPECT_EQ(rows[2].modified, platform::Dates::distantPast);

  // Without a dictionary no row has an alias; untranslated paths have none either.
  for (const auto& row : MenuSearch::rows(danishBar(), app, {"Tjenester"}, nullptr)) EXPECT_TRUE(row.aliases.empty());
  // The last row is "Grænse → C74", where neither part is in the dictionary.
  EXPECT_TRUE(rows.back().aliases.empty());
}

TEST(MenuRows, ShortcutTexts) {
  // The modifier bits add up: 1 is Shift, 2 Alt, 4 Ctrl and 16 Fn, while 8 takes away the Super
  // that is otherwise implied. So 5 gives Ctrl+Shift+Super and 4 | 8 gives Ctrl alone. A printable
  // character or a space wins over the glyph number; the glyph names the key when the character is
  // missing, empty or a private-use one. With neither usable, as for the tab, there is no text.
  struct Case {
    MenuShortcut shortcut;
    std::optional<std::string> text;
  } cases[] = {
      {{"s", 0, 0}, "Super+S"},           {{"s", 8, 0}, "S"},          {{"s", 5, 0}, "Ctrl+Shift+Super+S"},
      {{"s", 16 | 2, 0}, "Fn+Alt+Super+S"},   {{"\uF704", 0, 111}, "Super+F1"}, {{"\uF704", 0, 0}, std::nullopt},
      {{" ", 0, 111}, "Super+Space"},     {{std::nullopt, 0, 23}, "Super+Delete"}, {{"\t", 8, 0}, std::nullopt},
      {{"å", 0, 0}, "Super+Å"},           {{"", 0, 101}, "Super+→"},
      // A key that types nothing, by the name the platform gives it, reads as that name.
      {{"Delete", 8, 0}, "Delete"},        {{"Page Up", 4 | 8, 0}, "Ctrl+Page Up"},
      {{"+", 4 | 8, 0}, "Ctrl++"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shortcut.text(), c.text) << c.shortcut.character.value_or("(none)");
  EXPECT_EQ(MenuShortcut::glyphNames().size(), 46u);
}

TEST(MenuCache, KeepsTheRecentAppsOfTheirProcesses) {
  // A limit of zero is raised to one, so the cache can hold at least one app.
  EXPECT_EQ(MenuCache(0).limit, 1);
  MenuCache cache(MenuCache::standardLimit);
  std::vector<kivo::AppEntry> rows{kivo::AppEntry("Arkiv → Gem", "/apps/A.app")};
  cache.insert(rows, true, "a", 1);
  cache.insert({}, true, "b", 2);
  cache.insert({}, true, "c", 3);
  EXPECT_TRUE(cache.lookup("a", 1));  // a use: b is now the oldest
  cache.insert({}, true, "d", 4);
  // The fourth app pushes out the least recently used one, so the standard limit is three.
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_FALSE(cache.lookup("b", 2));

  // Another process of the same app: nothing, and the stale entry stays until replaced.
  EXPECT_FALSE(cache.lookup("a", 9));
  // The failed lookup did not count as a use, or "a" would be last here.
  EXPECT_EQ(cache.entries.back().first, "d");

  // A cut-short read keeps the complete list of the same process, not of another one.
  auto kept = cache.insert({}, false, "a", 1);
  // The empty, incomplete read is dropped and the caller gets the earlier rows back, still marked
  // complete.
  EXPECT_EQ(kept.rows, rows);
  EXPECT_TRUE(kept.complete);
  // Keeping the old rows still counts as a use and moves the app to the recent end.
  EXPECT_EQ(cache.entries.back().first, "a");
  // The stored rows belong to process 1, so for process 5 even an incomplete read replaces them.
  auto replaced = cache.insert({}, false, "a", 5);
  EXPECT_FALSE(replaced.complete);
  EXPECT_EQ(cache.insert(rows, true, "a", 5).rows, rows);

  // Removing an unknown app changes nothing.
  cache.remove("zzz");
  EXPECT_EQ(cache.count(), 3u);
  cache.remove("a");
  EXPECT_EQ(cache.count(), 2u);
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
}

}  // namespace

namespace {

using kivo::MenuSearch::Palette;

std::vector<kivo::AppEntry> manyRows(int count) {
  std::vector<kivo::AppEntry> rows;
  for (int i = 0; i < count; ++i) rows.emplace_back("Menu → Command " + std::to_string(i), "/apps/Skriv.app");
  return rows;
}

TEST(MenuSearchPalette, SettingsAndTheLauncherRow) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_FALSE(MenuSearch::isEnabled(*defaults));
  EXPECT_FALSE(MenuSearch::entry(false, "/k/Kivo.app"));
  // A text value does not switch the feature on, even one that reads like consent.
  defaults->set("menuSearchEnabled", "yes");
  EXPECT_FALSE(MenuSearch::isEnabled(*defaults));
  MenuSearch::setEnabled(true, *defaults);
  EXPECT_TRUE(MenuSearch::isEnabled(*defaults));
  auto row = MenuSearch::entry(true, "/k/Kivo.app");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Menu Search");
  EXPECT_TRUE(row->opens.is<kivo::Opening::MenuSearch>());
  EXPECT_EQ(row->aliases, std::vector<kivo::Haystack>{kivo::Haystack("Kivo")});

  const kivo::Shortcut fallback{49, kivo::Shortcut::control | kivo::Shortcut::shift};
  auto store = MenuSearch::shortcutStore(*defaults, fallback);
  // Until a shortcut is saved the store answers with the fallback.
  EXPECT_EQ(store.shortcut(), fallback);
  // A key without a modifier is refused; the same key with one is accepted and replaces the
  // fallback.
  EXPECT_FALSE(store.save({12, 0}));
  EXPECT_TRUE(store.save({12, kivo::Shortcut::command}));
  EXPECT_EQ(store.shortcut(), (kivo::Shortcut{12, kivo::Shortcut::command}));
}

TEST(MenuSearchPalette, StatesAndTheirRows) {
  const std::string kivo = "/k/Kivo.app";
  // Missing access outranks everything else: although an app and cached rows are passed in, the
  // palette asks for access and names no target.
  auto [denied, noTarget] = MenuSearch::palette(false, app, MenuSearch::Cached{manyRows(3), true}, kivo);
  EXPECT_EQ(denied, Palette{Palette::NeedsAccess{}});
  EXPECT_FALSE(noTarget);
  // The query does not filter this row; "x" matches nothing in its name and it is shown all the
  // same.
  auto access = MenuSearch::paletteResults("x", denied, kivo);
  ASSERT_EQ(access.size(), 1u);
  EXPECT_EQ(access[0].entry.name, "Menu Search needs Accessibility access");
  EXPECT_EQ(access[0].entry.opens, kivo::Opening::settings(kivo::SettingsDestination::features));

  // With access but no target app there is nothing to read, so the palette says so instead of
  // showing that it is reading.
  auto [self, none] = MenuSearch::palette(true, std::nullopt, std::nullopt, kivo);
  auto empty = MenuSearch::paletteResults("", self, kivo);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].entry.name, "No menu items");
  EXPECT_EQ(empty[0].entry.path, kivo);

  auto [reading, target] = MenuSearch::palette(true, app, std::nullopt, kivo);
  // The target is handed back even with nothing cached, so the caller knows which app to read.
  EXPECT_EQ(target, app);
  EXPECT_EQ(MenuSearch::paletteResults("", reading, kivo)[0].entry.name, "Reading menus…");

  auto [cached, _] = MenuSearch::palette(true, app, MenuSearch::Cached{manyRows(80), false}, kivo);
  // 80 rows are cut to 50. With an empty query they keep menu order, which is why Command 0 comes
  // first.
  EXPECT_EQ(MenuSearch::paletteResults("", cached, kivo).size(), 50u);
  EXPECT_EQ(MenuSearch::paletteResults("", cached, kivo)[0].entry.name, "Menu → Command 0");
  EXPECT_LE(MenuSearch::paletteResults("command", cached, kivo).size(), 50u);
  // A query that matches no row gives an empty list, not a message row.
  EXPECT_TRUE(MenuSearch::paletteResults("zzzz", cached, kivo).empty());

  // Only a settled palette waits for the next keystroke to show a fresh read.
  struct Case {
    std::optional<Palette> current;
    bool rebuild;
  } cases[] = {{std::nullopt, true}, {reading, true}, {cached, true}, {self, true},
               {Palette{Palette::Rows{manyRows(2), app.path, true}}, false}};
  // The cached palette and the last case both hold rows and differ in the complete flag:
  // incomplete rows are rebuilt at once, complete ones are left alone.
  for (const auto& c : cases) EXPECT_EQ(MenuSearch::updatedPalette(c.current, manyRows(1), true, app).second, c.rebuild);
  // The flag of the new read is carried into the palette, so an incomplete read stays replaceable.
  EXPECT_EQ(MenuSearch::updatedPalette(std::nullopt, manyRows(1), false, app).first,
            (Palette{Palette::Rows{manyRows(1), app.path, false}}));
}

}  // namespace
