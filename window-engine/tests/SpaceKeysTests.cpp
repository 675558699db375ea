/*
 * Checks the pure decisions behind Space switching, without an engine or a desktop. Key codes and
 * modifier flags are matched against desktop keys and left and right shortcuts, which are read
 * from system settings or accelerator strings and fall back to defaults where those give nothing
 * usable. Swipe phases go through a recognizer that remembers whether a throw is under way, and
 * the switcher's synthetic events are examined field by field in both encodings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "window-engine/DockSwipe.h"
#include "window-engine/DesktopKeys.h"
#include "window-engine/SpaceShortcuts.h"
#include "window-engine/SpaceSwitcher.h"
#include "window-engine/ThrowRecognizer.h"

namespace vrel {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// Builds one entry in the nested form the parser expects. Of the parameters, the second is read as
// the key code and the third as the modifier flags.
PlistValue hotkey(bool enabled, PlistArray parameters) {
  return PlistDictionary{{"enabled", enabled}, {"value", PlistDictionary{{"parameters", std::move(parameters)}, {"type", "standard"}}}};
}

TEST(DesktopKeysTests, NumberRowWithTheExactChord) {
  auto keys = DesktopKeys::from(Modifier::option);
  EXPECT_EQ(keys.required, 0x80000u);
  constexpr std::uint64_t option = 0x80000, shift = 0x20000, capsLock = 0x10000;
  // The index counts from zero, so the 5 key gives 4.
  EXPECT_EQ(keys.index(23, option), 4);              // option-5
  EXPECT_EQ(keys.index(23, option | capsLock), 4);   // caps lock is no chord key
  EXPECT_EQ(keys.index(23, option | shift), std::nullopt);
  EXPECT_EQ(keys.index(29, option), std::nullopt);   // the 0 key
  EXPECT_EQ(keys.index(24, option), std::nullopt);   // equals, between the digits
  EXPECT_EQ(keys.index(25, option), 8);
  for (auto chord : {std::optional<Modifier>{}, std::optional(Modifier()), std::optional(Modifier::option | Modifier::function)}) {
    auto off = DesktopKeys::from(chord);
    // With an empty chord a required value of 0 would match a bare digit and take it from the text
    // being typed. All bits set is used as the value that matches nothing.
    EXPECT_EQ(off.required, ~std::uint64_t{0});
    EXPECT_EQ(off.index(18, 0), std::nullopt);
    EXPECT_EQ(off.index(18, option), std::nullopt);
  }
}

TEST(DesktopKeysTests, TheDesktopsOwnKeysServeWhereItPublishesThemAndControlSuperDigitsElsewhere) {
  constexpr std::uint64_t control = 0x40000, option = 0x80000, super = 0x100000;
  // One slot per desktop, counted from zero; the slots left empty here are desktops without a
  // published key.
  std::array<std::vector<std::string>, 9> published;
  published[0] = {"<Super>Home"};
  published[2] = {"<Hyper>3", "<Control><Alt>3"};  // the first that names a chord
  published[4] = {"<Super>a"};                     // a letter depends on the layout: passed over
  auto keys = DesktopKeys::from(platform::DesktopKeybindings::desktopSwitches(published));
  EXPECT_EQ(keys.index(0x73, super), 0);                  // Super-Home
  EXPECT_EQ(keys.index(20, control | option), 2);         // Control-Alt-3
  // Desktop 3 has a usable key of its own, so the Control-Super fallback no longer applies to it.
  EXPECT_EQ(keys.index(20, control | super), std::nullopt);
  // The only chord published for desktop 5 names a letter, so the desktop counts as having none
  // and gets the fallback.
  EXPECT_EQ(keys.index(23, control | super), 4);          // Control-Super-5, Kivo's own
  EXPECT_EQ(keys.index(19, control | super), 1);
  EXPECT_EQ(keys.index(19, option), std::nullopt);        // Alt-2 stays the programs'
  // Nothing published: Control-Super with 1 to 9, no other chord.
  auto own = DesktopKeys::from(platform::DesktopKeybindings::ownDesktopSwitches());
  // These are the digits 1 to 9 in order. Their key codes are not: 5 is 23 and 6 is 22.
  for (std::uint16_t code : {18, 19, 20, 21, 23, 22, 26, 28, 25}) {
    EXPECT_TRUE(own.index(code, control | super).has_value()) << code;
    EXPECT_EQ(own.index(code, option), std::nullopt) << code;
  }
  EXPECT_EQ(own.index(25, control | super), 8);
}

TEST(SpaceShortcutsTests, SymbolicHotKeysOverrideTheDefaults) {
  auto d = SpaceShortcuts::defaults();
  // Missing settings and settings of the wrong type are treated alike.
  EXPECT_EQ(SpaceShortcuts::from(std::nullopt), d);
  EXPECT_EQ(SpaceShortcuts::from(PlistValue("no dictionary")), d);
  // 79 present but off: no left primary; 80 absent keeps its default; 81 replaced.
  auto s = SpaceShortcuts::from(PlistDictionary{{"79", hotkey(false, {65535, 123, 262144})},
                                                {"81", hotkey(true, {65535, 17, 0x100000})}});
  // An entry that is switched off differs from an absent one: it removes the shortcut, while a
  // missing entry leaves the default in place.
  EXPECT_EQ(s.left.primary, std::nullopt);
  EXPECT_EQ(s.left.shifted, d.left.shifted);
  EXPECT_EQ(s.right.primary, (SystemHotkey{17, 0x100000}));
  EXPECT_EQ(SystemHotkey::parse(hotkey(true, {65535, 123})), std::nullopt);      // too short
  // 70000 does not fit the 16 bits of a key code, and the entry is refused rather than cut down to
  // another key.
  EXPECT_EQ(SystemHotkey::parse(hotkey(true, {65535, 70000, 0})), std::nullopt); // no key code
  EXPECT_EQ(SystemHotkey::parse(hotkey(true, {65535, 12, -1})), std::nullopt);
  EXPECT_EQ(SystemHotkey::parse(hotkey(true, {65535, 12, 8388608})), (SystemHotkey{12, 8388608}));
}

TEST(SpaceShortcutsTests, ArrowKeysMatchWithTheirFunctionBitAndTextEditingKeysAreLeftAlone) {
  auto d = SpaceShortcuts::defaults();
  constexpr std::uint64_t control = 0x40000, shift = 0x20000, function = 0x800000, option = 0x80000, super = 0x100000;
  // The event carries the function bit that arrow keys bring along, and it must not spoil the
  // match.
  EXPECT_EQ(d.direction(123, control | super | function), SpaceDirection::left);
  EXPECT_EQ(d.direction(124, control | super | shift | function), SpaceDirection::right);
  // Word moves and word selection belong to the text fields.
  EXPECT_EQ(d.direction(123, control | function), std::nullopt);
  EXPECT_EQ(d.direction(124, control | shift | function), std::nullopt);
  EXPECT_EQ(d.direction(124, control | option), std::nullopt);
  EXPECT_EQ(d.direction(124, 0), std::nullopt);
}

TEST(SpaceShortcutsTests, TheDesktopsWorkspaceKeysServeWhereItPublishesThem) {
  constexpr std::uint64_t control = 0x40000, option = 0x80000, super = 0x100000, shift = 0x20000;
  // GNOME's own defaults: Super-Page Up first, the Alt arrows after.
  auto gnome = SpaceShortcuts::fromAccelerators({"<Super>Page_Up", "<Super><Alt>Left", "<Control><Alt>Left"},
                                                {"<Super>Page_Down", "<Super><Alt>Right"});
  // The first two usable chords fill primary and shifted in the order listed, so shifted need not
  // contain the shift key. The third chord for left finds no place.
  EXPECT_EQ(gnome.left.primary, (SystemHotkey{0x74, super}));
  EXPECT_EQ(gnome.left.shifted, (SystemHotkey{123, super | option}));
  EXPECT_EQ(gnome.right.primary, (SystemHotkey{0x79, super}));
  EXPECT_EQ(gnome.right.shifted, (SystemHotkey{124, super | option}));
  // Chords that name no key by position are passed over; "<Primary>" is Control.
  auto some = SpaceShortcuts::fromAccelerators({"<Super>a", "<Primary><Shift>Home"}, {"<Super>End"});
  // The letter chord is skipped without using up a place, so the second entry becomes the primary.
  EXPECT_EQ(some.left.primary, (SystemHotkey{0x73, control | shift}));
  EXPECT_EQ(some.left.shifted, std::nullopt);
  // A direction with nothing usable (the settings cleared, or absent) gives the defaults.
  EXPECT_EQ(SpaceShortcuts::fromAccelerators({}, {"<Super>Page_Down"}), SpaceShortcuts::defaults());
  // An unknown modifier and a stray bracket leave left with nothing. Both directions then take the
  // defaults, although right has a usable chord, so the two never come from different sources.
  EXPECT_EQ(SpaceShortcuts::fromAccelerators({"<Hyper>Left", "Left>"}, {"<Super>Right"}), SpaceShortcuts::defaults());
}

TEST(ThrowRecognizerTests, OneSwitchPerThrowAndEverythingHandled) {
  using P = DockSwipe::Phase;
  using Reaction = ThrowRecognizer::Reaction;
  const Modifier chord = Modifier::command | Modifier::control;
  ThrowRecognizer r{chord, chord, false, false};
  // A reaction holds, in order: grab the window, the movement to send, release the window, and
  // whether the event was handled. The window is grabbed at the start, before a direction is
  // known.
  EXPECT_EQ(r.react(P::began, 0), (Reaction{true, std::nullopt, false, true}));
  EXPECT_EQ(r.react(P::changed, 0), (Reaction{false, std::nullopt, false, true}));
  // Zero movement has no direction and sends nothing; 0.4 is the first that does and uses up the
  // throw's one switch.
  EXPECT_EQ(r.react(P::changed, 0.4), (Reaction{false, 0.4, false, true}));
  EXPECT_EQ(r.react(P::changed, 0.6), (Reaction{false, std::nullopt, false, true}));
  EXPECT_EQ(r.react(P::ended, 300), (Reaction{false, std::nullopt, true, true}));
  EXPECT_FALSE(r.throwing);

  // Never moved until the end velocity: that decides the one switch.
  (void)r.react(P::began, 0);
  // Nothing was sent during the swipe, so the velocity is sent in the same reaction that releases
  // the window.
  EXPECT_EQ(r.react(P::ended, -300), (Reaction{false, -300.0, true, true}));
  // Cancelled: released, nothing sent.
  (void)r.react(P::began, 0);
  EXPECT_EQ(r.react(P::cancelled, 0), (Reaction{false, std::nullopt, true, true}));

  // The chord plus function, or no chord at all: an ordinary swipe.
  r.modifiers = chord | Modifier::function;
  // An empty reaction is not handled, which leaves the swipe to ordinary switching. The held
  // modifiers must equal the chord, not merely contain it.
  EXPECT_EQ(r.react(P::began, 0), Reaction{});
  ThrowRecognizer off{std::nullopt, chord, false, false};
  EXPECT_EQ(off.react(P::began, 0), Reaction{});
}

TEST(SpaceSwitcherTests, EncodingsAndVersions) {
  EXPECT_TRUE(SpaceSwitcher::usesNewEncoding("27.0.1"));
  EXPECT_FALSE(SpaceSwitcher::usesNewEncoding("26.2"));
  // An empty or missing version counts as new, like 27 and later.
  EXPECT_TRUE(SpaceSwitcher::usesNewEncoding(""));
  EXPECT_TRUE(SpaceSwitcher::usesNewEncoding(std::nullopt));
  // NaN is not greater than zero, so it falls to the left.
  EXPECT_EQ(SpaceSwitcher::direction(std::nan("")), SpaceDirection::left);
  EXPECT_EQ(SpaceSwitcher::direction(0.3), SpaceDirection::right);

  namespace F = DockSwipe::Field;
  auto plain = SpaceSwitcher::swipeEvents(SpaceDirection::right, false);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[2].integerField(F::phase), 4);
  // This is the smallest positive single-precision value: enough to give the swipe a direction
  // with practically no movement.
  EXPECT_EQ(plain[1].doubleField(F::progress), std::ldexp(1.0, -149));
  EXPECT_EQ(plain[2].doubleField(F::velocityX), 2000);
  auto newer = SpaceSwitcher::swipeEvents(SpaceDirection::right, true);
  // The newer encoding turns the sign round: a swipe to the right has negative progress and
  // velocity, where the plain one has positive values.
  EXPECT_EQ(newer[1].doubleField(F::progress), -0.0001);
  EXPECT_EQ(newer[2].doubleField(F::velocityX), -9999);
  EXPECT_EQ(newer[0].doubleField(F::velocityX), 0);  // only the ended event carries it
  EXPECT_EQ(newer[0].doubleField(F::style), 3.0);
  EXPECT_EQ(newer[2].integerField(F::phaseEcho), 4);
}

}  // namespace
}  // namespace vrel
