/*
 * Reads and writes the clipboard history's preferences against an in-memory defaults store, so no
 * test touches real settings. Single values are checked first, each with the fallback used when
 * the stored value is missing or has the wrong type. The settings object is then checked as a
 * whole: loaded, compared with what is stored, and saved only when different. Its dictionary form
 * has to be complete to decode, which is stricter than reading the defaults.
 */
#include "core/clipboard/ClipboardHistorySettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/clipboard/ClipboardHistory.h"

namespace {

using namespace kivo;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(ClipboardHistory, StoredValuesReadWithTheirFallbacks) {
  struct Case {
    PlistValue stored;
    ClipLifetime expected;
  };
  // The type counts as well as the number: the integer 7 is a week, while the string "7" and the
  // real 7.0 fall back to a month. So does 14, an integer that matches no lifetime.
  const Case lifetimes[] = {{1, ClipLifetime::day},   {7, ClipLifetime::week},  {90, ClipLifetime::threeMonths},
                            {30, ClipLifetime::month}, {14, ClipLifetime::month}, {"7", ClipLifetime::month},
                            {7.0, ClipLifetime::month}};
  for (const auto& c : lifetimes) {
    auto defaults = platform::makeMemoryDefaults({{"clipboardHistoryImageLifetime", c.stored}});
    EXPECT_EQ(ClipboardHistory::lifetime(*defaults, ClipGroup::images), c.expected);
    // Each group has its own key, so a stored image lifetime leaves text at the fallback.
    EXPECT_EQ(ClipboardHistory::lifetime(*defaults, ClipGroup::text), ClipLifetime::month);
  }

  auto defaults = platform::makeMemoryDefaults();
  EXPECT_FALSE(ClipboardHistory::isEnabled(*defaults));
  EXPECT_EQ(ClipboardHistory::ignoredApps(*defaults), ClipboardHistory::defaultIgnoredApps());
  // The defaults name this desktop's password managers by their desktop ids, which is what a
  // copy's source is on Linux; a list stored earlier stays as it was stored.
  for (const char* id : {"org.keepassxc.KeePassXC.desktop", "org.gnome.seahorse.Application.desktop",
                         "bitwarden.desktop", "1password.desktop", "keepass2.desktop"}) {
    EXPECT_NE(std::ranges::find(ClipboardHistory::defaultIgnoredApps(), id),
              ClipboardHistory::defaultIgnoredApps().end())
        << id;
  }
  for (const auto& id : ClipboardHistory::defaultIgnoredApps()) EXPECT_TRUE(id.ends_with(".desktop")) << id;
  {
    auto stored = platform::makeMemoryDefaults(
        {{"clipboardHistoryIgnoredApps", PlistArray{"com.1password.1password", "com.apple.keychainaccess"}}});
    EXPECT_EQ(ClipboardHistory::ignoredApps(*stored),
              (std::vector<std::string>{"com.1password.1password", "com.apple.keychainaccess"}));
  }
  EXPECT_EQ(ClipboardHistory::alias(*defaults), std::nullopt);
  // The integer 1 must not pass for true, or a stray number in the defaults would start recording
  // copies.
  defaults->set("clipboardHistoryEnabled", 1);
  EXPECT_FALSE(ClipboardHistory::isEnabled(*defaults)) << "only a Boolean switches it on";
  // An empty list is a choice to ignore no app and is kept, unlike a missing list, which gives the
  // defaults.
  defaults->set("clipboardHistoryIgnoredApps", PlistArray{});
  EXPECT_TRUE(ClipboardHistory::ignoredApps(*defaults).empty());
  defaults->set("clipboardHistoryIgnoredApps", "com.example");
  EXPECT_EQ(ClipboardHistory::ignoredApps(*defaults), ClipboardHistory::defaultIgnoredApps());
  // One element that is not a string discards the whole list; keeping just "a" would silently
  // ignore fewer apps than were stored.
  defaults->set("clipboardHistoryIgnoredApps", PlistArray{"a", 3});
  EXPECT_EQ(ClipboardHistory::ignoredApps(*defaults), ClipboardHistory::defaultIgnoredApps());

  ClipboardHistory::setEnabled(*defaults, true);
  ClipboardHistory::setLifetime(*defaults, ClipGroup::files, ClipLifetime::week);
  EXPECT_TRUE(ClipboardHistory::isEnabled(*defaults));
  // A lifetime is stored as its integer number of days, the form the reader accepts.
  EXPECT_EQ(defaults->object("clipboardHistoryFileLifetime"), PlistValue(7));
}

TEST(ClipboardHistory, TheShortcutStoreTakesOnlyChordsWithAModifier) {
  auto defaults = platform::makeMemoryDefaults();
  Shortcut fallback{9, Shortcut::command | Shortcut::shift};
  auto store = ClipboardHistory::shortcutStore(*defaults, fallback);
  EXPECT_EQ(store.shortcut(), fallback);
  // A chord without a modifier is refused. Key codes stop at 65535, so 65536 is refused even with
  // a modifier, and the refused saves leave the fallback in place.
  EXPECT_FALSE(store.save({9, 0}));
  EXPECT_FALSE(store.save({65536, Shortcut::command}));
  EXPECT_TRUE(store.save({65535, Shortcut::option}));
  EXPECT_EQ(defaults->object("clipboardHistoryKeyCode"), PlistValue(65535));
  EXPECT_EQ(store.shortcut(), (Shortcut{65535, Shortcut::option}));
}

TEST(ClipboardHistorySettings, LoadsAndSavesOnlyWhatChanged) {
  auto defaults = platform::makeMemoryDefaults({{"clipboardHistoryTextLifetime", 1}, {"clipboardHistoryAlias", "c"}});
  auto loaded = ClipboardHistorySettings::load(*defaults);
  EXPECT_EQ(loaded.lifetime(ClipGroup::text), ClipLifetime::day);
  EXPECT_EQ(loaded.lifetime(ClipGroup::images), ClipLifetime::month);
  EXPECT_EQ(loaded.alias, "c");

  // Both no settings and settings equal to the stored ones return false and write nothing, so the
  // fallbacks in `loaded` do not become stored values just by being read.
  EXPECT_FALSE(ClipboardHistorySettings::saveIfChanged(std::nullopt, *defaults));
  EXPECT_FALSE(ClipboardHistorySettings::saveIfChanged(loaded, *defaults));
  EXPECT_FALSE(defaults->hasObject("clipboardHistoryIgnoredApps")) << "nothing was written";

  // The order of the ignored apps is part of equality, so swapping two entries is a change. A save
  // then writes all the keys, including lifetimes that were only fallbacks until now.
  auto reordered = loaded;
  std::swap(reordered.ignoredApps[0], reordered.ignoredApps[1]);
  EXPECT_TRUE(ClipboardHistorySettings::saveIfChanged(reordered, *defaults));
  EXPECT_EQ(ClipboardHistorySettings::load(*defaults), reordered);
  for (auto key : {"clipboardHistoryTextLifetime", "clipboardHistoryImageLifetime", "clipboardHistoryFileLifetime"}) {
    EXPECT_TRUE(defaults->hasObject(key)) << key << ": every key is written";
  }
  // One lifetime is given and three come out: the constructor fills in the groups left out, so a
  // lookup by group finds an entry.
  EXPECT_EQ(ClipboardHistorySettings({{ClipGroup::images, ClipLifetime::day}}, {}, "").lifetimes.size(), 3u);
}

TEST(ClipboardHistorySettings, TheBridgeFormDecodesOnlyWhole) {
  ClipboardHistorySettings defaults;
  auto form = defaults.dictionary();
  // Groups are written as string keys, "0" for text, "1" for images and "2" for files, and 30 is
  // the month that each starts with.
  EXPECT_EQ(*form.find("lifetimes"), PlistValue(PlistDictionary{{"0", 30}, {"1", 30}, {"2", 30}}));
  EXPECT_EQ(form.find("alias")->string()->size(), 0u);
  EXPECT_EQ(ClipboardHistorySettings::fromDictionary(form), defaults);

  // Changes one key of a valid form, or removes it when no value is given, so each refusal below
  // has a single cause.
  auto with = [&](std::string key, std::optional<PlistValue> value) {
    PlistDictionary changed = *form.dictionary();
    if (value) changed[key] = *value; else changed.erase(key);
    return ClipboardHistorySettings::fromDictionary(changed);
  };
  // A missing group refuses the form, whereas the constructor would have filled it in.
  EXPECT_FALSE(with("lifetimes", PlistDictionary{{"0", 1}, {"1", 7}}));
  // The unknown group "9" is dropped without harm. The 14 is an integer but no known lifetime, so
  // files get a month; the string "14" further down has the wrong type and refuses the whole form.
  auto extra = with("lifetimes", PlistDictionary{{"0", 1}, {"1", 7}, {"2", 14}, {"9", 1}});
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->lifetimes, (std::map<ClipGroup, ClipLifetime>{{ClipGroup::text, ClipLifetime::day},
                                                                 {ClipGroup::images, ClipLifetime::week},
                                                                 {ClipGroup::files, ClipLifetime::month}}));
  EXPECT_FALSE(with("lifetimes", PlistDictionary{{"0", 1}, {"1", 7}, {"2", "14"}}));
  EXPECT_FALSE(with("alias", std::nullopt));
  EXPECT_FALSE(with("ignoredApps", PlistArray{1}));
  EXPECT_TRUE(with("unknown", 1));
  EXPECT_FALSE(ClipboardHistorySettings::fromDictionary(PlistValue(PlistArray{})));
}

}  // namespace
