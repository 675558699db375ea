/*
 * Drives the Appearance tab of a settings window end to end. The fixture puts the window on a
 * recording channel; the tests work the controls by mouse, keyboard and accessibility, then read
 * back which messages went out, what the tab holds as saved or previewed, and how many haptic
 * ticks were requested. The channel's answer function plays Kivo, so a test changes the reply by
 * flipping a flag or swapping the function. State is loaded before the recorded messages are
 * cleared, so the counts start at zero for each test. The last two tests cover the grain levels
 * and snapshots of the tab.
 */
#include "KivoSettings/pages/AppearancePage.h"

#include <gtest/gtest.h>

#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Event.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/HeadlessDisplay.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using platform::Event;

// The settings window over a recording channel whose state reply carries `layout`, with the
// Appearance tab on show.
struct AppearanceFixture {
  // Declared before the window, so it is destroyed after the window that was built on its
  // appearance.
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;
  int widthChanges = 0;
  // While false the channel gives no reply at all. It is read at each request, so a test can let
  // the state load first and silence Kivo afterwards.
  bool answers = true;

  // The steps depend on their order: the platform runs before the window exists, and the channel
  // can answer before loadState() asks. Passing no layout gives a state reply that arrives but
  // carries none.
  explicit AppearanceFixture(std::optional<PanelLayout> layout) {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    window->setClient(channel);
    window->onPanelWidthChanged = [this] { ++widthChanges; };
    // The layout is captured by value because the function outlives the constructor's parameter.
    // Only the state message gets it back; previews and saves receive an otherwise empty reply.
    channel->answer = [this, layout](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      SettingsReply reply;
      if (message == Message::state) reply.panelLayout = layout;
      return reply;
    };
    window->loadState();
    // Drops what loading sent, so sent[0] is the first message a test causes.
    channel->sent.clear();
    window->makeKeyAndOrderFront();
    window->selectTab("Appearance");
    window->layoutIfNeeded();
    // The performer is reached through a free function and not owned by the fixture, so it is
    // emptied last, after the setup steps.
    platform::defaultHapticPerformer().requests.clear();
  }
  // The window goes first, while the simulated platform it was created under is still running.
  ~AppearanceFixture() {
    window.reset();
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  AppearancePage& tab() { return window->appearanceTab(); }
  // A request without a layout is listed as -1 rather than skipped, so comparing the whole list
  // also catches unexpected messages.
  std::vector<std::pair<Message, int>> sentWidths() const {
    std::vector<std::pair<Message, int>> out;
    for (const auto& entry : channel->sent) {
      out.push_back({entry.message, entry.request.panelLayout ? entry.request.panelLayout->width.extra : -1});
    }
    return out;
  }
  // The slider's knob centre for a value, in window coordinates.
  platform::Point knobAt(StopSlider& slider, double value) {
    // Finds the position by moving the knob there for a moment, then puts the old value back so
    // the slider is left as it was.
    double kept = slider.doubleValue();
    slider.setDoubleValue(value);
    auto knob = slider.knobRect();
    slider.setDoubleValue(kept);
    return slider.convertPointToView({knob.midX(), knob.midY()}, nullptr);
  }
  void mouse(Event::Type type, platform::Point at) { window->sendEvent(Event::mouse(type, at)); }
};

// The tests need this to differ from PanelLayout{}: the restore button is enabled for it, and an
// unwanted reply carrying it can be told from the defaults. The result card keeps its default.
PanelLayout customLayout() {
  PanelLayout layout;
  layout.width = PanelWidth(140);
  layout.paneHeight = PaneHeight(159);
  layout.rowHeight = RowHeight(44);
  layout.grain = PanelGrain(40);
  layout.animates = false;
  return layout;
}

TEST(AppearancePageTests, WithoutALayoutTheTabShowsTheDefaultsDisabledAndTheChromesOwnGrain) {
  AppearanceFixture f(std::nullopt);
  auto& tab = f.tab();
  EXPECT_FALSE(tab.hasAnswer());
  // With no answer the controls still hold values, those of a default layout, but none can be
  // changed.
  EXPECT_EQ(tab.layoutFromControls(), PanelLayout{});
  for (platform::Control* control : std::initializer_list<platform::Control*>{
           &tab.widthSlider(), &tab.heightSlider(), &tab.rowHeightSlider(), &tab.grainSlider(),
           &tab.resultCardSwitch(), &tab.animationsSwitch(), &tab.restoreButton()}) {
    EXPECT_FALSE(control->isEnabled()) << control->identifier();
  }
  EXPECT_EQ(f.window->settingsRoot().topGrain(), std::nullopt) << "level 100 leaves the chrome's own grain";
  EXPECT_EQ(tab.hint().stringValue(), "Drag to preview");
}

TEST(AppearancePageTests, KivosLayoutIsShownAndTheChromeTakesItsGrain) {
  AppearanceFixture f(customLayout());
  auto& tab = f.tab();
  EXPECT_TRUE(tab.hasAnswer());
  EXPECT_EQ(tab.layoutFromControls(), customLayout());
  EXPECT_TRUE(tab.widthSlider().isEnabled());
  EXPECT_TRUE(tab.restoreButton().isEnabled());
  EXPECT_EQ(f.window->settingsRoot().topGrain(), topGrainForLevel(PanelGrain(40)));
  EXPECT_EQ(f.window->savedPanelWidth(), PanelWidth(140));
}

TEST(AppearancePageTests, ADragPreviewsEachNewStopWithATickAndSavesOnceOnRelease) {
  AppearanceFixture f(PanelLayout{});
  auto& slider = f.tab().widthSlider();
  // All knob positions are taken before the button goes down, because knobAt() changes the
  // slider's value while it measures.
  auto start = f.knobAt(slider, 60);
  auto stop80 = f.knobAt(slider, 80), stop100 = f.knobAt(slider, 100), stop120 = f.knobAt(slider, 120);
  f.mouse(Event::Type::leftMouseDown, start);
  // Five moves but three new stops: the point 2 to the right of stop 100 and the return to 100
  // both stay on that stop, so they add neither a preview nor a tick.
  for (auto at : {stop80, stop100, platform::Point{stop100.x + 2, stop100.y}, stop100, stop120}) {
    f.mouse(Event::Type::leftMouseDragged, at);
  }
  EXPECT_TRUE(f.tab().previewedLayout().has_value());
  f.mouse(Event::Type::leftMouseUp, stop120);
  using P = std::pair<Message, int>;
  EXPECT_EQ(f.sentWidths(), (std::vector<P>{{Message::previewPanelLayout, 80},
                                            {Message::previewPanelLayout, 100},
                                            {Message::previewPanelLayout, 120},
                                            {Message::setPanelLayout, 120}}));
  EXPECT_EQ(platform::defaultHapticPerformer().requests.size(), 3u);
  EXPECT_EQ(f.tab().savedLayout().width, PanelWidth(120));
  EXPECT_FALSE(f.tab().previewedLayout().has_value());
  // One change of width for the whole drag, although three previews went out.
  EXPECT_EQ(f.widthChanges, 1);

  // A drag away and back to the saved stop still saves, since a preview was pending.
  f.channel->sent.clear();
  // The press lands on the knob at the saved 120 and sends nothing by itself. The preview of 100
  // has already left the saved width, so releasing at 120 must send a save to settle it.
  f.mouse(Event::Type::leftMouseDown, stop120);
  f.mouse(Event::Type::leftMouseDragged, stop100);
  f.mouse(Event::Type::leftMouseDragged, stop120);
  f.mouse(Event::Type::leftMouseUp, stop120);
  EXPECT_EQ(f.sentWidths(), (std::vector<P>{{Message::previewPanelLayout, 100},
                                            {Message::previewPanelLayout, 120},
                                            {Message::setPanelLayout, 120}}));
  EXPECT_EQ(f.widthChanges, 2) << "a previewed other width saved back is a change of width for the panel";
}

TEST(AppearancePageTests, KeyboardAndAccessibilityStepsSaveAtOnceWithATick) {
  AppearanceFixture f(PanelLayout{});
  auto& root = *f.window->contentView();
  // Keyboard alone (full keyboard access on): Tab reaches every control of the tab in order,
  // arrows step the sliders, Space flips the switches.
  platform::displayOptions().fullKeyboardAccess = true;
  std::vector<std::string> reached;
  // Twelve presses leave room for other controls in the focus order besides the seven listed, and
  // each identifier is recorded on its first visit only. The arrow and Space are sent on every
  // visit, though, so the exact tick count below also needs those two controls to be visited once;
  // more presses could change it.
  for (int i = 0; i < 12; ++i) {
    f.window->sendEvent(Event::keyDown(platform::KeyCode::tab, "\t"));
    if (auto* view = dynamic_cast<platform::View*>(f.window->firstResponder())) {
      if (view->identifier().starts_with("kivo.appearance.") &&
          std::find(reached.begin(), reached.end(), view->identifier()) == reached.end()) {
        reached.push_back(view->identifier());
      }
      if (view->identifier() == "kivo.appearance.rowHeight") {
        f.window->sendEvent(Event::arrow(platform::KeyCode::rightArrow));
      }
      if (view->identifier() == "kivo.appearance.resultCard") {
        f.window->sendEvent(Event::keyDown(platform::KeyCode::space, " "));
      }
    }
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"kivo.appearance.width", "kivo.appearance.height",
                                               "kivo.appearance.rowHeight", "kivo.appearance.grain",
                                               "kivo.appearance.resultCard", "kivo.appearance.animations",
                                               "kivo.appearance.restore"}));
  // Stops the test before the indexing below if a save is absent.
  ASSERT_GE(f.channel->sent.size(), 2u);
  EXPECT_EQ(f.channel->sent[0].message, Message::setPanelLayout);
  EXPECT_EQ(f.channel->sent[0].request.panelLayout->rowHeight, RowHeight(40));
  EXPECT_EQ(f.channel->sent[1].request.panelLayout->showsResultCard, false);
  // A save carries the whole layout, so the switch's request repeats the row height of 40 that the
  // arrow key set just before.
  EXPECT_EQ(f.channel->sent[1].request.panelLayout->rowHeight, RowHeight(40)) << "the other values as shown";
  EXPECT_EQ(platform::defaultHapticPerformer().requests.size(), 2u) << "the slider stop and the switch each tick once";

  f.channel->sent.clear();
  auto* grain = testing::findElement(root, "kivo.appearance.grain");
  ASSERT_NE(grain, nullptr);
  // A decrement raises the level, here from 100 to 110: this slider runs against the numbers of
  // the level.
  EXPECT_TRUE(grain->accessibilityPerformDecrement());
  ASSERT_EQ(f.channel->sent.size(), 1u);
  EXPECT_EQ(f.channel->sent[0].request.panelLayout->grain, PanelGrain(110));
  EXPECT_EQ(f.window->settingsRoot().topGrain(), topGrainForLevel(PanelGrain(110)));
}

