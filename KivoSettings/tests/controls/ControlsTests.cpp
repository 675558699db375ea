// The settings program's own controls: the square switch, the recorder fields, the pop-up
// choices and the pause of the system's hot keys.
#include <gtest/gtest.h>

#include <any>

#include "KivoSettings/controls/ChordRecorderView.h"
#include "KivoSettings/controls/KeyMenuField.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/PopUpChoices.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SimulatedWindowServer.h"
#include "platform/system/SystemLibraries.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Event.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using platform::Event;
namespace ModifierFlag = platform::ModifierFlag;
namespace KeyCode = platform::KeyCode;

// A window that hosts the controls under test, so that first-responder changes happen as they
// do on screen.
struct Host {
  // Members are destroyed in reverse order, so the window goes before the environment it was made
  // in. Keep env first when adding members here.
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<platform::Window> window =
      std::make_shared<platform::Window>(platform::Rect{0, 0, 400, 200}, platform::WindowStyle::titled);
  // Views are default-constructed, so a control whose constructor needs arguments is added by
  // hand, as the list row is further down. The frame is in the content view's coordinates.
  template <class V>
  std::shared_ptr<V> add(platform::Rect frame) {
    auto view = std::make_shared<V>();
    view->setFrame(frame);
    window->contentView()->addSubview(view);
    return view;
  }
};

