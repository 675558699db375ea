/*
 * Drives the window-management page inside a settings window and checks both sides of each action:
 * the messages sent and what the page shows after the reply. FeaturesFixture plays Kivo. Its
 * fields hold the current features and keys, a setter message overwrites them, and the reply
 * carries them back, so checks made after an action see a full round trip. A test sets the fields,
 * calls open(), then works the switches, chord fields, snap menu or restore button. Changing a
 * field after open() does not alter the page until another reply is applied. Tests that check
 * traffic clear the channel's list first, so only their own action is counted.
 */
#include "KivoSettings/pages/FeaturesOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Feature = WindowFeatures::Feature;
using Chord = WindowKeys::Chord;
using platform::Event;
namespace ModifierFlag = platform::ModifierFlag;

constexpr ModifierKeys ctrl = ModifierKeys::control();
constexpr ModifierKeys opt = ModifierKeys::option();
constexpr ModifierKeys shift = ModifierKeys::shift();
constexpr ModifierKeys cmd = ModifierKeys::command();
constexpr ModifierKeys fn = ModifierKeys::function();

// The settings window over a recording channel that answers the window-management messages
// as Kivo does (it keeps what it is sent), with the page open.
struct FeaturesFixture {
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;
  bool enabled = true;
  bool accessibility = true;
  // When false, a request gets no reply and is dropped before a setter can store anything, so
  // features and keys keep their values.
  bool answers = true;
  WindowFeatures features;
  WindowKeys keys;

  // The answer function has to be in place before loadState(), so that whatever the window asks
  // while loading is already answered from the fields above.
  FeaturesFixture() {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    window->setClient(channel);
    // Reads the fixture at the time of each request, so a test may change a field between two
    // messages. It captures this, so the fixture must stay where it was built.
    channel->answer = [this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // Setters are stored before the reply is built, so the reply to a change already holds the
      // new value.
      if (message == Message::setWindowManagementFeatures && request.features) features = *request.features;
      if (message == Message::setWindowKeys && request.windowKeys) keys = *request.windowKeys;
      SettingsReply reply;
      reply.isEnabled = enabled;
      reply.hasAccessibility = accessibility;
      reply.features = features;
      reply.windowKeys = keys;
      return reply;
    };
    window->loadState();
    window->makeKeyAndOrderFront();
    window->selectTab("Features");
    window->layoutIfNeeded();
  }
  // The window goes first, while the simulated platform is still running. Left to member
  // destruction it would outlive stop(), because members are destroyed after this body has run.
  ~FeaturesFixture() {
    window.reset();
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  // Clears the list before opening, so afterwards it holds just what opening the page sent. The
  // clock is moved on and the layout settled before the page is handed out. The reference must not
  // be used once the fixture is gone.
  FeaturesOverlay& open() {
    channel->sent.clear();
    window->openFeaturePage(KivoModule::windowManagement);
    env.advance(0.5);
    window->layoutIfNeeded();
    return *dynamic_cast<FeaturesOverlay*>(window->featurePage(KivoModule::windowManagement));
  }
  // The keys of each setWindowKeys message, in the order sent; suspend, resume and feature
  // messages are left out. It reads the optional directly, so such a message must carry keys.
  std::vector<WindowKeys> sentKeys() const {
    std::vector<WindowKeys> out;
    for (const auto& entry : channel->sent) {
      if (entry.message == Message::setWindowKeys) out.push_back(*entry.request.windowKeys);
    }
    return out;
  }
};

TEST(FeaturesOverlayTests, OpeningAsksAndShowsKivosValues) {
  FeaturesFixture f;
  f.features.snap = false;
  // The arguments are the move, resize, snap and desktop keys in that order: here Alt+Super,
  // Shift+Super, Alt and Ctrl. They differ from the standard keys, so the labels below can only be
  // right if the reply was used.
  f.keys = WindowKeys(cmd | opt, shift | cmd, opt, ctrl);
  auto& page = f.open();
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::windowManagementFeatures}));
  EXPECT_EQ(f.window->shownOverlay(), &page);
  EXPECT_FALSE(page.featureSwitch(Feature::snap).isOn());
  EXPECT_TRUE(page.featureSwitch(Feature::move).isOn());
  EXPECT_TRUE(page.featureSwitch(Feature::move).isEnabled());
  EXPECT_EQ(page.chordField(Chord::move).label().stringValue(), "Alt+Super");
  EXPECT_EQ(page.explanationLabel(Feature::snap).text(), "While holding Alt+Super, tap Alt again, then point left, right, or up.");
  // Only the number keys follow the desktop chord, here Ctrl. The arrow keys in the text stay
  // Ctrl+Super.
  EXPECT_EQ(page.explanationLabel(Feature::spaces).text(),
            "Three-finger swipes, Ctrl+Super+← Ctrl+Super+→ and Ctrl+1 to Ctrl+9 switch desktops instantly.");
  // The choices are the modifiers of the move chord, Alt+Super, and not the full set of modifiers.
  EXPECT_EQ(page.snapField().choices(), (std::vector<ModifierKeys>{opt, cmd}));
  EXPECT_TRUE(page.restoreButton().isEnabled());
}

