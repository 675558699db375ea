/*
 * Exercises the focus timer's model from the order of periods in a run to the texts, stored forms
 * and rows built from it. A run moves on by making its successor with next(), which is empty when
 * the set is over. Presets and sessions pass through property-list dictionaries that tolerate bad
 * members. Rows then combine presets, the current run and past sessions, whose targets say what
 * choosing them would do.
 */
#include "core/models/FocusTimer.h"

#include <gtest/gtest.h>

namespace {

using kivo::FocusPhase;
using kivo::FocusPreset;
using kivo::FocusRun;
using kivo::FocusSession;
using platform::PlistDictionary;
using platform::PlistValue;
namespace FocusTimer = kivo::FocusTimer;

// Starts at the first work period and follows next() until it is empty, noting phase and round
// each time. The limit of 20 stops the loop, and fails the comparison, if a run never ends.
std::vector<std::string> periods(FocusPreset preset) {
  std::vector<std::string> seen;
  std::optional<FocusRun> run = FocusRun(preset, "", FocusPhase::work, 1);
  while (run && seen.size() < 20) {
    seen.push_back(std::string(kivo::FocusPhases::rawValue(run->phase)) + " " + std::to_string(run->round));
    run = run->next();
  }
  return seen;
}

TEST(FocusRun, PeriodsFollowThePreset) {
  FocusPreset full{"Deep", 1500, 300, 900, 4};
  // A break keeps the round of the work before it, and the round rises when work starts again.
  // After the last round the long break takes the place of the short one.
  EXPECT_EQ(periods(full), (std::vector<std::string>{"work 1", "shortBreak 1", "work 2", "shortBreak 2", "work 3",
                                                      "shortBreak 3", "work 4", "longBreak 4"}));
  // Without a long break the set ends on its last work period; no short break trails it.
  EXPECT_EQ(periods({"No long", 1500, 300, std::nullopt, 2}),
            (std::vector<std::string>{"work 1", "shortBreak 1", "work 2"}));
  // A break of zero seconds is skipped, so work follows work directly.
  EXPECT_EQ(periods({"No breaks", 1500, 0, std::nullopt, 3}),
            (std::vector<std::string>{"work 1", "work 2", "work 3"}));
  // Zero and negative round counts run as a single round.
  for (std::int64_t rounds : {0, -3}) {
    EXPECT_EQ(periods({"One", 1500, 300, 900, rounds}), (std::vector<std::string>{"work 1", "longBreak 1"}));
  }
  // With no work time there is nothing to go on to after a break, even in round 1 of 4.
  FocusRun breakWithoutWork({"Odd", 0, 300, std::nullopt, 4}, "", FocusPhase::shortBreak, 1);
  EXPECT_FALSE(breakWithoutWork.next());
  EXPECT_EQ(FocusRun({"x", 1500, std::nullopt, std::nullopt, 1}, "", FocusPhase::shortBreak, 1).remaining, 0);
}

TEST(FocusRun, NoticesAndStatusTexts) {
  EXPECT_EQ(kivo::FocusNotice::make("Deep", FocusPhase::work, FocusPhase::longBreak, true)->body,
            "Work finished · Long break is next");
  // The preset name is trimmed, and an empty next phase turns the second half into "Set complete".
  // A blank name gives no notice at all.
  EXPECT_EQ(kivo::FocusNotice::make(" Deep ", FocusPhase::longBreak, std::nullopt, true),
            (kivo::FocusNotice{"Deep", "Long break finished · Set complete"}));
  EXPECT_FALSE(kivo::FocusNotice::make("Deep", FocusPhase::work, FocusPhase::shortBreak, false));
  EXPECT_FALSE(kivo::FocusNotice::make("  ", FocusPhase::work, FocusPhase::shortBreak, true));

  // Hours show only from 3600 seconds on, and negative time reads as zero. For example, 3661 is
  // one hour, one minute and one second: "1:01:01".
  for (auto [seconds, text] : std::initializer_list<std::pair<std::int64_t, const char*>>{
           {59, "0:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {-5, "0:00"}, {3661, "1:01:01"}}) {
    EXPECT_EQ(FocusTimer::countdown(seconds), text);
  }
  FocusRun run({"Deep", 1500, 300, 900, 4}, "", FocusPhase::shortBreak, 1);
  EXPECT_EQ(FocusTimer::menuBarTitle(run, true), "5:00");
  EXPECT_EQ(FocusTimer::menuBarToolTip(run, true), "Deep · Break");
  EXPECT_FALSE(FocusTimer::menuBarTitle(run, false));
}

TEST(FocusTimer, PresetAndNoteTakesTheLongestMatchingName) {
  std::vector<FocusPreset> deep = {{"Deep work", 1500, 300, 900, 4}};
  auto match = FocusTimer::presetAndNote("  deep WORK  write the report ", deep);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->second, "write the report");
  // A match needs the name, a space and then a note that isn't blank. "Deep workout" fails because
  // the name runs on into a longer word.
  for (const char* none : {"Deep work", "Deep workout", "Deep work   ", ""}) {
    EXPECT_FALSE(FocusTimer::presetAndNote(none, deep)) << none;
  }
  std::vector<FocusPreset> reading = {{"Read", 600, {}, {}, 1}, {"Read more", 900, {}, {}, 1}};
  EXPECT_EQ(FocusTimer::presetAndNote("read more pages", reading)->first.name, "Read more");
  EXPECT_EQ(FocusTimer::presetAndNote("read more pages", reading)->second, "pages");
  // "Read more" is a prefix here but stops inside "moreover", so the shorter name wins and the
  // rest becomes the note.
  EXPECT_EQ(FocusTimer::presetAndNote("read moreover", reading)->first.name, "Read");
  EXPECT_EQ(FocusTimer::presetAndNote("read moreover", reading)->second, "moreover");
}

TEST(FocusTimer, StoredFormsReadLeniently) {
  // Text isn't accepted as a flag, so "yes" leaves the menu bar item at its default, which is on.
  // The number 1 below does count as true.
  auto defaults = platform::makeMemoryDefaults({{"focusTimerMenuBar", "yes"}});
  EXPECT_TRUE(FocusTimer::showsMenuBarItem(*defaults));
  EXPECT_TRUE(FocusTimer::playsSound(*defaults));
  EXPECT_FALSE(FocusTimer::isEnabled(*defaults));
  EXPECT_FALSE(FocusTimer::postsNotification(*defaults));
  defaults->set(FocusTimer::enabledKey, 1);
  EXPECT_TRUE(FocusTimer::isEnabled(*defaults));

  // Writing raises the rounds to 1 but stores the negative break as it is; reading is what turns
  // that break into none.
  FocusPreset odd{"Odd", 1500, -5, std::nullopt, 0};
  EXPECT_EQ(odd.dictionary().at("rounds"), PlistValue(1));
  EXPECT_EQ(odd.dictionary().at("break"), PlistValue(-5));
  auto back = FocusPreset::fromDictionary(PlistValue(odd.dictionary()));
  EXPECT_EQ(back->rounds, 1);
  EXPECT_EQ(back->breakSeconds, std::nullopt);
  FocusTimer::setPresets(*defaults, {odd});
  // The entry without a name is dropped, and the negative work time becomes 0.
  defaults->set(FocusTimer::presetsKey, platform::PlistArray{PlistDictionary{{"name", "Neg"}, {"work", -10}},
                                                            PlistDictionary{{"work", 100}}});
  auto presets = FocusTimer::presets(*defaults);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].workSeconds, 0);

