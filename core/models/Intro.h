/*
 * Declares what a tour sticker holds, the texts for each step, and the flags and titles shared by
 * the intro and the tour. Stickers come from the static factories, which fill the fields from the
 * constants below. Intro and tour keep separate flags, so marking one as seen leaves the other
 * due.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/IntroTourState.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// What one tour sticker shows.
struct TourSticker {
  std::string title;
  std::string body;
  // Set by forStep alone; the invitation, the exit question and whoops leave it empty.
  std::optional<std::string> counter;
  // An optional label rather than an action: the exit question puts "Keep Going" here.
  std::optional<std::string> back;
  std::optional<std::string> forward;
  // True for stickers that belong to a step, false for the invitation, the exit question and
  // whoops.
  bool showsExit = false;

  static TourSticker invitation();
  static TourSticker exitQuestion();
  static TourSticker whoops(std::string_view shortcut);
  // Empty once the stage is finished. isPanelShown matters just for the first step.
  static std::optional<TourSticker> forStep(IntroTourState::Stage stage, std::string_view shortcut, bool isPanelShown);
  static std::optional<TourSticker> forState(const IntroTourState& state, std::string_view shortcut, bool isPanelShown);

  friend bool operator==(const TourSticker&, const TourSticker&) = default;
};

namespace IntroTourSteps {
std::string_view title(IntroTourStep step);
std::string_view body(IntroTourStep step);
std::string counter(IntroTourStep step);  // "1 of 4" … "4 of 4"
// Tied to the enumerator order: a step added after features would have to replace it here.
inline bool isLast(IntroTourStep step) { return step == IntroTourStep::features; }
inline bool hasBack(IntroTourStep step) { return step != IntroTourStep::openSettings; }
}  // namespace IntroTourSteps

// The intro's and the tour's flags and texts.
namespace Intro {

inline constexpr std::string_view seenKey = "introSeen";
inline constexpr std::string_view tourSeenKey = "introTourSeen";
// A vector of strings cannot be a constexpr variable, hence inline const, built at program start.
inline const std::vector<std::string> tourArguments = {"-KivoShowsTour", "YES"};
// Printed as the total in the counter, so it must equal the number of IntroTourStep values.
inline constexpr int stepCount = 4;

inline constexpr std::string_view playIntroTitle = "Play Intro";
inline constexpr std::string_view takeTourTitle = "Take Intro Tour";
inline constexpr std::string_view backTitle = "Back";
inline constexpr std::string_view skipTitle = "Skip";
inline constexpr std::string_view doneTitle = "Got it! 🎉";
inline constexpr std::string_view exitQuestionTitle = "Exit the tour? 🚪";
inline constexpr std::string_view exitQuestionBody = "You can always take it again. Just search for Take Intro Tour.";
inline constexpr std::string_view exitTitle = "Exit Tour";
inline constexpr std::string_view keepGoingTitle = "Keep Going";
// Given to whoopsBody, it reads "Press your shortcut to open Kivo again."
inline constexpr std::string_view shortcutPlaceholder = "your shortcut";
inline constexpr std::string_view invitationTitle = "Thanks for downloading Kivo! 👋";
inline constexpr std::string_view invitationBody = "Press Enter to get a quick intro tour.";
inline constexpr std::string_view whoopsTitle = "Whoops! 🙈";
inline constexpr std::string_view gotItTitle = "Got it";

// Due unless the key holds the Boolean true.
bool isIntroDue(const platform::UserDefaults& defaults);
bool isTourDue(const platform::UserDefaults& defaults);
// Covers the intro alone; ask isTourDue about the tour.
inline bool isDue(const platform::UserDefaults& defaults) { return isIntroDue(defaults); }
void markSeen(platform::UserDefaults& defaults);
void markTourSeen(platform::UserDefaults& defaults);

// The query, trimmed of spaces and tabs, is "Play Intro" in any case.
bool isPlayIntro(std::string_view query);
std::string whoopsBody(std::string_view shortcut);

}  // namespace Intro
}  // namespace kivo
