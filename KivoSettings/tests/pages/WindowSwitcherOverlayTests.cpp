// The window switcher page: its chord filter, its note and the answers to a recorded chord.
#include <gtest/gtest.h>

#include "KivoSettings/pages/WindowSwitcherOverlay.h"
#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using platform::DynamicColor;
namespace ModifierFlag = platform::ModifierFlag;

// Follows a chord from the keyboard to Kivo's reply: the filter accepts or refuses it, an accepted
// one goes out as a request, and the recorder ends up with the chord the reply carries.
// SwitcherFixture plays Kivo with one status that it updates and returns, so tests set that status
// before opening the page. Where Kivo should disagree or stay silent, they replace the answer
// instead.
constexpr std::uint16_t keyW = 0x0D;

struct SwitcherFixture : testing::PageWindowFixture {
  SettingsReply status;
  SwitcherFixture() {
    status.windowSwitcherEnabled = true;
    // The recorder shows this chord as Alt+Tab, which the tests of the note rely on.
    status.windowSwitcherShortcut = Shortcut{0x30, Shortcut::option};
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      // Only a request that carries a chord changes the status; any other message just reads it.
      if (message == Message::applyWindowSwitcherShortcut && request.shortcut) status.windowSwitcherShortcut = request.shortcut;
      return status;
    });
  }
  // This name hides the base's open template, so the call has to name the base; unqualified, it
  // would not find the template.
  WindowSwitcherOverlay* open() { return PageWindowFixture::open<WindowSwitcherOverlay>(KivoModule::windowSwitcher); }
};

TEST(WindowSwitcherOverlayTests, TheFilterTakesOnlyChordsWithoutShift) {
  struct Case {
    std::uint64_t flags;
    bool accepted;
  };
  // A chord needs at least one of Command, Option and Control, and Shift spoils it whatever else
  // is held. The key is W in every case, so only the flags decide.
  const std::vector<Case> cases = {
      {ModifierFlag::command, true},
      {ModifierFlag::option, true},
      {ModifierFlag::control, true},
      {ModifierFlag::control | ModifierFlag::option | ModifierFlag::command, true},
      {0, false},
      {ModifierFlag::shift, false},
      {ModifierFlag::shift | ModifierFlag::command, false},
      {ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option, false},
  };
  SwitcherFixture f;
  auto* page = f.open();
  ASSERT_NE(page, nullptr);
  // Focus is set once and must stay on the recorder, since every round starts with Space there.
  ASSERT_TRUE(f.tabTo("kivo.windowSwitcherOverlay.recorder"));
  for (const auto& c : cases) {
    f.channel->sent.clear();
    // Keyboard alone: Space on the focused recorder starts recording.
    f.key(platform::KeyCode::space, " ");
    ASSERT_TRUE(page->recorder().isRecording());
    f.key(keyW, "w", c.flags);
    auto sent = f.requestsOf(Message::applyWindowSwitcherShortcut);
    if (c.accepted) {
      EXPECT_FALSE(page->recorder().isRecording()) << c.flags;
      ASSERT_EQ(sent.size(), 1u) << c.flags;
      // The recorder converts the event's flags into the modifiers a Shortcut stores, so the
      // expected value goes through the same conversion.
      EXPECT_EQ(sent[0].shortcut, (Shortcut{keyW, ShortcutRecorderView::carbonModifiers(c.flags)}));
    } else {
      // A refused chord is never sent; the recorder waits for another, and Escape ends it.
      EXPECT_TRUE(page->recorder().isRecording()) << c.flags;
      EXPECT_TRUE(sent.empty()) << c.flags;
      // Without this the recorder would still be waiting, and the next round's Space would count
      // as a chord instead of starting a recording.
      f.key(platform::KeyCode::escape, "\x1b");
      EXPECT_FALSE(page->recorder().isRecording());
    }
  }
  EXPECT_FALSE(WindowSwitcherOverlay::acceptsSwitcherShortcut(Shortcut{65536, Shortcut::command}));
  // 65535 is the largest key code that fits in 16 bits; with the same modifier, 65536 is refused.
  EXPECT_TRUE(WindowSwitcherOverlay::acceptsSwitcherShortcut(Shortcut{65535, Shortcut::command}));
}