// The events go straight to the switch's own handlers, not through the window. The click at {20,
// 20} lies inside the frame, which covers x 10 to 40 and y 10 to 28.
TEST(SquareSwitchTests, TogglesSendOnceAndSlideOnlyAfterTheFirstValue) {
  Host host;
  auto toggle = host.add<SquareSwitch>({10, 10, 30, 18});
  std::vector<bool> seen;
  toggle->onAction = [&](platform::Control& control) { seen.push_back(static_cast<SquareSwitch&>(control).isOn()); };
  // The performer is reached through a global function and may hold requests from earlier tests.
  // Emptying it first makes the later count of 1 belong to this click alone.
  platform::defaultHapticPerformer().requests.clear();

  toggle->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  EXPECT_EQ(seen, std::vector<bool>{true}) << "the target reads the new state";
  EXPECT_EQ(toggle->knobProgress(), 1) << "the first toggle jumps";
  EXPECT_EQ(platform::defaultHapticPerformer().requests.size(), 1u);

  // Space turns the switch back off, so the knob travels from 1 to 0.
  toggle->keyDown(Event::keyDown(KeyCode::space, " "));
  EXPECT_TRUE(toggle->isAnimating()) << "the second one slides";
  // 0.11 s into the slide the knob has to be somewhere in the middle. The wide bounds of 0.2 and
  // 0.8 leave the exact easing open. The next step brings the total to 0.23 s, by which time the
  // slide must be over and the knob exactly at 0.
  host.env.advance(0.11);
  EXPECT_GT(toggle->knobProgress(), 0.2);
  EXPECT_LT(toggle->knobProgress(), 0.8);
  host.env.advance(0.12);
  EXPECT_EQ(toggle->knobProgress(), 0);
  EXPECT_FALSE(toggle->isAnimating());

  // The two entries already seen come from the click and from Space. A third would mean that the
  // switch had taken Return for itself.
  toggle->keyDown(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(seen.size(), 2u) << "Return passes on";
}

// apply is the way in for values that come from outside, while a click or a key is the person's
// own change. Only the latter may call onAction, otherwise a value would echo back to where it
// came from. The counter has to stay at 0 to the end.
TEST(SquareSwitchTests, ApplyShowsKivosValueAndNoneDisables) {
  Host host;
  auto toggle = host.add<SquareSwitch>({10, 10, 30, 18});
  int actions = 0;
  toggle->onAction = [&](platform::Control&) { ++actions; };
  toggle->apply(true);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(toggle->knobProgress(), 1) << "the first value jumps into place";
  // No value disables the switch and shows it as off. A first value has been shown by now, so the
  // knob slides from 1 to 0 instead of jumping.
  toggle->apply(std::nullopt);
  EXPECT_FALSE(toggle->isEnabled());
  EXPECT_FALSE(toggle->isOn());
  EXPECT_TRUE(toggle->isAnimating());
  // The slide to off has to finish first, or the check after apply(false) would still see the old
  // animation and not tell whether the new value started one.
  host.env.advance(0.3);
  toggle->apply(false);
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_FALSE(toggle->isAnimating()) << "the value it shows moves nothing";
  EXPECT_EQ(actions, 0) << "values from Kivo send nothing back";

  // Here the switch is disabled directly and not by an empty value. Mouse, accessibility press and
  // keyboard focus are separate ways in, so each one is tried.
  toggle->setEnabled(false);
  toggle->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  EXPECT_FALSE(toggle->accessibilityPerformPress());
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(actions, 0);
  EXPECT_FALSE(toggle->acceptsFirstResponder());
}

TEST(SquareSwitchTests, GeometryAndColours) {
  Host host;
  auto toggle = host.add<SquareSwitch>({10, 10, 30, 18});
  EXPECT_EQ(toggle->firstBaselineOffsetFromTop(), 14);
  // At full progress the 14-point knob starts at x 14 and ends at 28, which leaves 2 points of the
  // 30-point width. Vertically it runs from 2 to 16 of 18, so the margin is 2 there as well.
  toggle->setKnobProgress(1);
  EXPECT_EQ(toggle->knobRect(), (platform::Rect{14, 2, 14, 14}));
  auto light = platform::Appearance::named(platform::Appearance::aqua);
  auto dark = platform::Appearance::named(platform::Appearance::darkAqua);
  EXPECT_EQ(SettingsColors::switchTrackOff().resolved(*light), platform::Color::white(0, 0.16));
  EXPECT_EQ(SettingsColors::switchTrackOff().resolved(*dark), platform::Color::white(1, 0.2));
  // trackColor takes no appearance as an argument, so it is called with the light one current to
  // match the colours resolved by hand. Halfway, each component is the mean of off and on: the off
  // track is black, so red is half of the on colour's, and alpha is (0.16 + 1) / 2 = 0.58.
  light->performAsCurrent([&] {
    toggle->setKnobProgress(0.5);
    platform::Color half = toggle->trackColor();
    platform::Color on = SettingsColors::switchTrackOn().resolved(*light);
    EXPECT_NEAR(half.red, on.red / 2, 1e-9);
    EXPECT_NEAR(half.alpha, (0.16 + 1) / 2, 1e-9);
  });
  EXPECT_EQ(SettingsColors::tabAccent().resolved(*light), platform::Color::sRGB(0, 122.0 / 255, 1));
  EXPECT_EQ(toggle->accessibilityRole(), platform::AccessibilityRole::checkBox);
}

// The text row of the lists: the badge is the warning triangle alone, 16 points wide and 23
// from the row's end, and the detail ends 6 points before it, whether or not it shows.
TEST(ListTextRowTests, TheBadgeTakesOnlyItsOwnWidth) {
  Host host;
  auto row = std::make_shared<ListTextRowView>("kivo.test.row", nullptr, 32);
  row->setFrame({0, 0, 400, 32});
  host.window->contentView()->addSubview(row);
  row->name().setStringValue("Tak");
  row->detail().setStringValue(";tak");
  row->badge().setContentTintColor(platform::DynamicColor::systemRed());
  // Hiding the badge must not move the detail text. In a row 400 points wide the badge runs from
  // 361 to 377 and the detail ends at 355, in both rounds.
  for (bool hidden : {false, true}) {
    row->badge().setHidden(hidden);
    row->layoutSubtreeIfNeeded();
    platform::Rect badge = row->badge().convertRectToView(row->badge().bounds(), row.get());
    platform::Rect detail = row->detail().convertRectToView(row->detail().bounds(), row.get());
    EXPECT_DOUBLE_EQ(badge.width(), 16) << hidden;
    EXPECT_DOUBLE_EQ(badge.maxX(), 400 - 23) << hidden;
    EXPECT_DOUBLE_EQ(detail.maxX(), badge.minX() - 6) << hidden;
  }
  // The loop leaves the badge hidden, and the snapshot below needs it visible.
  row->badge().setHidden(false);
  EXPECT_TRUE(row->badge().title().empty());
  EXPECT_EQ(row->badge().symbolName(), "exclamationmark.triangle.fill");
  EXPECT_EQ(row->badge().accessibilityLabel(), "Kivo does not have access");
  host.window->makeKeyAndOrderFront();
  auto image = platform::HeadlessDisplay::snapshot(*host.window);
  ASSERT_TRUE(image);
  platform::HeadlessDisplay::writeArtifact(*host.window, "list-text-row-badge");
  // The triangle's lower part, left of its mark, in the tint.
  platform::Rect badge = row->badge().convertRectToView(row->badge().bounds(), nullptr);
  // View coordinates count y from the bottom and image rows count from the top, so the row is
  // flipped: the last row index, pixelHeight - 1, less the scaled height. Both offsets are in
  // points and are scaled before they are cut to whole pixels.
  auto pixel = image->pixel(static_cast<int>((badge.midX() - 3) * image->scale()),
                            image->pixelHeight() - 1 - static_cast<int>((badge.midY() - 3) * image->scale()));
  // The bounds are loose so that the exact shade of the system red does not matter. Requiring
  // little green as well rules out white and light grey, which would pass the test on red alone.
  EXPECT_GT(pixel.red, 180);
  EXPECT_LT(pixel.green, 100);
}

struct RecorderLog {
  std::vector<std::string> events;
  // The callback keeps a pointer to this log and a copy of the name. The log must therefore stay
  // in place for as long as a watched field can still report. Several fields may share one log,
  // which then shows the order of events between them.
  void watch(RecorderField& field, const std::string& name) {
    field.onRecordingChanged = [this, name](bool on) { events.push_back(name + (on ? " on" : " off")); };
  }
};

// A note keeps the size it measured, and measures again after each change of its text or of
// how it wraps.
TEST(WrappingLabelTests, TheSizeFollowsTheTextAndItsWrapping) {
  qor::testing::SettingsEnvironment env;
  WrappingLabel note("Sunset is worked out from your time zone.");
  note.setPreferredMaxLayoutWidth(400);
  platform::Size oneLine = note.intrinsicContentSize();
  // Asking again with nothing changed has to give the same size, whether it is kept or measured
  // anew.
  EXPECT_EQ(note.intrinsicContentSize(), oneLine);
  note.setPreferredMaxLayoutWidth(90);
  platform::Size wrapped = note.intrinsicContentSize();
  EXPECT_GT(wrapped.height, oneLine.height);
  EXPECT_LE(wrapped.width, 90);
  // A limit of one line brings back the single-line height although the width is still 90 points.
  note.setMaximumNumberOfLines(1);
  EXPECT_EQ(note.intrinsicContentSize().height, oneLine.height);
  // Zero lifts the limit again, so the height checked next comes from the shorter text, which fits
  // on one line within 90 points, and not from a limit left behind.
  note.setMaximumNumberOfLines(0);
  note.setText("Sunset.");
  EXPECT_EQ(note.intrinsicContentSize().height, oneLine.height);
  EXPECT_LT(note.intrinsicContentSize().width, oneLine.width);
  note.setFont(platform::Font::system(22));
  EXPECT_GT(note.intrinsicContentSize().height, oneLine.height);
}

TEST(RecorderFieldTests, ShortcutRecordingEndsBeforeTheShortcutIsHandedOn) {
  Host host;
  auto recorder = host.add<ShortcutRecorderView>({10, 10, 160, 26});
  RecorderLog log;
  log.watch(*recorder, "A");
  // The handler writes to the same list as the recording changes. That is how the test can tell
  // that "A off" came before the shortcut was handed on.
  recorder->onRecord = [&](Shortcut shortcut) {
    log.events.push_back("record " + std::to_string(shortcut.keyCode) + "/" + std::to_string(shortcut.modifiers));
    return true;
  };
  EXPECT_EQ(recorder->label().stringValue(), "None");
  recorder->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  recorder->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  EXPECT_EQ(log.events, std::vector<std::string>{"A on"}) << "a second click keeps recording";
  EXPECT_EQ(recorder->label().stringValue(), "Type a shortcut");

  recorder->keyDown(Event::keyDown(KeyCode::k, "k"));
  // Fn is held for this stroke, yet it does not count as a modifier that makes a shortcut.
  recorder->keyDown(Event::keyDown(KeyCode::k, "k", ModifierFlag::function));
  EXPECT_TRUE(recorder->isRecording()) << "a key without a modifier is not a shortcut";
  // A key equivalent has to be recorded just like a key press, and the true result claims the
  // event. Caps Lock is dropped from the modifiers: 40 is the code of K and 512, or 0x200, is
  // Shift alone.
  EXPECT_TRUE(recorder->performKeyEquivalent(Event::keyDown(KeyCode::k, "K", ModifierFlag::shift | ModifierFlag::capsLock)));
  EXPECT_EQ(log.events, (std::vector<std::string>{"A on", "A off", "record 40/512"}));
  EXPECT_EQ(recorder->label().stringValue(), "None") << "the page shows the shortcut once Kivo took it";

  recorder->setShortcut(Shortcut{49, Shortcut::control | Shortcut::option | Shortcut::command});
  EXPECT_EQ(recorder->label().stringValue(), "Ctrl+Alt+Super+Space");
  recorder->beginRecording();
  // Escape cancels even with Command held, where the modifier would otherwise make it a shortcut.
  // The log grows from three entries to five, by "A on" and "A off" with no "record" between them,
  // and the earlier shortcut stays on show.
  recorder->keyDown(Event::keyDown(KeyCode::escape, "\x1b", ModifierFlag::command));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->label().stringValue(), "Ctrl+Alt+Super+Space");
  EXPECT_EQ(log.events.size(), 5u) << "Escape ends without a shortcut";
}

