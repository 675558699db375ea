/*
 * Drives a real SettingsWindow on a simulated platform and checks two sides of it: what its
 * controls show, and which messages it sends to Kivo. Each test builds a WindowFixture, scripts
 * Kivo's replies with answer(), then acts through window calls, key events or accessibility
 * presses and reads the channel's log. The scripted replies must be in place before the call that
 * sends, since the window shows the reply it gets at that moment. The platform and the hot key
 * pause are process-wide, so the fixture resets them at both ends. Layout tests move the simulated
 * time on before they measure.
 */
#include "KivoSettings/app/SettingsWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "KivoSettings/controls/FeatureRows.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SimulatedWindowServer.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Screen.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using platform::Event;
namespace ModifierFlag = platform::ModifierFlag;
namespace KeyCode = platform::KeyCode;

// The window as the program makes it, over a recording channel; `answers` plays Kivo.
struct WindowFixture {
  // Declared first, so it is destroyed last: the appearance handed to the window, the clock and
  // the loop outlive the window and the channel.
  qor::testing::SettingsEnvironment env;
  // Shared with the window, so a test can go on reading the log and changing the answers after
  // setClient has handed it over.
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;
  int closes = 0;

  // The platform has to run before the window is made, and a hot key pause left by an earlier test
  // must not leak into this one. With `withClient` false the window never gets a channel, which is
  // how a test plays a Kivo that is not there.
  explicit WindowFixture(bool withClient = true) {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    // The predicate tells the window which modules the build has. The tests skip rows by the same
    // Edition::includes, so both sides agree on which rows to expect.
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    if (withClient) window->setClient(channel);
    // Captures `this`, so the fixture must stay where it was built. The callback only counts: the
    // window object lives on after a close, and a test can send it further keys.
    window->onClose = [this] { ++closes; };
  }
  // The body runs before the members are destroyed. Without the explicit reset the window would
  // still be alive when the platform stops under it.
  ~WindowFixture() {
    window.reset();
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  // Replaces the script for the messages that follow. Returning nullopt plays a Kivo that does not
  // answer, while an empty SettingsReply is an answer whose values are absent; the window treats
  // the two differently. Scripts that capture by reference let a test change the reply later by
  // assigning to the captured variable.
  void answer(std::function<std::optional<SettingsReply>(Message, const SettingsRequest&)> answers) {
    channel->answer = std::move(answers);
  }
  // Hands the event straight to the window, so shortcuts can be tested without first making it the
  // key window.
  void key(std::uint16_t code, std::string characters, std::uint64_t flags = 0) {
    window->sendEvent(Event::keyDown(code, std::move(characters), flags));
  }
};

TEST(SettingsWindowTests, TabsTitlesAndToolTips) {
  WindowFixture f;
  EXPECT_EQ(f.window->tabTitles(),
            (std::vector<std::string>{"General", "Appearance", "Features", "Statistics", "Feedback"}));
  const auto& items = f.window->settingsPages().tabBar().items();
  // An ASSERT, because the next check reads items[2] and must not run on a shorter list.
  ASSERT_EQ(items.size(), 5u);
  // The index counts from zero and the shortcut from one: item 2 is the third tab, hence Ctrl+3.
  EXPECT_EQ(items[2].toolTip, "Features Ctrl+3");
  EXPECT_EQ(f.window->rowWidth(), 556);
}

TEST(SettingsWindowTests, WithoutKivoEveryControlShowsTheUnansweredState) {
  WindowFixture f(false);
  f.window->loadState();
  // The login switch is the exception without an answer: it shows off but stays enabled, while the
  // switches and the pop-up checked below are disabled.
  EXPECT_FALSE(f.window->loginSwitch().isOn());
  EXPECT_TRUE(f.window->loginSwitch().isEnabled());
  EXPECT_TRUE(f.window->loginBadge().isHidden());
  for (SquareSwitch* toggle : {&f.window->controlKeysSwitch(), &f.window->menuBarIconSwitch()}) {
    EXPECT_FALSE(toggle->isEnabled());
  }
  EXPECT_EQ(f.window->idleOrderPopUp().titleOfSelectedItem(), "Most used");
  EXPECT_FALSE(f.window->idleOrderPopUp().isEnabled());
  EXPECT_EQ(f.window->recorder().label().stringValue(), "None");
  EXPECT_TRUE(f.window->warning().isHidden());
  EXPECT_EQ(f.window->accessStatus().text(), SettingsWindow::notRespondingText);
  EXPECT_TRUE(f.window->accessButton().isHidden());
  for (const auto& row : featureRows()) {
    // The switch is dereferenced unchecked on the next line, so modules outside the build have to
    // be skipped first. The button is tested for null instead, as a row may have none.
    if (!Edition::includes(row.module)) continue;
    EXPECT_FALSE(f.window->featureSwitch(row.module)->isEnabled()) << row.title;
    if (auto* button = f.window->featureButton(row.module)) {
      EXPECT_TRUE(button->isHidden()) << row.title;
    }
  }
}

TEST(SettingsWindowTests, TheFirstFillShowsKivosAnswersAndAsksOnlyForModulesOfTheBuild) {
  WindowFixture f;
  // Messages not named here get an empty reply rather than nullopt, so their features count as
  // answered with absent values. The checks on menu search and the clipboard history below rest on
  // that difference.
  f.answer([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    switch (message) {
      case Message::state:
        // Key code 49 with control and option is the chord the recorder must spell
        // "Ctrl+Alt+Space".
        reply.shortcut = Shortcut{49, Shortcut::control | Shortcut::option};
        reply.isTaken = true;
        reply.featuresSegment = FeaturesSegment::utility;
        reply.menuBarIcon = true;
        reply.automaticUpdates = false;
        reply.idleListOrder = IdleListOrder::latestUsed;
        break;
      // isEnabled stays unset, yet the login switch is expected to show on: an entry waiting for
      // approval counts as switched on, and the warning beside it tells the rest.
      case Message::loginStatus: reply.requiresApproval = true; break;
      case Message::windowManagementStatus:
        reply.isEnabled = true;
        reply.hasAccessibility = true;
        break;
      case Message::clipboardHistoryStatus: reply.clipboardHistoryEnabled = false; break;
      case Message::folderBrowsingStatus: reply.isEnabled = false; break;
      default: break;
    }
    return reply;
  });
  f.window->loadState();
  auto& w = *f.window;
  EXPECT_EQ(w.recorder().label().stringValue(), "Ctrl+Alt+Space");
  EXPECT_FALSE(w.warning().isHidden());
  EXPECT_EQ(w.warning().text(), SettingsWindow::takenWarningText);
  EXPECT_EQ(w.featuresSegment(), FeaturesSegment::utility);
  EXPECT_FALSE(f.channel->sentAny(Message::setFeaturesSegment)) << "the first fill sends nothing back";
  EXPECT_TRUE(w.loginSwitch().isOn());
  EXPECT_FALSE(w.loginWarning().isHidden());
  EXPECT_EQ(w.loginWarning().text(), SettingsWindow::loginWarningText);
  EXPECT_FALSE(w.controlKeysSwitch().isOn()) << "an absent value shows off";
  EXPECT_TRUE(w.controlKeysSwitch().isEnabled());
  EXPECT_TRUE(w.menuBarIconSwitch().isOn());
  EXPECT_EQ(w.idleOrderPopUp().titleOfSelectedItem(), "Recently used");
  EXPECT_TRUE(w.idleOrderPopUp().isEnabled());
  // Window management on with access: its button shows; the badge says granted.
  EXPECT_TRUE(w.featureSwitch(KivoModule::windowManagement)->isOn());
  EXPECT_FALSE(w.featureButton(KivoModule::windowManagement)->isHidden());
  EXPECT_TRUE(w.accessButton().isHidden());
  // Menu search reads other apps through the accessibility bus: without it, it may not be turned
  // on. The clipboard history pastes with posted keys, which need nothing.
  EXPECT_FALSE(w.featureSwitch(KivoModule::menuSearch)->isEnabled());
  EXPECT_TRUE(w.featureSwitch(KivoModule::clipboardHistory)->isEnabled());
  // Folder browsing's button shows whenever Kivo answers.
  EXPECT_FALSE(w.featureButton(KivoModule::folderBrowsing)->isHidden());
  EXPECT_FALSE(f.channel->sentAny(Message::focusTimerStatus));
  EXPECT_FALSE(f.channel->sentAny(Message::instantSendStatus));
  EXPECT_TRUE(f.channel->sentAny(Message::usageStatistics));
  // The pending destination is asked for last, after the state and the statuses, so a tab Kivo
  // wants opened is chosen in a window that is already filled.
  EXPECT_EQ(f.channel->messages().back(), Message::pendingSettingsDestination);
}

// A login entry that starts Kivo from a build folder goes with `make clean`: the login row says
// so under the switch; an entry that starts an installed Kivo needs no word.
TEST(SettingsWindowTests, TheLoginRowSaysWhenTheEntryStartsABuildFoldersKivo) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of each other's folder; the
  // removal clears what an earlier run with the same id may have left.
  fs::path root = fs::temp_directory_path() / ("kivo-login-row-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Copied into a string at once, because the pointer from getenv may no longer hold after setenv.
  // The optional keeps "not set" apart from "set to nothing", so the end of the test can restore
  // either.
  const char* kept = std::getenv("XDG_CONFIG_HOME");
  std::optional<std::string> previous = kept ? std::optional<std::string>(kept) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // The program the login entry starts, and whether the row is expected to warn about it.
  struct Case {
    fs::path program;
    bool told;
  };
  for (const Case& c : {Case{root / "clone/build/release/Kivo.app/Contents/MacOS/Kivo", true},
                        Case{root / "prefix/lib/kivo/Kivo.app/Contents/MacOS/Kivo", false}}) {
    SCOPED_TRACE(c.program.string());
    fs::create_directories(c.program.parent_path());
    std::ofstream(c.program) << "#!/bin/sh\n";
    // Makes clone/build/release look like a CMake build tree. The folder itself is made by the
    // first case's create_directories, so that case has to stay first: opening a stream in a
    // missing folder fails without a word.
    std::ofstream(root / "clone/build/release/CMakeCache.txt") << "\n";
    fs::create_directories(root / "config/autostart");
    // The stream is a temporary, closed at the end of the statement, so the entry is complete on
    // disk before the window looks for it. The second case overwrites the first one's entry.
    std::ofstream(root / "config/autostart/dk.brenvald.kivo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Kivo\nExec=\"" << c.program.string() << "\"\n";
    // Made inside the loop, after the files are there, and gone at the end of the turn, so each
    // case gets a fresh window and the platform is stopped before it is started again.
    WindowFixture f;
    f.answer([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      SettingsReply reply;
      if (message == Message::loginStatus) reply.isEnabled = true;
      return reply;
    });
    f.window->loadState();
    EXPECT_TRUE(f.window->loginSwitch().isOn());
    EXPECT_EQ(!f.window->loginWarning().isHidden(), c.told);
    if (c.told) {
      EXPECT_EQ(f.window->loginWarning().text(),
                SettingsWindow::loginFromBuildFolderText((root / "clone/build/release").string()));
    }
  }
  // The environment belongs to the whole process, so later tests would see the temporary folder if
  // it were not put back. The checks above are EXPECTs, which carry on after a failure; an ASSERT
  // there would return early and skip this cleanup.
  if (previous) {
    ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(root);
}

TEST(SettingsWindowTests, GeneralSwitchesSendTheirValueAndShowTheReply) {
  WindowFixture f;
  // Captured by reference: each step below sets what Kivo will reply next, and nullopt means no
  // reply at all.
  std::optional<SettingsReply> next;
  f.answer([&](Message, const SettingsRequest&) { return next; });
  auto& w = *f.window;
  // Driven through the accessibility tree, as an assistive tool presses it.
  auto* menuBar = testing::findElement(w, "kivo.menuBarIconSwitch");
  ASSERT_NE(menuBar, nullptr);
  next = SettingsReply{};
  next->isEnabled = true;
  // Gives the switch a known start, off, so that the press must ask for on.
  w.menuBarIconSwitch().apply(false);
  EXPECT_TRUE(menuBar->accessibilityPerformPress());
  ASSERT_FALSE(f.channel->sent.empty());
  EXPECT_EQ(f.channel->sent.back().message, Message::setMenuBarIcon);
  EXPECT_EQ(f.channel->sent.back().request.isEnabled, true);
  // Compares the whole request, so a second field filled in by mistake would fail the test, not
  // only a wrong isEnabled.
  EXPECT_EQ(f.channel->sent.back().request, [] { SettingsRequest r; r.isEnabled = true; return r; }());
  EXPECT_TRUE(w.menuBarIconSwitch().isOn());

  // The two switches read such a reply differently: the menu bar icon's switch takes the missing
  // value as no answer and is disabled, while the control keys' switch takes it as off and stays
  // enabled.
  next = SettingsReply{};  // no isEnabled in it
  w.menuBarIconSwitch().toggle();
  EXPECT_FALSE(w.menuBarIconSwitch().isEnabled());
  w.controlKeysSwitch().apply(false);
  w.controlKeysSwitch().toggle();
  EXPECT_TRUE(w.controlKeysSwitch().isEnabled());
  EXPECT_FALSE(w.controlKeysSwitch().isOn());

  next.reset();  // Kivo stops answering
  w.menuBarIconSwitch().apply(false);
  w.menuBarIconSwitch().toggle();
  EXPECT_FALSE(w.menuBarIconSwitch().isEnabled());
  // The first fill is not run in this test, so the pop-up is enabled by hand. The choice is sent
  // as latestUsed, but without an answer the pop-up goes back to "Most used" and is disabled.
  w.idleOrderPopUp().setEnabled(true);
  w.idleOrderPopUp().choose(1);
  EXPECT_EQ(f.channel->sent.back().request.idleListOrder, IdleListOrder::latestUsed);
  EXPECT_EQ(w.idleOrderPopUp().titleOfSelectedItem(), "Most used");
  EXPECT_FALSE(w.idleOrderPopUp().isEnabled());
}

TEST(SettingsWindowTests, KeyEquivalentsSelectTabsAndClose) {
  WindowFixture f;
  f.key(KeyCode::digit3, "3", ModifierFlag::command);
  EXPECT_EQ(f.window->selectedTabTitle(), "Features");
  f.key(KeyCode::digit1, "1", ModifierFlag::control);
  EXPECT_EQ(f.window->selectedTabTitle(), "General") << "Control stands in for Command in our own windows";
  // There are five tabs, so 6 names none and the selection must stay where it was.
  f.key(KeyCode::digit6, "6", ModifierFlag::command);
  EXPECT_EQ(f.window->selectedTabTitle(), "General");
  EXPECT_FALSE(f.window->selectTabByNumber("0"));
  // The text is read as a signed number: "+2" counts as 2 and is accepted, while "0" above is
  // refused because tabs are numbered from one.
  EXPECT_TRUE(f.window->selectTabByNumber("+2"));
  // Shift makes this another chord, so nothing closes. Caps Lock in the next one is ignored
  // although the character is a capital too. That chord and Command+Q bring the count to 2, and
  // Escape to 3.
  f.key(KeyCode::w, "W", ModifierFlag::command | ModifierFlag::shift);
  EXPECT_EQ(f.closes, 0);
  f.key(KeyCode::w, "W", ModifierFlag::command | ModifierFlag::capsLock);
  f.key(KeyCode::q, "q", ModifierFlag::command);
  EXPECT_EQ(f.closes, 2);
  f.key(KeyCode::escape, "\x1b");
  EXPECT_EQ(f.closes, 3);
}

TEST(SettingsWindowTests, RecordingPausesHotKeysAndTheLauncherShortcutFollowsKivo) {
  WindowFixture f;
  // The cast is to a reference, so it throws if the running platform is not the simulated one; the
  // fixture above has to exist first.
  auto& server =
      dynamic_cast<platform::SimulatedWindowServer&>(platform::SystemPlatform::get<platform::WindowServer>());
  std::optional<SettingsReply> applied;
  // Only the reply to applyShortcut varies. Suspending and resuming the hot keys get an empty
  // answer throughout, so `applied` alone decides how a recording ends.
  f.answer([&](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    if (message == Message::applyShortcut) return applied;
    return SettingsReply{};
  });
  std::vector<Shortcut> recorded;
  f.window->onShortcutRecorded = [&](Shortcut s) { recorded.push_back(s); };
  f.window->makeKeyAndOrderFront();
  auto& recorder = f.window->recorder();
  // Starting a recording has to pause hot keys in three places: Kivo is told to suspend its own,
  // SystemHotKeys is paused, and the window server's mode changes. Otherwise the chord being
  // recorded could set off its old action. Escape must undo the pause and tell Kivo to resume.
  ASSERT_TRUE(recorder.accessibilityPerformPress());
  EXPECT_EQ(f.channel->messages().back(), Message::suspendHotKey);
  EXPECT_TRUE(SystemHotKeys::paused());
  EXPECT_EQ(server.globalHotKeyOperatingMode(), 1u);
  f.key(KeyCode::escape, "\x1b");
  EXPECT_FALSE(SystemHotKeys::paused());
  EXPECT_EQ(f.channel->messages().back(), Message::resumeHotKey);

  // Kivo keeps another chord and says this one is taken: the recorder shows Kivo's.
  applied = SettingsReply{};
  applied->shortcut = Shortcut{49, Shortcut::control};
  applied->isTaken = true;
  applied->registered = false;
  ASSERT_TRUE(recorder.accessibilityPerformPress());
  f.key(KeyCode::k, "k", ModifierFlag::control | ModifierFlag::option);
  // A copy of the log, so the last two entries can be compared by position: first resumeHotKey,
  // then applyShortcut.
  auto sent = f.channel->sent;
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].message, Message::resumeHotKey) << "hot keys are back before Kivo is asked";
  EXPECT_EQ(sent.back().message, Message::applyShortcut);
  // The event's ModifierFlag bits arrive as Shortcut's own flags: the K key with control and
  // option is sent as key code 40 with Shortcut::control and Shortcut::option.
  EXPECT_EQ(sent.back().request.shortcut, (Shortcut{40, Shortcut::control | Shortcut::option}));
  EXPECT_EQ(recorder.label().stringValue(), "Ctrl+Space");
  EXPECT_FALSE(f.window->warning().isHidden());
  // The warning names the chord that is taken, and the one still in force.
  EXPECT_EQ(f.window->warning().text(), "Another app is using Ctrl+Alt+K. Kivo keeps Ctrl+Space.");
  // onShortcutRecorded stays silent for a refused chord, so a listener hears only of shortcuts
  // that Kivo put in force.
  EXPECT_TRUE(recorded.empty());

  // Now Kivo returns the very chord it was asked for, registered and not taken: recordShortcut
  // returns true, the old warning is emptied as well as hidden, and the listener is called once.
  applied->shortcut = Shortcut{40, Shortcut::control | Shortcut::option};
  applied->isTaken.reset();
  applied->registered = true;
  EXPECT_TRUE(f.window->recordShortcut(Shortcut{40, Shortcut::control | Shortcut::option}));
  EXPECT_EQ(recorder.label().stringValue(), "Ctrl+Alt+K");
  EXPECT_TRUE(f.window->warning().isHidden());
  EXPECT_EQ(f.window->warning().text(), "");
  ASSERT_EQ(recorded.size(), 1u);

  applied.reset();  // no answer: the recorder keeps its shortcut, the warning goes
  EXPECT_FALSE(f.window->recordShortcut(Shortcut{1, Shortcut::command}));
  EXPECT_EQ(recorder.label().stringValue(), "Ctrl+Alt+K");
}

TEST(SettingsWindowTests, FeatureSwitchesAndTheSegmentControl) {
  WindowFixture f;
  f.answer([](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    SettingsReply reply;
    // Echoes the asked value, as a Kivo that agrees would; the clipboard history gets no answer at
    // all. The same toggle thus ends on in one row and disabled in the other.
    if (message == Message::setEmojiEnabled) reply.isEnabled = request.isEnabled;
    if (message == Message::setClipboardHistoryEnabled) return std::nullopt;
    return reply;
  });
  auto& w = *f.window;
  SquareSwitch& emoji = *w.featureSwitch(KivoModule::emoji);
  // An empty reply is enough to enable the switch; it shows off, so the toggle below asks for on.
  w.applyStatus(KivoModule::emoji, SettingsReply{});
  ASSERT_TRUE(emoji.isEnabled());
  emoji.toggle();
  EXPECT_EQ(f.channel->sent.back().message, Message::setEmojiEnabled);
  EXPECT_TRUE(emoji.isOn());
  EXPECT_FALSE(w.featureButton(KivoModule::emoji)->isHidden());

  SquareSwitch& clipboard = *w.featureSwitch(KivoModule::clipboardHistory);
  SettingsReply granted;
  granted.hasAccessibility = true;
  w.applyStatus(KivoModule::clipboardHistory, granted);
  ASSERT_TRUE(clipboard.isEnabled());
  clipboard.toggle();
  EXPECT_FALSE(clipboard.isEnabled()) << "a switch Kivo did not answer is disabled";
  EXPECT_FALSE(clipboard.isOn());

  ASSERT_TRUE(w.selectTab("Features"));
  auto* segment = testing::findElement(w, "kivo.featuresSegment");
  ASSERT_NE(segment, nullptr);
  // Index 1 is the Utility segment. Setting it moves the control's selection, and sendAction
  // stands for the click that makes the window act on it and tell Kivo.
  w.featuresSegmentControl().setSelectedSegment(1);
  w.featuresSegmentControl().sendAction();
  EXPECT_EQ(w.featuresSegment(), FeaturesSegment::utility);
  EXPECT_EQ(f.channel->sent.back().message, Message::setFeaturesSegment);
  EXPECT_EQ(f.channel->sent.back().request.featuresSegment, FeaturesSegment::utility);
}

// The Utility segment is taller than the Search one: a window standing low on the screen grows
// up rather than past the screen's bottom edge, where its last rows could not be reached.
TEST(SettingsWindowTests, TheTallerSegmentKeepsTheWindowOnTheScreen) {
  WindowFixture f;
  auto& w = *f.window;
  w.makeKeyAndOrderFront();
  ASSERT_TRUE(w.selectTab("Features"));
  // Time is moved on and the layout finished before anything is measured, so `before` is a settled
  // frame and not one caught halfway through the tab change.
  f.env.advance(0.5);
  w.layoutIfNeeded();
  auto visible = platform::Screen::main()->visibleFrame;
  // Y grows upwards, so minY is the bottom edge: the window stands with 20 points of free room
  // below it.
  w.setFrameOrigin({visible.minX() + 40, visible.minY() + 20});
  platform::Rect before = w.frame();
  w.selectFeaturesSegment(FeaturesSegment::utility, false);
  f.env.advance(1);
  w.layoutIfNeeded();
  platform::Rect frame = w.frame();
  // Guards the test itself. With the top edge held, a growth of 15 would still fit in the 20
  // points below and prove nothing, while a growth of 50 would put the bottom 30 points off the
  // screen unless the window moves up.
  ASSERT_GT(frame.height(), before.height() + 20) << "the segment needs more than the room below the window";
  EXPECT_GE(frame.minY(), visible.minY()) << "the bottom edge stays on the screen";
  EXPECT_LE(frame.maxY(), visible.maxY());
  EXPECT_EQ(frame.minX(), before.minX());
  // What shows of the window is what the server has: the frame settles, no later step pulls it back.
  f.env.advance(1);
  EXPECT_EQ(w.frame(), frame);
}

// The tour points at the tabs by their place on the screen: in the window's top bar, the
// Appearance tab left of the Features tab, wherever the window stands.
TEST(SettingsWindowTests, TabFramesAreWhereTheTabsShowOnTheScreen) {
  WindowFixture f;
  auto& w = *f.window;
  w.makeKeyAndOrderFront();
  f.env.advance(0.5);
  w.layoutIfNeeded();
  // Two places, so frames remembered from the first position, or given relative to the window,
  // would fail at the second.
  for (platform::Point origin : {platform::Point{40, 30}, platform::Point{300, 120}}) {
    w.setFrameOrigin(origin);
    platform::Rect window = w.frame();
    auto tabs = w.tabFrames();
    ASSERT_EQ(tabs.size(), 2u);
    platform::Rect appearance = tabs[TourTab::appearance], features = tabs[TourTab::features];
    for (const platform::Rect& tab : {appearance, features}) {
      EXPECT_GE(tab.minX(), window.minX());
      EXPECT_LE(tab.maxX(), window.maxX());
      EXPECT_LE(tab.maxY(), window.maxY());
      EXPECT_GT(tab.minY(), window.midY()) << "in the window's upper half, where the tab bar is";
    }
    EXPECT_LT(appearance.maxX(), features.minX());
    EXPECT_DOUBLE_EQ(appearance.midY(), features.midY());
  }
}

// A feature switched on shows its Settings button beside the switch: the pair stays at the row's
// end, in line with the other rows, and inside the window.
TEST(SettingsWindowTests, ASettingsButtonThatComesKeepsTheRowInLine) {
  WindowFixture f;
  f.answer([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    // Night light is the only status answered with off, so the caffeine row already carries its
    // Settings button and can serve as the reference for the row that changes.
    reply.isEnabled = message != Message::nightLightStatus;
    return reply;
  });
  auto& w = *f.window;
  w.loadState();
  w.makeKeyAndOrderFront();
  ASSERT_TRUE(w.selectTab("Features"));
  w.selectFeaturesSegment(FeaturesSegment::utility, false);
  f.env.advance(1);
  w.layoutIfNeeded();
  // A null target view means window coordinates, which makes rects from different rows comparable.
  auto inWindow = [](platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
  ASSERT_TRUE(w.featureButton(KivoModule::nightLight)->isHidden());
  platform::Rect reference = inWindow(*w.featureSwitch(KivoModule::caffeine));
  platform::Rect referenceButton = inWindow(*w.featureButton(KivoModule::caffeine));
  SettingsReply on;
  on.isEnabled = true;
  // Hands the new status to the window directly, without a question to Kivo, so the script above
  // still saying off does not matter.
  w.applyStatus(KivoModule::nightLight, on);
  f.env.advance(1);
  w.layoutIfNeeded();
  ASSERT_FALSE(w.featureButton(KivoModule::nightLight)->isHidden());
  platform::Rect toggle = inWindow(*w.featureSwitch(KivoModule::nightLight));
  platform::Rect button = inWindow(*w.featureButton(KivoModule::nightLight));
  // The switch's right edge and the button's left edge pin both ends of the pair: a pair pushed to
  // the right or squeezed would move one of them.
  EXPECT_DOUBLE_EQ(toggle.maxX(), reference.maxX()) << "the switch ends where the other rows' do";
  EXPECT_DOUBLE_EQ(button.minX(), referenceButton.minX());
  EXPECT_LE(toggle.maxX(), w.contentView()->bounds().maxX());
  platform::HeadlessDisplay::writeArtifact(w, "settings-features-night-light-switched-on");
}

// Searches depth first and returns the first visible field whose text matches exactly, or null. A
// hidden view ends the search of its whole subtree, so null means "not shown", which is what the
// updater check below relies on.
platform::TextField* findLabel(platform::View& view, const std::string& text) {
  if (view.isHidden()) return nullptr;  // the feature pages waiting over the tab
  if (auto* field = dynamic_cast<platform::TextField*>(&view); field && field->stringValue() == text) return field;
  for (const auto& child : view.subviews()) {
    if (auto* found = findLabel(*child, text)) return found;
  }
  return nullptr;
}

// The lists' labels stand level with their controls: a row's text sits on the baseline of its
// "Settings" button's title, and a row with only a switch has its capitals centred on the
// switch. Switching features on grows their rows, and the window grows with them at once, as
// far as choosing the segment again would make it.
TEST(SettingsWindowTests, ListLabelsStandLevelWithTheirControls) {
  WindowFixture f;
  // Captured by reference in the script, so inserting a message later changes Kivo's answer from
  // then on.
  std::set<Message> on = {Message::emojiStatus, Message::calculatorStatus, Message::appSearchStatus};
  f.answer([&on](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    reply.isEnabled = on.contains(message);
    if (message == Message::state) reply.shortcut = Shortcut{49, Shortcut::control};
    if (message == Message::loginStatus) reply.isEnabled = true;
    return reply;
  });
  auto& w = *f.window;
  w.loadState();
  w.makeKeyAndOrderFront();
  auto inWindow = [](platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
  // Y grows upwards while the offset is measured down from the top, hence maxY minus the offset: a
  // top at 300 with the baseline 12 below it gives 288. The optional is dereferenced unchecked, so
  // pass only views with a baseline, as the labels and buttons here are.
  auto baseline = [&](platform::View& view) { return inWindow(view).maxY() - *view.firstBaselineOffsetFromTop(); };
  // An ASSERT in here returns from the lambda only, not from the test: a missing label ends this
  // round of rows, and the test goes on with the next segment or look.
  auto checkRows = [&](FeaturesSegment segment) {
    for (const auto& row : featureRows()) {
      if (row.segment != segment || !Edition::includes(row.module)) continue;
      platform::TextField* label = findLabel(*w.contentView(), row.title);
      ASSERT_NE(label, nullptr) << row.title;
      SquareSwitch* toggle = w.featureSwitch(row.module);
      platform::Button* button = w.featureButton(row.module);
      // Half the capital height above the baseline is the middle of the capitals: a baseline at
      // 288 and capitals 9 high give 292.5, so a control's middle may lie between 291 and 294.
      double capCentre = baseline(*label) + label->font().metrics().capHeight / 2;
      if (button && !button->isHidden()) {
        // The baselines have to match almost exactly, as two texts side by side show the smallest
        // step; the centre checks leave 1.5 points.
        EXPECT_NEAR(baseline(*label), baseline(*button), 0.01) << row.title;
        EXPECT_NEAR(capCentre, inWindow(*button).midY(), 1.5) << row.title;
      }
      EXPECT_NEAR(capCentre, inWindow(*toggle).midY(), 1.5) << row.title << ": label against its switch";
    }
  };
  for (const char* look : {"light", "dark"}) {
    // Wrapped in a std::string to compare the text; comparing the two char pointers would compare
    // addresses.
    f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                : qor::QorAppearancePreference::light);
    ASSERT_TRUE(w.selectTab("Features"));
    for (FeaturesSegment segment : {FeaturesSegment::search, FeaturesSegment::utility}) {
      w.selectFeaturesSegment(segment, false);
      f.env.advance(0.5);
      w.layoutIfNeeded();
      checkRows(segment);
      platform::HeadlessDisplay::writeArtifact(
          w, std::string("settings-features-rows-level-") + (segment == FeaturesSegment::search ? "search-" : "utility-") +
                 look);
    }
    ASSERT_TRUE(w.selectTab("General"));
    f.env.advance(0.5);
    w.layoutIfNeeded();
    for (const auto& [title, control] : std::vector<std::pair<std::string, platform::View*>>{
             {"Show in the tray", &w.menuBarIconSwitch()},
             {"Navigate with Ctrl and H-J-K-L", &w.controlKeysSwitch()}}) {
      platform::TextField* label = findLabel(*w.contentView(), title);
      ASSERT_NE(label, nullptr) << title;
      double capCentre = baseline(*label) + label->font().metrics().capHeight / 2;
      EXPECT_NEAR(capCentre, inWindow(*control).midY(), 1.5) << title;
    }
    // The distribution updates Kivo: the General page shows its version and no updater.
    EXPECT_NE(findLabel(*w.contentView(), SettingsWindow::versionText()), nullptr);
    EXPECT_EQ(findLabel(*w.contentView(), "Install updates automatically"), nullptr);
    platform::HeadlessDisplay::writeArtifact(w, std::string("settings-general-rows-level-") + look);
  }

  ASSERT_TRUE(w.selectTab("Features"));
  w.selectFeaturesSegment(FeaturesSegment::utility, false);
  f.env.advance(0.5);
  w.layoutIfNeeded();
  double before = w.frame().height();
  // Kivo's scripted answers change together with the statuses applied below, so a later question
  // from the window would get a reply that agrees with what it shows.
  for (Message message : {Message::snippetsStatus, Message::screenshotsStatus, Message::caffeineStatus,
                          Message::nightLightStatus}) {
    on.insert(message);
  }
  SettingsReply enabled;
  enabled.isEnabled = true;
  // Applied while the Utility segment is showing and without choosing it again, so the growth
  // measured below has to come from applyStatus itself.
  for (KivoModule module : {KivoModule::screenshots, KivoModule::caffeine, KivoModule::nightLight}) {
    w.applyStatus(module, enabled);
  }
  f.env.advance(0.5);
  w.layoutIfNeeded();
  double grown = w.frame().height();
  EXPECT_GT(grown, before) << "three more rows carry a Settings button";
  checkRows(FeaturesSegment::utility);
  // Leaving the segment and coming back sizes the window anew; the same height shows that growing
  // in place had already reached the full size.
  w.selectFeaturesSegment(FeaturesSegment::search, false);
  f.env.advance(0.5);
  w.selectFeaturesSegment(FeaturesSegment::utility, false);
  f.env.advance(0.5);
  w.layoutIfNeeded();
  EXPECT_DOUBLE_EQ(w.frame().height(), grown) << "choosing the segment again changes nothing more";
  platform::HeadlessDisplay::writeArtifact(w, "settings-features-utility-switched-on");
}

TEST(SettingsWindowTests, PendingDestinationsSelectTheirTab) {
  WindowFixture f;
  // Captured by reference, so assigning another destination changes what the next
  // openPendingDestination is told.
  SettingsDestination destination = SettingsDestination::statistics;
  f.answer([&](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == Message::pendingSettingsDestination) reply.destination = destination;
    return reply;
  });
  f.window->openPendingDestination();
  EXPECT_EQ(f.window->selectedTabTitle(), "Statistics");
  destination = SettingsDestination::calculator;  // its feature is off: its button is hidden
  f.window->openPendingDestination();
  EXPECT_EQ(f.window->selectedTabTitle(), "Features");
  EXPECT_EQ(f.window->featuresSegment(), FeaturesSegment::utility);
  // The destination still leads to the right tab and segment, but no page opens over it while the
  // feature is off.
  EXPECT_EQ(f.window->shownOverlay(), nullptr);
}

TEST(SettingsWindowTests, ComingBackToTheProgramShowsKivosStateAfreshAndOpensWhatKivoAsks) {
  WindowFixture f;
  bool granted = false;
  std::optional<SettingsDestination> destination;
  f.answer([&](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == Message::windowManagementStatus) {
      reply.isEnabled = true;
      reply.hasAccessibility = granted;
    }
    if (message == Message::pendingSettingsDestination) reply.destination = destination;
    return reply;
  });
  f.window->loadState();
  EXPECT_FALSE(f.window->accessButton().isHidden()) << "the accessibility bus is off";
  EXPECT_TRUE(f.window->featureSwitch(KivoModule::windowManagement)->isEnabled()) << "moving windows needs no bus";
  auto& app = platform::Application::shared();
  // Puts the program in the active state first, so that the step away and back below is a real
  // change.
  app.displayDidChangeActivation(true);
  // Away, the person switches the accessibility bus on; Kivo wants the Statistics tab shown.
  app.displayDidChangeActivation(false);
  granted = true;
  destination = SettingsDestination::statistics;
  // Empties the log, so what follows holds only the questions asked on coming back.
  f.channel->sent.clear();
  app.displayDidChangeActivation(true);
  auto sent = f.channel->messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), Message::windowManagementStatus);
  // Once only, although the state is refreshed and the Statistics tab is opened in the same
  // return.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Message::usageStatistics), 1);
  EXPECT_EQ(sent.back(), Message::pendingSettingsDestination);
  EXPECT_TRUE(f.window->accessButton().isHidden());
  EXPECT_EQ(f.window->selectedTabTitle(), "Statistics");
  // Staying active, or the window gone, asks for nothing.
  f.channel->sent.clear();
  // Already active, so this is no change and must ask for nothing. After the reset below,
  // `f.window` is null, and the two activation changes show that the application no longer reaches
  // a window that is gone.
  app.displayDidChangeActivation(true);
  f.window.reset();
  app.displayDidChangeActivation(false);
  app.displayDidChangeActivation(true);
  EXPECT_TRUE(f.channel->sent.empty());
}

