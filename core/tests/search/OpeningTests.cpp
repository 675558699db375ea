/*
 * Checks what a result row does according to its Opening: how it fares on a tie, whether it can be
 * ranked, whether the panel stays open, what label it gets, and how it compares and hashes. The
 * first two tests are mainly tables walked by one loop, so another kind of opening is covered by
 * adding a row. Some answers depend on the value held and not on the kind alone.
 */
#include "core/search/Opening.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace kivo;

FocusPreset deepWork() { return FocusPreset{"Deep work", 1500, 300, 900, 4}; }

TEST(Opening, FlagsByCase) {
  struct Case {
    const char* name;
    Opening opening;
    bool yields, leads, rankable, keepsOpen;
  };
  // The two settings rows differ: general can be ranked and does not yield, while emoji is the
  // reverse. Actions differ too: quit lets the panel close, while open with, rename, rank and
  // primary keep it open. The tour is the one row here that both yields and leads.
  const Case cases[] = {
      {"path", Opening::path("/Applications/Safari.app"), false, false, true, false},
      {"settings general", Opening::settings(SettingsDestination::general), false, false, true, false},
      {"settings emoji", Opening::settings(SettingsDestination::emoji), true, false, false, false},
      {"web", Opening::web("https://example.org"), false, false, false, false},
      {"caffeine", Opening::Caffeine{{"Hour", {CaffeineTarget::display}, 3600}, true}, false, false, false, false},
      {"focus", Opening::Focus{deepWork(), "", false}, false, false, false, false},
      {"focus session", Opening::FocusSession{{}, FocusSessionTarget::moduleOff()}, true, false, false, false},
      {"focus history", Opening::FocusHistory{}, true, false, false, false},
      {"intro", Opening::Intro{}, true, false, false, false},
      {"tour", Opening::IntroTour{}, true, true, false, true},
      {"snippet", Opening::Snippet{{"Sig", "sig", "Regards"}}, false, false, false, false},
      {"clip", Opening::Clip{7, "Text"}, false, false, false, false},
      {"clipboard history", Opening::ClipboardHistory{}, true, false, false, true},
      {"menu search", Opening::MenuSearch{}, true, false, false, true},
      {"system settings", Opening::SystemSettings{"x-apple.systempreferences:a"}, true, false, true, false},
      {"calculation", Opening::Calculation{"4", "2+2"}, false, false, false, false},
      {"bookmark", Opening::Bookmark{"https://a", "Safari", "a"}, true, false, true, false},
      {"emoji", Opening::Emoji{"\U0001F600"}, false, false, true, false},
      {"night light", Opening::NightLight{NightLightRow::pause()}, false, false, false, false},
      {"shortcut", Opening::AppleShortcut{"id"}, true, false, true, false},
      {"action quit", Opening::action({RowAction::Quit{}}), false, false, false, false},
      {"action open with", Opening::action({RowAction::OpenWith{}}), false, false, false, true},
      {"action rename", Opening::action({RowAction::Rename{}}), false, false, false, true},
      {"action rank", Opening::action({RowAction::Rank{}}), false, false, false, true},
      {"action primary", Opening::action({RowAction::Primary{}}), false, false, false, true},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(item.opening.yieldsOnATie(), item.yields) << item.name;
    EXPECT_EQ(item.opening.leadsOnATie(), item.leads) << item.name;
    EXPECT_EQ(item.opening.isRankable(), item.rankable) << item.name;
    EXPECT_EQ(item.opening.keepsPanelOpen(), item.keepsOpen) << item.name;
  }
  // A notice is itself an action, so isNotice has to look at the action held and not just at the
  // kind of opening.
  EXPECT_TRUE(Opening::action(RowAction::notice()).isNotice());
  EXPECT_FALSE(Opening::action({RowAction::Quit{}}).isNotice());
  EXPECT_FALSE(Opening::path("/").isNotice());
}