// Without a usable answer the page shows the standard keys with every control disabled. The
// accessibility bus is not asked about: moving windows needs no permission on X11.
TEST(FeaturesOverlayTests, NoUsableAnswerDisablesEverything) {
  // Variant 0 gives no reply at all, variant 1 a reply whose isEnabled is false. The page must
  // treat both alike.
  for (int variant : {0, 1}) {
    FeaturesFixture f;
    // Non-standard keys make the defaults() check below meaningful: in variant 1 the reply does
    // carry these keys, and the page must still show the standard ones.
    f.keys = WindowKeys(cmd | opt, shift | cmd, opt, ctrl);
    f.answers = variant != 0;
    f.enabled = variant != 1;
    f.accessibility = variant != 2;
    auto& page = f.open();
    for (Feature feature : WindowFeatures::allFeatures) {
      EXPECT_FALSE(page.featureSwitch(feature).isEnabled()) << variant;
      EXPECT_FALSE(page.featureSwitch(feature).isOn()) << variant;
    }
    EXPECT_FALSE(page.chordField(Chord::move).isEnabled());
    EXPECT_FALSE(page.snapField().isEnabled());
    EXPECT_FALSE(page.restoreButton().isEnabled());
    EXPECT_EQ(page.keys(), WindowKeys::defaults());
    EXPECT_EQ(page.explanationLabel(Feature::snap).text(),
              "While holding Ctrl+Super, tap Ctrl again, then point left, right, or up.");
  }
  FeaturesFixture off;
  off.accessibility = false;
  auto& page = off.open();
  EXPECT_TRUE(page.chordField(Chord::move).isEnabled()) << "the bus being off changes nothing here";
}

TEST(FeaturesOverlayTests, FlippingASwitchSendsAllSixFeatures) {
  FeaturesFixture f;
  auto& page = f.open();
  f.channel->sent.clear();
  page.featureSwitch(Feature::throwToSpace).toggle();
  ASSERT_EQ(f.channel->sent.size(), 1u);
  EXPECT_EQ(f.channel->sent[0].message, Message::setWindowManagementFeatures);
  // Default-constructed features are also what the fixture starts with, so equality shows that the
  // message carries the whole set, with the one switch changed and the others untouched.
  WindowFeatures expected;
  expected.throwToSpace = false;
  EXPECT_EQ(f.channel->sent[0].request.features, expected);
  EXPECT_FALSE(page.featureSwitch(Feature::throwToSpace).isOn());
}

