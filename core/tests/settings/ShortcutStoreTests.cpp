/*
 * Checks how the launcher's shortcut is read from two stored integers and written back. Loading
 * gives the stored pair as it stands, while asking for the shortcut to use also applies the
 * acceptance rule and falls back to a default. The store sees values set after it was created, so
 * the tests change the defaults between calls and read again through the same store.
 */
#include "core/settings/ShortcutStore.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(ShortcutStore, LauncherFallsBackToControlSpaceUntilBothKeysHoldAnAcceptedShortcut) {
  auto defaults = platform::makeMemoryDefaults();
  ShortcutStore store = ShortcutStore::launcher(*defaults);
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(store.shortcut(), (Shortcut{49, Shortcut::control}));

  defaults->set("shortcutKeyCode", 49);
  EXPECT_EQ(store.load(), std::nullopt) << "the key code alone is no shortcut";

  defaults->set("shortcutModifiers", 0);
  // With both keys present load returns the pair, even though it would not be accepted as a
  // shortcut.
  EXPECT_EQ(store.load(), (Shortcut{49, 0}));
  EXPECT_EQ(store.shortcut(), (Shortcut{49, Shortcut::control})) << "no modifier: refused, not used";
  EXPECT_EQ(defaults->integer("shortcutModifiers"), 0) << "reading never writes";
}

TEST(ShortcutStore, SaveStoresOnlyWhatThePredicateAccepts) {
  auto defaults = platform::makeMemoryDefaults({{"shortcutKeyCode", 12}, {"shortcutModifiers", 256}});
  ShortcutStore store = ShortcutStore::launcher(*defaults);
  // Two ways to be refused: no modifier at all, and a key code of 0x10000, one more than 16 bits
  // can hold. The checks below show that neither key was touched.
  EXPECT_FALSE(store.save({49, 0}));
  EXPECT_FALSE(store.save({0x10000, Shortcut::command}));
  EXPECT_EQ(defaults->integer("shortcutKeyCode"), 12);
  EXPECT_EQ(defaults->integer("shortcutModifiers"), 256);

  EXPECT_TRUE(store.save({49, Shortcut::command}));
  EXPECT_EQ(defaults->integer("shortcutKeyCode"), 49);
  // Command has the value 256, the same as before the save, so the key code above is what shows
  // the write.
  EXPECT_EQ(defaults->integer("shortcutModifiers"), 256);
  EXPECT_EQ(store.shortcut(), (Shortcut{49, Shortcut::command}));
}

TEST(ShortcutStore, ReadsStoredValuesTheWayThePlatformReadsIntegers) {
  // 0x100001100 has one bit above the low 32, and dropping it leaves 0x1100.
  auto defaults = platform::makeMemoryDefaults({{"shortcutKeyCode", "36"},
                                                {"shortcutModifiers", std::int64_t{0x1'0000'1100}}});
  ShortcutStore store = ShortcutStore::launcher(*defaults);
  EXPECT_EQ(store.load(), (Shortcut{36, 0x1100})) << "numeric text converts; only the low 32 bits count";

  defaults->set("shortcutKeyCode", platform::PlistArray{});
  // A value of the wrong kind differs from a missing key, which makes load return nothing.
  EXPECT_EQ(store.load(), (Shortcut{0, 0x1100})) << "an object that is no number reads as 0";

  defaults->set("shortcutKeyCode", 49.7);
  defaults->set("shortcutModifiers", "4096.5");
  // 49.7 becomes 49, and "4096.5" becomes 4096, which is 0x1000.
  EXPECT_EQ(store.load(), (Shortcut{49, 0x1000})) << "reals and decimal text are truncated, as window chords are";
}

TEST(Shortcut, WithShiftAddsTheShiftMask) {
  EXPECT_EQ((Shortcut{48, Shortcut::command}.withShift()), (Shortcut{48, Shortcut::command | Shortcut::shift}));
}

}  // namespace
}  // namespace kivo