TEST(SettingsWindowTests, BookmarksStillCountingAreAskedAboutOnceMore) {
  // A missing count means the browser is still being counted, while 0 is a finished count; the
  // cases below depend on keeping them apart.
  auto source = [](bool enabled, bool readable, std::optional<std::int64_t> count) {
    BookmarkSource s;
    s.name = "Firefox";
    s.bundleIdentifier = "firefox.desktop";
    s.isEnabled = enabled;
    s.isReadable = readable;
    s.count = count;
    return s;
  };
  auto status = [](bool on, std::vector<BookmarkSource> sources) {
    SettingsReply reply;
    reply.isEnabled = on;
    reply.bookmarks = std::move(sources);
    return reply;
  };
  // What Kivo answers decides whether the window asks again 1.5 s later.
  struct Case {
    const char* what;
    std::optional<SettingsReply> reply;
    bool asksAgain;
  } cases[] = {
      {"a readable browser still counting", status(true, {source(true, true, 3), source(true, true, std::nullopt)}), true},
      {"every count there", status(true, {source(true, true, 0)}), false},
      {"the counting browser switched off", status(true, {source(false, true, std::nullopt)}), false},
      {"the counting browser unreadable", status(true, {source(true, false, std::nullopt)}), false},
      {"bookmark search off", status(false, {source(true, true, std::nullopt)}), false},
      {"no answer", std::nullopt, false},
  };
  for (const auto& c : cases) {
    WindowFixture f;
    f.answer([&](Message, const SettingsRequest&) { return c.reply; });
    // Given to the window directly, so it leaves no question in the log: a bookmarksStatus found
    // there later can only be the window asking again.
    f.window->applyStatus(KivoModule::bookmarks, c.reply);
    // Looks on both sides of the 1.5 s limit: nothing may be sent at 1400 ms, and the further 100
    // ms make it due. Moving the clock is not enough on its own; draining the loop lets the due
    // work run.
    f.env.clock.advance(std::chrono::milliseconds(1400));
    f.env.loop.drain();
    EXPECT_FALSE(f.channel->sentAny(Message::bookmarksStatus)) << c.what;
    f.env.clock.advance(std::chrono::milliseconds(100));
    f.env.loop.drain();
    EXPECT_EQ(f.channel->sentAny(Message::bookmarksStatus), c.asksAgain) << c.what;
  }

  // Still counting after the re-ask: no further one until an answer without a pending count.
  WindowFixture f;
  SettingsReply answer = status(true, {source(true, true, std::nullopt)});
  f.answer([&](Message, const SettingsRequest&) { return std::optional<SettingsReply>(answer); });
  auto asked = [&] {
    auto sent = f.channel->messages();
    return std::count(sent.begin(), sent.end(), Message::bookmarksStatus);
  };
  f.window->applyStatus(KivoModule::bookmarks, answer);
  // Six seconds in steps of 1.5 s, each with its own drain. The reply to the second question is
  // still without a count, so a window that asked after each such reply would reach 4 here instead
  // of 1.
  for (int i = 0; i < 4; ++i) f.env.clock.advance(std::chrono::milliseconds(1500)), f.env.loop.drain();
  EXPECT_EQ(asked(), 1);
  // The finished count of 12 ends the first wait, so the pending answer applied next may start a
  // new one, and the total goes from 1 to 2.
  f.window->applyStatus(KivoModule::bookmarks, status(true, {source(true, true, 12)}));
  f.window->applyStatus(KivoModule::bookmarks, answer);
  f.env.clock.advance(std::chrono::milliseconds(1500));
  f.env.loop.drain();
  EXPECT_EQ(asked(), 2) << "a finished count clears the retry";
}