TEST(WindowSwitcherOverlayTests, TheNoteNamesTheShadowingOwnerInRed) {
  const std::string shadowed = " is using this shortcut. Choose another.";
  struct Case {
    std::optional<ShortcutOwner> shadowedBy;
    std::string note;
    bool isTaken = false;
  };
  // An owner within Kivo takes precedence: the row with both the launcher and the taken flag names
  // the launcher, not another app. The row without a conflict has to stay last, because the
  // typical picture is taken after the loop.
  const std::vector<Case> cases = {
      {ShortcutOwner::launcher, "Kivo\u2019s launcher" + shadowed},
      {ShortcutOwner::clipboardHistory, "Clipboard history" + shadowed},
      {ShortcutOwner::menuSearch, "Menu search" + shadowed},
      {ShortcutOwner::instantSend, "Instant send" + shadowed},
      // The window manager holds the chord for its own switcher.
      {std::nullopt, "Another app is using this shortcut. Choose another.", true},
      {ShortcutOwner::launcher, "Kivo\u2019s launcher" + shadowed, true},
      {std::nullopt, WindowSwitcherOverlay::explanationText},
  };
  SwitcherFixture f;
  for (const auto& c : cases) {
    f.status.windowSwitcherShortcutShadowedBy = c.shadowedBy;
    // Both fields are set in every round, so a conflict from the row before cannot linger.
    f.status.windowSwitcherShortcutIsTaken = c.isTaken;
    auto* page = f.open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shortcutNote().stringValue(), c.note);
    bool plain = !c.shadowedBy && !c.isTaken;
    EXPECT_EQ(page->shortcutNote().textColor(), plain ? DynamicColor::secondaryLabel() : DynamicColor::systemRed());
    // A conflict must not lock the recorder, as recording another chord is the way out of it.
    EXPECT_TRUE(page->recorder().isEnabled());
    EXPECT_EQ(page->recorder().label().stringValue(), "Alt+Tab");
    if (c.shadowedBy == ShortcutOwner::launcher) f.render("page-window-switcher-conflict");
  }
  f.render("page-window-switcher-typical");

  // Without the enabled flag the recorder is disabled and keeps its chord.
  f.status.windowSwitcherEnabled.reset();
  f.status.windowSwitcherShortcut.reset();
  auto* page = static_cast<WindowSwitcherOverlay*>(f.window->featurePage(KivoModule::windowSwitcher));
  // Applied directly to the page already open, because a status without the enabled flag would not
  // open it.
  page->apply(f.status, false);
  EXPECT_FALSE(page->recorder().isEnabled());
  EXPECT_EQ(page->recorder().label().stringValue(), "Alt+Tab");
}

TEST(WindowSwitcherOverlayTests, OpeningFollowsTheSwitchAndAnUnansweredPageIsDisabled) {
  SwitcherFixture f;
  f.status.windowSwitcherEnabled = false;
  // A reply that says off, or leaves the flag out, keeps the page closed. No reply at all, tried
  // below, opens it disabled with the plain explanation.
  f.window->openFeaturePage(KivoModule::windowSwitcher);
  EXPECT_FALSE(f.shows(KivoModule::windowSwitcher));
  f.status.windowSwitcherEnabled.reset();
  f.window->openFeaturePage(KivoModule::windowSwitcher);
  EXPECT_FALSE(f.shows(KivoModule::windowSwitcher));

  f.answer(nullptr);
  auto* page = f.open();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(f.shows(KivoModule::windowSwitcher));
  EXPECT_FALSE(page->recorder().isEnabled());
  EXPECT_EQ(page->shortcutNote().stringValue(), WindowSwitcherOverlay::explanationText);
  EXPECT_EQ(page->shortcutNote().textColor(), DynamicColor::secondaryLabel());
  EXPECT_FALSE(f.element("kivo.windowSwitcherOverlay.box") == nullptr);
  f.render("page-window-switcher-unanswered");

  // Escape closes the page as Done does.
  f.key(platform::KeyCode::escape, "\x1b");
  f.env.advance(1);
  // Only the pointers are compared, so this holds whatever becomes of the closed page.
  EXPECT_NE(f.window->shownOverlay(), page);
}

TEST(WindowSwitcherOverlayTests, ARecordedChordIsTrueOnlyWhenKivoKeepsIt) {
  SwitcherFixture f;
  auto* page = f.open();
  ASSERT_NE(page, nullptr);
  Shortcut chord{keyW, Shortcut::control};
  EXPECT_TRUE(page->onRecord(chord));
  EXPECT_EQ(page->recorder().shortcut(), chord);

  // Kivo keeps another chord: false, and the recorder shows Kivo's.
  Shortcut kept{0x31, Shortcut::command};
  // The answer changes a copy of the status and captures kept by reference, so kept has to outlive
  // every request made while this answer is in place.
  f.answer([&](Message, const SettingsRequest&) -> std::optional<SettingsReply> {
    auto reply = f.status;
    reply.windowSwitcherShortcut = kept;
    return reply;
  });
  // Option+W goes out and the reply holds another chord, so the result is false although Kivo did
  // answer.
  EXPECT_FALSE(page->onRecord(Shortcut{keyW, Shortcut::option}));
  EXPECT_EQ(page->recorder().shortcut(), kept);
  // A different chord is still an answer, so the page stays open; only silence closes it.
  EXPECT_TRUE(f.shows(KivoModule::windowSwitcher));

  // No answer: false, and the page closes with the switch shown off.
  f.answer(nullptr);
  EXPECT_FALSE(page->onRecord(Shortcut{keyW, Shortcut::option}));
  f.env.advance(1);
  EXPECT_NE(f.window->shownOverlay(), page);

  // Recording pauses Kivo's hot keys first and resumes them last.
  f.answer([&](Message, const SettingsRequest&) -> std::optional<SettingsReply> { return f.status; });
  page = f.open();
  // Drops whatever was sent up to now, so the comparison below sees just the two messages in their
  // order.
  f.channel->sent.clear();
  page->onRecordingChanged(true);
  page->onRecordingChanged(false);
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::suspendHotKey, Message::resumeHotKey}));
}

}  // namespace
}  // namespace kivo