// A key code another program lent to a character for one stroke (xdotool typing "é" on a layout
// without it) has no key a hot key could be grabbed on: whatever rule the page installed, the
// recorder passes it over as a refused key and goes on recording.
TEST(RecorderFieldTests, AKeyWithoutAPositionIsNeverRecorded) {
  // The second rule accepts whatever it is given, so with it the refusal can only come from the
  // recorder itself.
  const std::vector<std::pair<std::string, std::function<bool(Shortcut)>>> rules = {
      {"the default rule", ShortcutRecorderView::defaultAccepts}, {"a rule taking every key", [](Shortcut) { return true; }}};
  for (const auto& [name, rule] : rules) {
    Host host;
    auto recorder = host.add<ShortcutRecorderView>({10, 10, 160, 26});
    recorder->accepts = rule;
    std::vector<Shortcut> recorded;
    recorder->onRecord = [&](Shortcut shortcut) {
      recorded.push_back(shortcut);
      return true;
    };
    recorder->beginRecording();
    recorder->keyDown(Event::keyDown(KeyCode::unpositioned, "\u00e9", ModifierFlag::control | ModifierFlag::option));
    // The key is offered by both routes, key press and key equivalent. Here the result is true
    // although nothing is recorded: the field claims the stroke so that it does not trigger
    // something else during a recording.
    EXPECT_TRUE(recorder->performKeyEquivalent(Event::keyDown(KeyCode::unpositioned, "\u00e9", ModifierFlag::command)));
    EXPECT_TRUE(recorder->isRecording()) << name;
    EXPECT_EQ(recorder->label().stringValue(), "Type a shortcut") << name;
    EXPECT_TRUE(recorded.empty()) << name;
    // A key of the keyboard still ends the recording.
    recorder->keyDown(Event::keyDown(KeyCode::k, "k", ModifierFlag::control));
    // This has to be an ASSERT, since the next line reads the first element.
    ASSERT_EQ(recorded.size(), 1u) << name;
    EXPECT_EQ(recorded[0].keyCode, KeyCode::k) << name;
  }
}

