// The menu search and instant send pages: the shortcut pages of subsystem 14.
#include <gtest/gtest.h>

#include <cmath>

#include "KivoSettings/pages/InstantSendOverlay.h"
#include "KivoSettings/pages/MenuSearchOverlay.h"
#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using platform::DynamicColor;

// The common end of the notes that name an owner; each expected text puts the owner's name in
// front. It is a std::string so that a literal can be joined to it with +.
const std::string shadowed = " is using this shortcut. Choose another.";

TEST(ShortcutOverlaysTests, TheMenuSearchNoteNamesOnlyOwnersThatRankBefore) {
  struct Case {
    std::optional<ShortcutOwner> shadowedBy;
    bool isTaken;
    std::string note;
  };
  // An owner that ranks before the menu search is named, even when the shortcut is also reported
  // as taken, as in the clipboard history case. Instant send ranks after it, so the plain
  // explanation stays. The window switcher is not named either, but there the taken flag is set
  // and the note speaks of another app.
  const std::vector<Case> cases = {
      {ShortcutOwner::launcher, false, "Kivo\u2019s launcher" + shadowed},
      {ShortcutOwner::clipboardHistory, true, "Clipboard history" + shadowed},
      {ShortcutOwner::instantSend, false, MenuSearchOverlay::explanationText},
      {ShortcutOwner::windowSwitcher, true, "Another app is using this shortcut. Choose another."},
      {std::nullopt, false, MenuSearchOverlay::explanationText},
  };
  testing::PageWindowFixture f;
  SettingsReply status;
  status.menuSearchEnabled = true;
  status.menuSearchShortcut = Shortcut{46, Shortcut::command | Shortcut::shift};
  // Captures the reply by reference, so the changes made in the loop reach the page at its next
  // opening.
  f.answer([&](Message, const SettingsRequest&) -> std::optional<SettingsReply> { return status; });
  for (const auto& c : cases) {
    status.menuSearchShortcutShadowedBy = c.shadowedBy;
    status.menuSearchShortcutIsTaken = c.isTaken;
    auto* page = f.open<MenuSearchOverlay>(KivoModule::menuSearch);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shortcutNote().stringValue(), c.note);
    // The expected colour follows from the expected text: the explanation is secondary, any
    // conflict is red.
    bool plain = c.note == MenuSearchOverlay::explanationText;
    EXPECT_EQ(page->shortcutNote().textColor(), plain ? DynamicColor::secondaryLabel() : DynamicColor::systemRed())
        << c.note;
    // A conflict must not lock the recorder, as recording another chord is the way out of it.
    EXPECT_TRUE(page->recorder().isEnabled());
  }
  f.render("menu-search-page-conflict");
  // The chord in words fits its field whole: nothing of "Ctrl+Shift+Space" is cut.
  {
    status.menuSearchShortcut = Shortcut{49, Shortcut::control | Shortcut::shift};
    status.menuSearchShortcutShadowedBy.reset();
    status.menuSearchShortcutIsTaken = false;
    auto* shown = f.open<MenuSearchOverlay>(KivoModule::menuSearch);
    f.window->layoutIfNeeded();
    platform::TextField& label = shown->recorder().label();
    EXPECT_EQ(label.stringValue(), "Ctrl+Shift+Space");
    // Rounding down forgives a lost fraction of a point: a label that wants 103.6 passes at 103
    // but not at 102.
    EXPECT_GE(label.frame().width(), std::floor(label.fittingSize().width));
    EXPECT_GE(shown->recorder().frame().width(), ShortcutPage::minimumRecorderWidth);
    // The recorder may grow with its text, but its right edge has to stay inside the box.
    EXPECT_LE(shown->recorder().frame().maxX(), shown->box().bounds().width());
    f.render("menu-search-page-chord-in-words");
  }

  // Off: the page does not open; without an answer it opens with the recorder disabled, still
  // showing the last chord, and the note explains.
  status.menuSearchEnabled = false;
  f.window->openFeaturePage(KivoModule::menuSearch);
  auto* page = static_cast<MenuSearchOverlay*>(f.window->featurePage(KivoModule::menuSearch));
  // Read before the answers stop, so that the unanswered opening below has a chord to be compared
  // with.
  std::string chord = page->recorder().label().stringValue();
  EXPECT_FALSE(chord.empty());
  f.answer(nullptr);
  page = f.open<MenuSearchOverlay>(KivoModule::menuSearch);
  EXPECT_FALSE(page->recorder().isEnabled());
  EXPECT_EQ(page->recorder().label().stringValue(), chord);
  EXPECT_EQ(page->shortcutNote().stringValue(), MenuSearchOverlay::explanationText);
  f.render("menu-search-page-unanswered");
}