  FocusSession session{"Deep", "report", 1500, true, {700'000'000}};
  // The session holds seconds since 2001, the dictionary seconds since 1970. The two differ by
  // 978307200.
  EXPECT_DOUBLE_EQ(*session.dictionary().at("ended").real(), 700'000'000 + 978307200.0);
  FocusTimer::setHistory(*defaults, {session});
  EXPECT_EQ(FocusTimer::history(*defaults), std::vector<FocusSession>{session});
  // The end time is required and must be a number. A missing note or negative work time falls back
  // to a default instead.
  EXPECT_FALSE(FocusSession::fromDictionary(PlistValue(PlistDictionary{{"preset", "x"}})));
  EXPECT_FALSE(FocusSession::fromDictionary(PlistValue(PlistDictionary{{"preset", "x"}, {"ended", "now"}})));
  auto bare = FocusSession::fromDictionary(PlistValue(PlistDictionary{{"preset", "x"}, {"ended", 0}, {"worked", -3}}));
  EXPECT_EQ(bare->note, "");
  EXPECT_EQ(bare->workedSeconds, 0);
  defaults->set(FocusTimer::historyKey, PlistDictionary{{"preset", "x"}});
  EXPECT_TRUE(FocusTimer::history(*defaults).empty());

  // Sessions are kept newest first, so the recent ones are the first 20 of the 25.
  std::vector<FocusSession> many(25, session);
  many[0].note = "newest";
  EXPECT_EQ(FocusTimer::recentHistory(many).size(), 20u);
  EXPECT_EQ(FocusTimer::recentHistory(many)[0].note, "newest");
  std::vector<FocusSession> none;
  FocusTimer::prependSession(session, none);
  EXPECT_EQ(none.size(), 1u);
  EXPECT_TRUE(FocusTimer::soundPaths("", "/Users/me").empty());
  // The user's own sounds are looked up before the system's, so a file there overrides a system
  // sound of the same name.
  EXPECT_EQ(FocusTimer::soundPaths("Glass", "/Users/me").front(), "/Users/me/Library/Sounds/Glass.aiff");
  EXPECT_EQ(FocusTimer::soundPaths("Glass", "/Users/me").back(), "/System/Library/Sounds/Glass.aiff");
  EXPECT_FALSE(FocusTimer::endSound(false));
}