TEST(Opening, SubtitleLabels) {
  struct Case {
    Opening opening;
    std::optional<std::string> label;
  };
  // 3723 seconds are 1 hour, 2 minutes and 3 seconds, shown as 1:02:03; 1500 seconds, under an
  // hour, appear as 25:00.
  FocusSession withNote{"Deep work", "Essay", 3723, false, {}};
  // No label and an empty label are different answers: a path gives none, a notice gives an empty
  // string. Focus text is trimmed, so blanks and a tab add nothing, and the active flag puts
  // Active in place of the text. A session that can start shows its length alone; one whose preset
  // is gone adds that fact and the name, but not Essay.
  const Case cases[] = {
      {Opening::path("/x"), std::nullopt},
      {Opening::Caffeine{{"Hour", {}, 3600}, true}, "Stay awake \u00B7 Active"},
      {Opening::Caffeine{{"Hour", {}, 3600}, false}, "Stay awake"},
      {Opening::StopCaffeine{{"Hour", {}, std::nullopt}}, "Hour"},
      {Opening::Focus{deepWork(), "  \t ", false}, "Focus timer"},
      {Opening::Focus{deepWork(), "deep work ", false}, "Focus timer \u00B7 deep work"},
      {Opening::Focus{deepWork(), "deep work", true}, "Focus timer \u00B7 Active"},
      {Opening::FocusSession{{"Deep work", "", 1500, true, {}}, FocusSessionTarget::start(deepWork())},
       "Focus timer \u00B7 25:00"},
      {Opening::FocusSession{withNote, FocusSessionTarget::presetGone()},
       "Focus timer \u00B7 Entry deleted \u00B7 Deep work \u00B7 1:02:03"},
      {Opening::StopFocus{deepWork(), FocusPhase::longBreak}, "Deep work \u00B7 Long break"},
      {Opening::Snippet{{"Sig", "", "Regards"}}, "Snippets"},
      {Opening::Snippet{{"Sig", ";sig", "Regards"}}, "Snippets \u00B7 ;sig"},
      {Opening::Clip{1, "Copied text"}, "Copied text"},
      {Opening::MenuItem{{1, "com.x", {{"File", 2}}, std::nullopt}}, std::nullopt},
      {Opening::MenuItem{{1, "com.x", {{"File", 2}}, "\u2318N"}}, "\u2318N"},
      {Opening::action({RowAction::RenameTo{"b.txt"}}), "Rename to \u201Cb.txt\u201D"},
      {Opening::action(RowAction::notice()), ""},
      {Opening::Calculation{"4", "2+2"}, "2+2 \u00B7 Copy"},
      {Opening::Bookmark{"https://a", "Safari", "Reading list"}, "Reading list"},
      {Opening::NightLight{NightLightRow::pause()}, "Night Light"},
      {Opening::AppleShortcut{"id"}, "Shortcut"},
      {Opening::IntroTour{}, std::nullopt},
  };
  for (const auto& item : cases) {
    // The case number narrows down the failing row, though several rows share a kind.
    EXPECT_EQ(item.opening.subtitleLabel(), item.label) << item.opening.caseNumber();
  }
  auto resume = Opening::NightLight{NightLightRow::resume({0})}.row;
  auto label = Opening(Opening::NightLight{resume}).subtitleLabel();
  ASSERT_TRUE(label);
  // The end of the label is a formatted time that may vary with zone and locale, so the test fixes
  // the prefix and then just asks that something follows it.
  EXPECT_TRUE(label->starts_with("Night Light \u00B7 Off until ")) << *label;
  EXPECT_GT(label->size(), std::string("Night Light \u00B7 Off until ").size());
}

TEST(Opening, EqualityAndHashingAreStructural) {
  EXPECT_EQ(Opening::path("/a"), Opening::path("/a"));
  EXPECT_NE(Opening::path("/a"), Opening::path("/b"));
  EXPECT_NE(Opening::path("https://a"), Opening::web("https://a"));  // the case counts
  Opening::Bookmark a{"https://a", "Safari", "one"};
  Opening::Bookmark b{"https://a", "Safari", "two"};
  // A difference in the last string alone is enough to make two bookmarks unequal.
  EXPECT_NE(Opening(a), Opening(b));
  // Equal values must hash alike, or the set below could keep duplicates.
  EXPECT_EQ(Opening(a).hash(), Opening(Opening::Bookmark{a}).hash());
  // Six go in and the repeated path merges, leaving five; both bookmarks stay because they are
  // unequal.
  std::unordered_set<Opening> set{Opening::path("/a"), Opening::path("/a"), Opening(a), Opening(b),
                                  Opening::settings(SettingsDestination::general), Opening::Intro{}};
  EXPECT_EQ(set.size(), 5u);
}

}  // namespace
