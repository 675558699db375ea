/*
 * Checks how owners of global shortcuts compete for key chords. Stored chords and the set of
 * wanted owners go into a GlobalShortcuts value; claim then tells what an owner gets with the
 * current contents, while canAssign tells whether a new chord would be accepted. Both depend on
 * the order of the owners and on who wants a shortcut, so the tests vary these together.
 */
#include "core/settings/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

constexpr std::uint32_t tab = 48;
constexpr std::uint32_t space = 49;
constexpr Shortcut commandTab{tab, Shortcut::command};
// Differs from commandTab by shift alone, which makes it the twin that the window switcher also
// occupies.
constexpr Shortcut commandShiftTab{tab, Shortcut::command | Shortcut::shift};

using enum ShortcutOwner;

// The order of the enumerators carries meaning: of two owners with the same chord, the earlier one
// wins. Reordering them changes which shortcut gets registered.
TEST(ShortcutOwner, RawValuesAreCaseNamesInPriorityOrder) {
  EXPECT_EQ(rawValue(launcher), "launcher");
  for (ShortcutOwner owner : allShortcutOwners) {
    EXPECT_EQ(shortcutOwnerFromRawValue(rawValue(owner)), owner);
  }
  // Parsing is exact, so a capital letter or a shortened name yields no owner.
  EXPECT_EQ(shortcutOwnerFromRawValue("Launcher"), std::nullopt);
  EXPECT_EQ(shortcutOwnerFromRawValue("menu"), std::nullopt);
  EXPECT_LT(launcher, clipboardHistory);
  EXPECT_LT(instantSend, windowSwitcher);
}

// Menu search and instant send both store option-space and both want it. Menu search comes first
// and registers it; instant send is told who shadows it and has no registered shortcut.
TEST(GlobalShortcuts, ClaimsFollowWantAndPriority) {
  Shortcut optionSpace{space, Shortcut::option};
  GlobalShortcuts all{.shortcuts = {{launcher, {space, Shortcut::control}},
                                    {clipboardHistory, {9, Shortcut::command | Shortcut::shift}},
                                    {menuSearch, optionSpace},
                                    {instantSend, optionSpace}},
                      .wanted = {menuSearch, instantSend}};
  EXPECT_EQ(all.claim(launcher), ShortcutClaim::registering({space, Shortcut::control}))
      << "the launcher needs no want";
  EXPECT_EQ(all.claim(clipboardHistory), ShortcutClaim::none()) << "stored but not wanted";
  EXPECT_EQ(all.claim(menuSearch), ShortcutClaim::registering(optionSpace));
  EXPECT_EQ(all.claim(instantSend), ShortcutClaim::shadowed(menuSearch));
  EXPECT_EQ(all.claim(windowSwitcher), ShortcutClaim::none());
  EXPECT_EQ(all.claim(instantSend).shadowingOwner(), menuSearch);
  EXPECT_EQ(all.claim(instantSend).registeredShortcut(), std::nullopt);

  // Claims follow the current members: once menu search stops wanting its chord, the same object
  // lets instant send register it, although the stored chord is still there.
  all.wanted.erase(menuSearch);
  EXPECT_EQ(all.claim(instantSend), ShortcutClaim::registering(optionSpace));

  // Wanting is not enough without a stored chord, and the launcher, which needs no want, gets
  // nothing either.
  GlobalShortcuts empty{.shortcuts = {}, .wanted = {clipboardHistory, menuSearch, instantSend, windowSwitcher}};
  for (ShortcutOwner owner : allShortcutOwners) {
    EXPECT_EQ(empty.claim(owner), ShortcutClaim::none());
  }
}

// The switcher on command-tab also occupies command-shift-tab, so two chords that are not equal
// can still clash.
TEST(GlobalShortcuts, TheSwitchersShiftTwinClashesInBothDirections) {
  GlobalShortcuts shortcuts{.shortcuts = {{windowSwitcher, commandTab}, {menuSearch, commandShiftTab}},
                            .wanted = {windowSwitcher, menuSearch}};
  // Refused because menu search holds the shift twin of the requested chord, even though the
  // switcher already stores it.
  EXPECT_FALSE(shortcuts.canAssign(commandTab, windowSwitcher));
  GlobalShortcuts switcherOnly{.shortcuts = {{windowSwitcher, commandTab}}, .wanted = {windowSwitcher}};
  // The other direction: menu search asks for the twin of a chord the switcher holds.
  EXPECT_FALSE(switcherOnly.canAssign(commandShiftTab, menuSearch));
  EXPECT_TRUE(switcherOnly.canAssign(commandTab, windowSwitcher)) << "its own chord does not clash";
  EXPECT_EQ(shortcuts.claim(windowSwitcher), ShortcutClaim::shadowed(menuSearch));
  EXPECT_EQ(shortcuts.claim(menuSearch), ShortcutClaim::registering(commandShiftTab));
}

TEST(GlobalShortcuts, CanAssignAppliesShapeRulesThenClashes) {
  // Instant send stores command-space but does not want it, so that chord counts as free below.
  // The launcher's control-space is taken without a want.
  GlobalShortcuts shortcuts{.shortcuts = {{launcher, {space, Shortcut::control}},
                                          {menuSearch, {space, Shortcut::option}},
                                          {instantSend, {space, Shortcut::command}}},
                            .wanted = {menuSearch}};
  struct Case {
    Shortcut shortcut;
    ShortcutOwner owner;
    bool accepted;
  };
  // The shape rows come first: a bare key is refused for menu search but accepted for the
  // launcher, 0x10000 is one past the largest 16-bit value, and shift is refused for the switcher
  // both alone and with command. The later rows test clashes: menu search may keep its own
  // option-space, but clipboard history and even the launcher may not take it.
  const Case cases[] = {
      {{space, 0}, menuSearch, false},
      {{0x10000, Shortcut::option}, menuSearch, false},
      {{space, Shortcut::shift}, menuSearch, true},
      {{space, Shortcut::shift}, windowSwitcher, false},
      {{space, Shortcut::command | Shortcut::shift}, windowSwitcher, false},
      {{tab, Shortcut::option}, windowSwitcher, true},
      {{space, 0}, launcher, true},
      {{space, Shortcut::control}, menuSearch, false},
      {{space, Shortcut::option}, menuSearch, true},
      {{space, Shortcut::option}, clipboardHistory, false},
      {{space, Shortcut::command}, clipboardHistory, true},
      {{space, Shortcut::option}, launcher, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(shortcuts.canAssign(test.shortcut, test.owner), test.accepted)
        << rawValue(test.owner) << " " << test.shortcut.keyCode << "/" << test.shortcut.modifiers;
  }
}

}  // namespace
}  // namespace kivo