TEST(RecorderFieldTests, OneFieldRecordsAtATimeAndDisablingEndsIt) {
  Host host;
  auto a = host.add<ShortcutRecorderView>({10, 10, 160, 26});
  auto b = host.add<ChordRecorderView>({10, 50, 100, 22});
  RecorderLog log;
  log.watch(*a, "A");
  log.watch(*b, "B");
  a->beginRecording();
  // The two fields are of different classes, so the rule of one recording at a time holds across
  // kinds of recorder. The first field has to end before the second reports its start.
  b->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 60}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"A on", "A off", "B on"}));
  // Disabling a field that records must also end the recording, and report it. The click that
  // follows may add nothing, so the log stays at four entries.
  b->setEnabled(false);
  EXPECT_EQ(log.events.back(), "B off");
  EXPECT_EQ(b->label().textColor(), platform::DynamicColor::tertiaryLabel());
  b->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 60}));
  EXPECT_FALSE(b->isRecording()) << "a disabled field does not record";
  EXPECT_EQ(log.events.size(), 4u);
}

TEST(RecorderFieldTests, AChordIsDeliveredOnTheFinalRelease) {
  Host host;
  auto field = host.add<ChordRecorderView>({10, 10, 100, 22});
  std::vector<std::int64_t> chords;
  field->onChord = [&](ModifierKeys keys) { chords.push_back(keys.rawValue); };
  field->beginRecording();
  EXPECT_EQ(field->label().stringValue(), "Press keys");
  field->flagsChanged(Event::flagsChanged(ModifierFlag::command));
  EXPECT_EQ(field->label().stringValue(), "Super");
  field->flagsChanged(Event::flagsChanged(ModifierFlag::command | ModifierFlag::shift));
  EXPECT_EQ(field->label().stringValue(), "Shift+Super");
  // Letting go of Shift while Command is still down must neither deliver the chord nor shrink it.
  // What arrives once no flag is left is the fullest set held, Command and Shift, not the last one
  // seen.
  field->flagsChanged(Event::flagsChanged(ModifierFlag::command));
  EXPECT_TRUE(chords.empty());
  field->flagsChanged(Event::flagsChanged(0));
  EXPECT_EQ(chords, (std::vector<std::int64_t>{ModifierKeys::commandBit | ModifierKeys::shiftBit}));
  EXPECT_FALSE(field->isRecording());
  EXPECT_EQ(field->label().stringValue(), "None") << "the page sets the chord";

  field->beginRecording();
  field->flagsChanged(Event::flagsChanged(ModifierFlag::function | ModifierFlag::option));
  EXPECT_EQ(field->label().stringValue(), "Fn+Alt");
  // While a chord is being recorded, Command-Q is claimed by the field and so cannot act as a
  // command. Escape then throws away the Fn+Alt collected so far: the peak is emptied and the
  // count of delivered chords stays at the one from before.
  EXPECT_TRUE(field->performKeyEquivalent(Event::keyDown(KeyCode::q, "q", ModifierFlag::command)));
  field->keyDown(Event::keyDown(KeyCode::escape, "\x1b"));
  EXPECT_FALSE(field->isRecording());
  EXPECT_EQ(field->peak(), ModifierKeys{});
  EXPECT_EQ(chords.size(), 1u);
}