TEST(SettingsWindowTests, KeyboardAloneReachesAndTogglesTheSwitches) {
  WindowFixture f;
  f.answer([](Message, const SettingsRequest& request) {
    SettingsReply reply;
    reply.isEnabled = request.isEnabled;
    return std::optional<SettingsReply>(reply);
  });
  f.window->menuBarIconSwitch().apply(false);
  f.window->makeKeyAndOrderFront();
  int presses = 0;
  // The limit of 12 presses keeps a broken focus order from looping for ever; the ASSERT below
  // then reports it. The count is only raised while the switch does not have the focus.
  while (f.window->firstResponder() != &f.window->menuBarIconSwitch() && presses++ < 12) {
    f.key(KeyCode::tab, "\t");
  }
  ASSERT_EQ(f.window->firstResponder(), &f.window->menuBarIconSwitch()) << "Tab reaches the switch";
  f.key(KeyCode::space, " ");
  EXPECT_EQ(f.channel->sent.back().message, Message::setMenuBarIcon);
  EXPECT_TRUE(f.window->menuBarIconSwitch().isOn());
  // A tab shortcut still works while a switch holds the keyboard focus.
  f.key(KeyCode::digit3, "3", ModifierFlag::command);
  EXPECT_EQ(f.window->selectedTabTitle(), "Features");
}