// Each recorded chord in its role: the rejection shown under its feature (nothing sent), or
// the keys sent.
TEST(FeaturesOverlayTests, RecordedChordsAreCheckedBeforeSending) {
  struct Case {
    Chord chord;
    ModifierKeys recorded;
    Feature shownUnder;
    std::string rejection;  // empty: sent
    // Empty along with an empty rejection is the third outcome: the chord is already in place, so
    // there is neither a message nor a text.
    std::optional<WindowKeys> sent;
  };
  // Unless replaced below, the starting keys are move Ctrl+Super, resize Alt+Super, snap Ctrl and
  // desktop Alt. So Ctrl+Super recorded for resize collides with move, and Alt+Super recorded for
  // move collides with resize. Where the new move chord lacks Ctrl, the snap key cannot stay:
  // Alt+Shift+Super and Alt+Shift both give Alt, which comes before Shift and Super in the
  // modifier order.
  const std::vector<Case> cases = {
      {Chord::desktop, shift, Feature::spaces, "Not saved: Shift alone would type !, @ and so on.", {}},
      {Chord::resize, ctrl | cmd, Feature::resize, "Not saved: already used by Move windows.", {}},
      {Chord::move, opt | cmd, Feature::move, "Not saved: already used by Resize windows.", {}},
      {Chord::move, cmd | shift | opt, Feature::move, "", WindowKeys(cmd | shift | opt, shift | cmd, opt, opt)},
      {Chord::move, cmd, Feature::move, "Not saved: use at least two keys.", {}},
      {Chord::desktop, ModifierKeys::none(), Feature::spaces, "Not saved: use at least one key.", {}},
      {Chord::resize, fn | opt | shift, Feature::resize, "Not saved: Fn can’t be part of it.", {}},
      {Chord::move, ctrl | cmd, Feature::move, "", {}},  // the chord in place: nothing happens
      // The snap key left the move chord: it becomes the new chord's first modifier.
      {Chord::move, opt | shift, Feature::move, "", WindowKeys(opt | shift, shift | cmd, opt, ctrl)},
  };
  for (const auto& c : cases) {
    FeaturesFixture f;
    f.keys = WindowKeys(ctrl | cmd, opt | cmd, ctrl, opt);
    // The two cases that send keys start from resize Shift+Super, and the second also from desktop
    // Ctrl. The expected keys then differ from the starting ones only in move and snap. They are
    // picked out by chord and recorded keys, so a new case with the same pair would get these
    // starting keys too.
    if (c.chord == Chord::move && c.recorded == (cmd | shift | opt)) f.keys = WindowKeys(ctrl | cmd, shift | cmd, ctrl, opt);
    if (c.chord == Chord::move && c.recorded == (opt | shift)) f.keys = WindowKeys(ctrl | cmd, shift | cmd, ctrl, ctrl);
    auto& page = f.open();
    f.channel->sent.clear();
    // Hands the chord to the page directly, without key events; the next test goes through the
    // recorder itself.
    page.chordRecorded(c.recorded, c.chord);
    if (!c.rejection.empty()) {
      EXPECT_EQ(page.explanationLabel(c.shownUnder).text(), c.rejection);
      EXPECT_TRUE(f.channel->sent.empty()) << c.rejection;
      // Starting a new recording takes the text away again.
      page.chordField(c.chord).beginRecording();
      EXPECT_NE(page.explanationLabel(c.shownUnder).text(), c.rejection);
      EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::suspendWindowKeys}));
      // beginRecording() suspended Kivo's window keys, and they stay suspended until the resume
      // message that ending the recording sends.
      page.stopChordRecording();
      EXPECT_EQ(f.channel->messages().back(), Message::resumeWindowKeys);
    } else if (c.sent) {
      EXPECT_EQ(f.sentKeys(), (std::vector<WindowKeys>{*c.sent}));
      EXPECT_EQ(page.keys(), *c.sent) << "Kivo's answer is shown";
    } else {
      EXPECT_TRUE(f.channel->sent.empty());
    }
  }
}

TEST(FeaturesOverlayTests, AChordRecordedWithKeysReachesKivo) {
  FeaturesFixture f;
  auto& page = f.open();
  f.channel->sent.clear();
  auto& field = page.chordField(Chord::desktop);
  // Until one is chosen the desktop's own keys jump to desktops, and the field names theirs.
  EXPECT_EQ(field.label().stringValue(), "Ctrl+Super");
  field.beginRecording();
  field.flagsChanged(Event::flagsChanged(ModifierFlag::control | ModifierFlag::option));
  // An event with no flags means that all modifiers were released. That ends the recording and
  // takes the chord held before it, Ctrl+Alt.
  field.flagsChanged(Event::flagsChanged(0));
  // The order matters here: the window keys are resumed first, and the new chord is sent after
  // that, outside the suspend and resume pair.
  EXPECT_EQ(f.channel->messages(),
            (std::vector<Message>{Message::suspendWindowKeys, Message::resumeWindowKeys, Message::setWindowKeys}));
  EXPECT_EQ(field.label().stringValue(), "Ctrl+Alt");
  EXPECT_EQ(page.explanationLabel(Feature::spaces).text(),
            "Three-finger swipes, Ctrl+Super+← Ctrl+Super+→ and Ctrl+Alt+1 to Ctrl+Alt+9 switch desktops instantly.");
  EXPECT_TRUE(page.restoreButton().isEnabled());
}