TEST(RecorderFieldTests, TheKeyMenuOffersChoicesAndReportsOnlyANewOne) {
  Host host;
  auto field = host.add<KeyMenuField>({10, 10, 100, 22});
  std::vector<std::int64_t> chosen;
  field->onChoose = [&](ModifierKeys keys) { chosen.push_back(keys.rawValue); };
  field->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  EXPECT_FALSE(field->menu()) << "no choices, no menu";
  field->setChoices({ModifierKeys::control(), ModifierKeys::option(), ModifierKeys::control() | ModifierKeys::option()});
  field->setSelected(ModifierKeys::option());
  EXPECT_EQ(field->label().stringValue(), "Alt");
  field->mouseDown(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  ASSERT_TRUE(field->menu());
  auto& items = field->menu()->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->title(), "Ctrl+Alt");
  EXPECT_EQ(items[1]->state(), platform::MenuItem::State::on);
  EXPECT_FALSE(field->isRecording());
  // The menu is closed first, and the choices are then made by calling itemChosen directly. Item 1
  // is the one already selected and reports nothing, while item 2 reports Ctrl+Alt.
  field->menu()->cancelTracking();
  field->itemChosen(*items[1]);
  field->itemChosen(*items[2]);
  EXPECT_EQ(chosen, (std::vector<std::int64_t>{ModifierKeys::controlBit | ModifierKeys::optionBit}));
  // Reporting a choice does not change the field's own selection. That moves only through
  // setSelected, so the field keeps showing the old value until its owner accepts the new one.
  EXPECT_EQ(field->selected(), ModifierKeys::option());
}