// Every tab in light and dark, as a person sees it after Kivo answered.
TEST(SettingsWindowTests, RendersEveryTabInLightAndDark) {
  WindowFixture f;
  f.answer([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    switch (message) {
      case Message::state:
        reply.shortcut = Shortcut{49, Shortcut::control};
        reply.controlKeyNavigation = true;
        reply.menuBarIcon = true;
        reply.automaticUpdates = true;
        reply.idleListOrder = IdleListOrder::mostUsed;
        break;
      case Message::loginStatus: reply.isEnabled = true; break;
      // Access is refused and isEnabled left out, so the pictures show window management without
      // access to the accessibility bus.
      case Message::windowManagementStatus: reply.hasAccessibility = false; break;
      case Message::appSearchStatus:
      case Message::fileSearchStatus:
      case Message::calculatorStatus:
      case Message::emojiStatus: reply.isEnabled = true; break;
      case Message::bookmarksStatus: reply.hasFullDiskAccess = true; break;
      default: break;
    }
    return reply;
  });
  f.window->loadState();
  f.window->makeKeyAndOrderFront();
  for (const char* look : {"light", "dark"}) {
    f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                : qor::QorAppearancePreference::light);
    for (const std::string& tab : f.window->tabTitles()) {
      ASSERT_TRUE(f.window->selectTab(tab));
      f.env.advance(0.5);
      f.window->layoutIfNeeded();
      auto image = platform::HeadlessDisplay::snapshot(*f.window, 1);
      // The only check on the pictures is that there is one; the artifacts are written for a
      // person to look at and are not compared with anything.
      ASSERT_TRUE(image) << tab;
      std::string name = "settings-window-" + tab + "-" + look;
      // Turns "settings-window-General-light" into "settings-window-general-light". The cast to
      // unsigned char is needed because tolower is undefined for negative values, which a plain
      // char may hold.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      platform::HeadlessDisplay::writeArtifact(*f.window, name);
    }
  }
  // The loop ends on the dark look, so this last picture is dark without setting the preference
  // again; changing the order of the looks would make its name wrong.
  f.window->selectTab("Features");
  f.window->selectFeaturesSegment(FeaturesSegment::utility, false);
  f.env.advance(0.5);
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window, "settings-window-features-utility-dark");
}

}  // namespace
}  // namespace kivo