TEST(AppearancePageTests, RestoreDefaultsSavesTheDefaultOnceAndTheRepliesAreNotApplied) {
  AppearanceFixture f(customLayout());
  auto& restore = f.tab().restoreButton();
  ASSERT_TRUE(restore.isEnabled());
  EXPECT_TRUE(restore.sendAction());
  ASSERT_EQ(f.channel->sent.size(), 1u);
  EXPECT_EQ(f.channel->sent[0].message, Message::setPanelLayout);
  EXPECT_EQ(f.channel->sent[0].request.panelLayout, PanelLayout{});
  // Nothing is left to restore once the saved layout equals the default.
  EXPECT_FALSE(restore.isEnabled());
  f.tab().commit(PanelLayout{});
  EXPECT_EQ(f.channel->sent.size(), 1u) << "the saved default again, with no preview pending, sends nothing";

  // Kivo's answer to a save carries another layout: the tab keeps what it committed.
  f.channel->answer = [](Message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    reply.panelLayout = customLayout();
    return reply;
  };
  EXPECT_TRUE(f.tab().animationsSwitch().accessibilityPerformPress());
  // The press starts from the restored defaults, so only the animations differ. Had the reply been
  // applied, the width would be 140 and the grain 40.
  PanelLayout expected;
  expected.animates = false;
  EXPECT_EQ(f.tab().savedLayout(), expected);
  EXPECT_EQ(f.tab().layoutFromControls(), expected);
}