TEST(PopUpChoicesTests, AStoredValueOutsideTheListIsAddedAndSelected) {
  qor::testing::SettingsEnvironment env;
  platform::PopUpButton button;
  // 5 is not among the listed levels, so it gets an entry of its own after the five regular ones,
  // at index 5. A stored value thus stays visible and selected instead of being replaced by a
  // listed one.
  PopUpChoices::setLevelChoices(button, PopUpChoices::levels, 5);
  EXPECT_EQ(button.itemTitles(),
            (std::vector<std::string>{"None", "1 level", "2 levels", "3 levels", "All levels", "5 levels"}));
  EXPECT_EQ(button.indexOfSelectedItem(), 5);
  // any_cast throws unless the type matches exactly, so this also pins the stored value down as a
  // std::int64_t.
  EXPECT_EQ(std::any_cast<std::int64_t>(button.selectedItem()->representedObject()), 5);
  // Each call builds the list anew: the entry added for 5 is gone and five remain. -1 is the value
  // behind "All levels", so nothing has to be added.
  PopUpChoices::setLevelChoices(button, PopUpChoices::levels, -1);
  EXPECT_EQ(button.numberOfItems(), 5u);
  EXPECT_EQ(button.titleOfSelectedItem(), "All levels");

  // Durations are in seconds: 2400 / 60 = 40 minutes.
  PopUpChoices::setWorkChoices(button, PopUpChoices::workDurations, 2400);
  EXPECT_EQ(button.itemTitles().front(), "Work 5 min");
  EXPECT_EQ(button.titleOfSelectedItem(), "Work 40 min");
  // With no choices at all, the stored value becomes the only entry. 90 seconds splits into 1
  // minute and 30 seconds.
  PopUpChoices::setWorkChoices(button, {}, 90);
  EXPECT_EQ(button.itemTitles(), std::vector<std::string>{"Work 1 min 30 sec"});
  EXPECT_EQ(button.indexOfSelectedItem(), 0);
  PopUpChoices::setRoundChoices(button, {1, 2}, 0);
  EXPECT_EQ(button.itemTitles(), (std::vector<std::string>{"1 round", "2 rounds", "0 rounds"}));

  // The last argument maps identifiers to display names. The stored browser is not in it, so its
  // identifier is shown as it stands, with a note that it is not installed.
  PopUpChoices::setBrowserChoices(button, {"", "org.mozilla.firefox"}, "com.gone.browser",
                                  {{"org.mozilla.firefox", "Firefox"}});
  EXPECT_EQ(button.itemTitles(),
            (std::vector<std::string>{"Default Browser", "Firefox", "com.gone.browser (not installed)"}));
  EXPECT_EQ(button.indexOfSelectedItem(), 2);
  PopUpChoices::setKindChoices(button, {FileTypeCollection::everything, FileTypeCollection::code},
                               FileTypeCollection::images);
  EXPECT_EQ(button.itemTitles(), (std::vector<std::string>{"Everything", "Code", "Images"}));
  EXPECT_EQ(PopUpChoices::durationText(45), "45 sec");
}