// Alt alone is the stock chord, which stands for the desktop's keys until chosen: recorded, it is
// the person's choice all the same.
TEST(FeaturesOverlayTests, TheStockDesktopChordRecordedIsChosen) {
  FeaturesFixture f;
  auto& page = f.open();
  f.channel->sent.clear();
  auto& field = page.chordField(Chord::desktop);
  ASSERT_EQ(field.label().stringValue(), "Ctrl+Super");
  field.beginRecording();
  field.flagsChanged(Event::flagsChanged(ModifierFlag::option));
  field.flagsChanged(Event::flagsChanged(0));
  auto sent = f.sentKeys();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].desktop, opt);
  // The desktop value is Alt both before and after, so this flag is what tells a chosen Alt from
  // the stock one. It is why the field changes from Ctrl+Super to Alt.
  EXPECT_TRUE(sent[0].desktopChosen);
  EXPECT_EQ(field.label().stringValue(), "Alt");
  EXPECT_EQ(page.explanationLabel(Feature::spaces).text(),
            "Three-finger swipes, Ctrl+Super+← Ctrl+Super+→ and Alt+1 to Alt+9 switch desktops instantly.");
  // Once chosen, recording it again changes nothing.
  f.channel->sent.clear();
  page.chordRecorded(opt, Chord::desktop);
  EXPECT_TRUE(f.channel->sent.empty());
}

TEST(FeaturesOverlayTests, TheSnapMenuOffersTheMoveChordsModifiers) {
  FeaturesFixture f;
  auto& page = f.open();
  EXPECT_EQ(page.snapField().choices(), (std::vector<ModifierKeys>{ctrl, cmd}));
  f.channel->sent.clear();
  // The standard move chord is Ctrl+Super with Ctrl as its snap key, so choosing Ctrl is no
  // change, while choosing Super replaces only the third value.
  page.snapKeyChosen(ctrl);
  EXPECT_TRUE(f.channel->sent.empty()) << "the key in place";
  page.snapKeyChosen(cmd);
  EXPECT_EQ(f.sentKeys(), (std::vector<WindowKeys>{WindowKeys(ctrl | cmd, shift | cmd, cmd, opt)}));
  EXPECT_EQ(page.snapField().selected(), cmd);
}

TEST(FeaturesOverlayTests, RestoreDefaultsAsksFirst) {
  FeaturesFixture f;
  auto& page = f.open();
  EXPECT_FALSE(page.restoreButton().isEnabled()) << "the standard keys are shown";
  f.keys = WindowKeys(ctrl | opt, shift | cmd, ctrl, opt);
  // Calls the answer function directly, so the page receives the changed keys as a reply without
  // having asked for them.
  page.apply(f.channel->answer(Message::windowManagementFeatures, {}), false);
  ASSERT_TRUE(page.restoreButton().isEnabled());
  // Cancel has to come first: it leaves the non-standard keys in place, so the button is still
  // enabled for the second round. After a confirmed restore it is disabled, and a further click
  // could not bring up the sheet.
  for (int answer : {platform::Alert::secondButtonReturn, platform::Alert::firstButtonReturn}) {
    f.channel->sent.clear();
    page.restoreButton().performClick();
    auto* sheet = f.window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    f.window->endSheet(*sheet, answer);
    if (answer == platform::Alert::secondButtonReturn) {
      EXPECT_TRUE(f.channel->sent.empty()) << "Cancel sends nothing";
    } else {
      EXPECT_EQ(f.sentKeys(), (std::vector<WindowKeys>{WindowKeys::defaults()}));
    }
  }
  EXPECT_FALSE(page.restoreButton().isEnabled());
}