TEST(ShortcutOverlaysTests, InstantSendShowsItsNoteAndSendsTheCopyFallback) {
  testing::PageWindowFixture f;
  SettingsReply status;
  status.instantSendEnabled = true;
  status.hasAccessibility = true;
  status.instantSendCopyFallback = false;
  status.instantSendShortcut = Shortcut{1, Shortcut::command | Shortcut::option};
  // The menu search ranks before instant send, so it is named here, while the reverse pair left
  // the menu search note plain.
  status.instantSendShortcutShadowedBy = ShortcutOwner::menuSearch;
  f.answer([&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    // The new value goes into the reply before it is returned; the switch is then checked against
    // an answer that agrees with it.
    if (message == Message::setInstantSendCopyFallback) status.instantSendCopyFallback = request.isEnabled;
    return status;
  });
  auto* page = f.open<InstantSendOverlay>(KivoModule::instantSend);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::instantSend));
  EXPECT_EQ(page->shortcutNote().stringValue(), "Menu search" + shadowed);
  EXPECT_EQ(page->shortcutNote().textColor(), DynamicColor::systemRed());
  EXPECT_TRUE(page->copyFallbackSwitch().isEnabled());
  EXPECT_FALSE(page->copyFallbackSwitch().isOn());
  f.render("instant-send-page-typical");

  // Keyboard alone: Tab to the switch, Space flips it; Kivo's answer shows.
  platform::displayOptions().fullKeyboardAccess = true;
  // The limit of 40 presses lets the test fail at the assertion below, instead of running forever,
  // if Tab never reaches the switch.
  for (int i = 0; i < 40 && f.window->firstResponder() != &page->copyFallbackSwitch(); ++i) {
    f.key(platform::KeyCode::tab, "\t");
  }
  ASSERT_EQ(f.window->firstResponder(), &page->copyFallbackSwitch());
  // Forgets the messages of the opening, so that what is counted next comes from the key press.
  f.channel->sent.clear();
  f.key(platform::KeyCode::space, " ");
  auto sent = f.requestsOf(Message::setInstantSendCopyFallback);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].isEnabled, true);
  EXPECT_TRUE(page->copyFallbackSwitch().isOn());

  // A window switcher conflict is not the note's business; with the feature off both controls
  // are disabled but keep their values.
  status.instantSendShortcutShadowedBy = ShortcutOwner::windowSwitcher;
  status.instantSendEnabled = false;
  // Given to the page directly. The fallback is still true in the reply from the Space press,
  // which is why the disabled switch is expected to stay on.
  page->apply(status, false);
  EXPECT_EQ(page->shortcutNote().stringValue(), InstantSendOverlay::explanationText);
  EXPECT_FALSE(page->recorder().isEnabled());
  EXPECT_FALSE(page->copyFallbackSwitch().isEnabled());
  EXPECT_TRUE(page->copyFallbackSwitch().isOn());
}

// Hot keys have to rest during a recording, or a chord already in use could set off its action
// instead of reaching the recorder. Suspension is checked before the chord is typed and resumption
// after it.
TEST(ShortcutOverlaysTests, ARecordedChordGoesToKivoWithTheHotKeysSuspended) {
  testing::PageWindowFixture f;
  SettingsReply status;
  status.menuSearchEnabled = true;
  f.answer([&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    if (message == Message::applyMenuSearchShortcut) status.menuSearchShortcut = request.shortcut;
    return status;
  });
  auto* page = f.open<MenuSearchOverlay>(KivoModule::menuSearch);
  ASSERT_NE(page, nullptr);
  // Keyboard alone: Tab to the recorder, Space starts recording, the chord ends it.
  ASSERT_TRUE(f.tabTo("kivo.menuSearchOverlay.recorder"));
  f.key(platform::KeyCode::space, " ");
  EXPECT_TRUE(f.channel->sentAny(Message::suspendHotKey));
  // The event carries the platform's modifier flags, while the request must hold the same chord in
  // Shortcut's own constants.
  f.key(0x2D, "n", platform::ModifierFlag::control | platform::ModifierFlag::option);
  auto sent = f.requestsOf(Message::applyMenuSearchShortcut);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].shortcut, (Shortcut{0x2D, Shortcut::control | Shortcut::option}));
  EXPECT_TRUE(f.channel->sentAny(Message::resumeHotKey));
  EXPECT_EQ(page->recorder().label().stringValue(), "Ctrl+Alt+N");
}

}  // namespace
}  // namespace kivo