class SystemHotKeysTests : public ::testing::Test {
 protected:
  // The simulated platform has to run before a test talks to the server. The paused state is
  // static and outlives a test, so it is reset both here and in TearDown.
  void SetUp() override {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    platform::setLogSink(sink);
  }
  void TearDown() override {
    // The steps of SetUp are undone in reverse: the sink is detached first and the platform stops
    // last.
    platform::setLogSink(nullptr);
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  platform::SimulatedWindowServer& server() {
    // The cast is to a reference, so it throws if the platform runs with any other window server,
    // instead of giving a null pointer.
    return dynamic_cast<platform::SimulatedWindowServer&>(platform::SystemPlatform::get<platform::WindowServer>());
  }
  std::shared_ptr<platform::MemoryLogSink> sink = std::make_shared<platform::MemoryLogSink>();
};

TEST_F(SystemHotKeysTests, PausesOnceAndRestores) {
  // The first argument is the mode sent to the server, the second the state to remember. The
  // server then reads 1 for paused and 0 for restored.
  SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  EXPECT_EQ(server().globalHotKeyModeCalls, 1) << "the same state twice talks to the server once";
  EXPECT_EQ(server().globalHotKeyOperatingMode(), 1u);
  EXPECT_TRUE(SystemHotKeys::paused());
  SystemHotKeys::setPaused(SystemHotKeys::restoreMode, false);
  EXPECT_EQ(server().globalHotKeyOperatingMode(), 0u);
  // Three calls leave two messages, because the repeated pause is neither sent nor logged.
  EXPECT_EQ(sink->messages("recorder"),
            (std::vector<std::string>{"system: genvejene er sat på pause", "system: genvejene er givet tilbage"}));
}

TEST_F(SystemHotKeysTests, ARefusalOrAMissingCallLeavesTheFlagForALaterTry) {
  // Any answer but 0 would be pointless to remember as paused: the flag stays false, so the same
  // call made again is not skipped as a repeat and reaches the server.
  server().globalHotKeyModeResult = 1004;
  SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  EXPECT_FALSE(SystemHotKeys::paused());
  server().globalHotKeyModeResult = 0;
  SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  EXPECT_TRUE(SystemHotKeys::paused());
  EXPECT_EQ(sink->messages("recorder").front(), "system: genvejene kunne ikke sættes, svaret var 1004");

  // The pause above succeeded, so without this reset the next call would count as a repeat and
  // never get as far as the removed symbol.
  SystemHotKeys::resetForTesting();
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(
      platform::SystemLibraries::windowServerPath, "CGSSetGlobalHotKeyOperatingMode");
  // The count is taken after the earlier calls, so an unchanged number shows that the pause
  // without the symbol never reached the server.
  int before = server().globalHotKeyModeCalls;
  SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  EXPECT_FALSE(SystemHotKeys::paused());
  EXPECT_EQ(server().globalHotKeyModeCalls, before);
  EXPECT_EQ(sink->messages("recorder").back(), "system: genvejene kan ikke sættes på pause, symbolet findes ikke");
}

}  // namespace
}  // namespace kivo