// Closing must end the recording by itself, or Kivo's window keys would stay suspended with no
// field left to resume them. The page is read after close(), so closing must not destroy it.
TEST(FeaturesOverlayTests, ClosingTheWindowWhileRecordingResumesTheWindowKeys) {
  FeaturesFixture f;
  auto& page = f.open();
  f.channel->sent.clear();
  page.chordField(Chord::move).beginRecording();
  ASSERT_TRUE(page.chordField(Chord::move).isRecording());
  f.window->close();
  EXPECT_FALSE(page.chordField(Chord::move).isRecording());
  EXPECT_TRUE(f.channel->sentAny(Message::resumeWindowKeys));
}

// Every control is found in the accessibility tree and works by a press, as a keyboard user
// and an assistive tool reach it.
TEST(FeaturesOverlayTests, EveryControlIsReachableThroughAccessibility) {
  FeaturesFixture f;
  auto& page = f.open();
  for (Feature feature : WindowFeatures::allFeatures) {
    // Identifiers are built from the feature's raw value, so changing a raw value also changes the
    // name by which its switch, explanation and keys are found.
    std::string key = "kivo.featuresOverlay." + std::string(WindowFeatures::rawValue(feature));
    auto* toggle = testing::findElement(*f.window, key);
    ASSERT_NE(toggle, nullptr) << key;
    f.channel->sent.clear();
    EXPECT_TRUE(toggle->accessibilityPerformPress());
    EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::setWindowManagementFeatures})) << key;
    EXPECT_NE(testing::findElement(*f.window, key + ".explanation"), nullptr) << key;
  }
  // These features have a key field beside their switch: a chord recorder for move, resize and
  // spaces, and the modifier menu for snap.
  for (const char* key : {"windowManagementMove", "windowManagementResize", "windowManagementSnap",
                          "windowManagementSpaces"}) {
    EXPECT_NE(testing::findElement(*f.window, std::string("kivo.featuresOverlay.") + key + ".keys"), nullptr) << key;
  }
  EXPECT_NE(testing::findElement(*f.window, "kivo.featuresOverlay.restore"), nullptr);
  auto* recorder = testing::findElement(*f.window, "kivo.featuresOverlay.windowManagementMove.keys");
  ASSERT_NE(recorder, nullptr);
  EXPECT_TRUE(recorder->accessibilityPerformPress());
  EXPECT_TRUE(page.chordField(Chord::move).isRecording());
  // Space on a switch flips it, as it does for a keyboard user who tabbed to it.
  page.stopChordRecording();
  f.channel->sent.clear();
  bool before = page.featureSwitch(Feature::menuBar).isOn();
  page.featureSwitch(Feature::menuBar).keyDown(Event::keyDown(49, " "));
  EXPECT_NE(page.featureSwitch(Feature::menuBar).isOn(), before);
  // Escape closes the page through Done.
  page.cancelOperation();
  // The overlay is checked only after the clock has moved on, as open() does when the page comes
  // in.
  f.env.advance(0.5);
  EXPECT_EQ(f.window->shownOverlay(), nullptr);
}

TEST(FeaturesOverlayTests, Renderings) {
  for (const char* look : {"light", "dark"}) {
    // 0 leaves requests unanswered, 1 shows the standard keys, and 2 fills the page with long
    // chords, including all four modifiers for move.
    for (int data : {0, 1, 2}) {
      FeaturesFixture f;
      f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                  : qor::QorAppearancePreference::light);
      f.answers = data != 0;
      if (data == 2) f.keys = WindowKeys(ctrl | opt | shift | cmd, opt | cmd, ctrl, ctrl | opt | shift);
      auto& page = f.open();
      // Shift alone is refused for desktops, so the full picture also contains a rejection text
      // while the keys stay as they were.
      if (data == 2) page.chordRecorded(shift, Chord::desktop);
      f.env.advance(0.5);
      f.window->layoutIfNeeded();
      const char* what = data == 0 ? "empty" : data == 1 ? "typical" : "full";
      // Asserts only that a snapshot can be taken. The picture is written out under a name such as
      // page-window-features-full-dark and is not compared with anything here.
      ASSERT_TRUE(platform::HeadlessDisplay::snapshot(*f.window, 1));
      platform::HeadlessDisplay::writeArtifact(*f.window, std::string("page-window-features-") + what + "-" + look);
    }
  }
}

}  // namespace
}  // namespace kivo