TEST(FocusTimer, RowsForPresetsRunsAndSessions) {
  FocusPreset deep{"Deep work", 1500, 300, 900, 4};
  FocusPreset twin{"Deep work", 600, std::nullopt, std::nullopt, 1};
  FocusSession noted{"Deep work", "   ", 0, true, {}};
  FocusSession gone{"Old", "report", 3723, false, {}};
  FocusRun renamed({"Renamed", 1500, 300, 900, 4}, "", FocusPhase::work, 1);

  // With the timer off, no preset row is offered. The one row left is a past session, named after
  // its preset because its note is blank, and it leads to the module-off target.
  auto off = FocusTimer::rows({deep}, false, std::nullopt, {noted, gone}, "/Kivo.app");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].name, "Deep work");
  EXPECT_EQ(off[0].opens.as<kivo::Opening::FocusSession>()->target, kivo::FocusSessionTarget::moduleOff());

  // The run's preset is no longer in the list, so no preset row is marked active, yet the stop row
  // still appears and carries the run's own copy.
  auto on = FocusTimer::rows({deep}, true, renamed, {noted}, "/Kivo.app");
  ASSERT_EQ(on.size(), 3u);
  EXPECT_FALSE(on[0].opens.as<kivo::Opening::Focus>()->isActive);
  EXPECT_EQ(on[1].opens.as<kivo::Opening::StopFocus>()->preset.name, "Renamed");

  FocusRun running(deep, "", FocusPhase::work, 1);
  // A run is matched to presets by name, so both twins are active although their lengths differ.
  // The rows are two presets, the stop row, then the session, which starts the first preset of
  // that name.
  auto twins = FocusTimer::rows({deep, twin}, true, running, {noted}, "/k");
  EXPECT_TRUE(twins[0].opens.as<kivo::Opening::Focus>()->isActive);
  EXPECT_TRUE(twins[1].opens.as<kivo::Opening::Focus>()->isActive);
  EXPECT_EQ(twins[3].opens.as<kivo::Opening::FocusSession>()->target, kivo::FocusSessionTarget::start(deep));

  auto history = FocusTimer::historyRows({deep}, true, {noted, gone}, "/k");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].name, "report");
  auto target = history[1].opens.as<kivo::Opening::FocusSession>()->target;
  // 3723 seconds is 1:02:03. The row's name is the note, so the subtitle supplies the preset's
  // name and says that its entry is gone.
  EXPECT_EQ(FocusTimer::rowSubtitle(gone, target), "Focus timer · Entry deleted · Old · 1:02:03");
  EXPECT_EQ(FocusTimer::rowSubtitle(noted, kivo::FocusSessionTarget::start(deep)), "Focus timer · 0:00");
  // A blank note adds nothing to the title, and an active timer takes precedence over any note.
  EXPECT_EQ(FocusTimer::title(false, "  "), "Focus timer");
  EXPECT_EQ(FocusTimer::title(false, " essay "), "Focus timer · essay");
  EXPECT_EQ(FocusTimer::title(true, "essay"), "Focus timer · Active");
}

}  // namespace