TEST(AppearancePageTests, AnUnansweredSaveIsSentOnceMore) {
  AppearanceFixture f(PanelLayout{});
  // Silenced only now, after the constructor has loaded the state.
  f.answers = false;
  f.tab().commit(customLayout());
  // The first attempt and one retry, after which the window gives up.
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::setPanelLayout, Message::setPanelLayout}));
  f.channel->sent.clear();
  SettingsRequest request;
  request.panelLayout = customLayout();
  f.window->sendAppearance(Message::previewPanelLayout, request);
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::previewPanelLayout})) << "a preview is not retried";
}

TEST(AppearancePageTests, TopGrainLevels) {
  EXPECT_EQ(topGrainForLevel(PanelGrain(100)), std::nullopt);
  // Level 0 still yields a grain of its own, with alpha 0; no value at all is the result for level
  // 100.
  auto zero = topGrainForLevel(PanelGrain(0));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->chromeLight.alpha, 0);
  EXPECT_EQ(zero->chromeLight.passes, 2);
  struct Case {
    int level;
    int chromeLight, pillLight, chromeLightPasses, pillLightPasses;
  };
  // Alphas are written in 255ths, so level 10 expects 22 / 255, about 0.086, for the light chrome.
  // Alpha and passes have to be read together: from 130 to 140 the chrome's alpha drops from 250
  // to 167 while its passes rise from 2 to 3.
  for (auto c : {Case{10, 22, 35, 2, 3}, Case{130, 250, 238, 2, 3}, Case{140, 167, 250, 3, 3}, Case{150, 177, 186, 3, 4}}) {
    auto grain = topGrainForLevel(PanelGrain(c.level));
    ASSERT_TRUE(grain) << c.level;
    EXPECT_DOUBLE_EQ(grain->chromeLight.alpha, c.chromeLight / 255.0) << c.level;
    EXPECT_DOUBLE_EQ(grain->pillLight.alpha, c.pillLight / 255.0) << c.level;
    EXPECT_EQ(grain->chromeLight.passes, c.chromeLightPasses) << c.level;
    EXPECT_EQ(grain->pillLight.passes, c.pillLightPasses) << c.level;
    EXPECT_EQ(grain->chromeDark.passes, 1);
    EXPECT_EQ(grain->pillDark.passes, 2);
  }
}

TEST(AppearancePageTests, RendersUnansweredAndAnsweredInLightAndDark) {
  for (bool answered : {false, true}) {
    AppearanceFixture f(answered ? std::optional<PanelLayout>(customLayout()) : std::nullopt);
    for (const char* look : {"light", "dark"}) {
      f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                  : qor::QorAppearancePreference::light);
      f.env.advance(0.5);
      f.window->layoutIfNeeded();
      // Success of the snapshot is all that is asserted; the looks are not compared. The four
      // artifacts get separate names, such as appearance-tab-unanswered-light.
      ASSERT_TRUE(platform::HeadlessDisplay::snapshot(*f.window, 1));
      platform::HeadlessDisplay::writeArtifact(
          *f.window, std::string("appearance-tab-") + (answered ? "answered-" : "unanswered-") + look);
    }
  }
}

}  // namespace
}  // namespace kivo
