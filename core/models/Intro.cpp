/*
 * Builds the text and button labels of the tour's stickers and keeps the two flags that say
 * whether intro and tour were seen. TourSticker::forState is the way in from the state machine: a
 * pending exit question wins, otherwise forStep picks the sticker for the current step. An empty
 * result means the tour is finished and there is nothing to show. The other stickers are fixed
 * texts, built without a tour state.
 */
#include "core/models/Intro.h"

#include "core/models/ModelValues.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

namespace IntroTourSteps {

// The views point at string literals, so they stay valid after the call. The empty string after
// the switch is reached just for a value outside the four steps.
std::string_view title(IntroTourStep step) {
  switch (step) {
    case IntroTourStep::openSettings: return "Open the settings \u2699\uFE0F";
    case IntroTourStep::appearance: return "Make it yours 🎨";
    case IntroTourStep::width: return "Make it wider \u2194\uFE0F";
    case IntroTourStep::features: return "Explore features ✨";
  }
  return "";
}

std::string_view body(IntroTourStep step) {
  switch (step) {
    case IntroTourStep::openSettings: return "Type kivo settings and press Enter, or just press Ctrl+,.";
    case IntroTourStep::appearance: return "Click Appearance or press Ctrl+2. It sets the width, the height and the grain.";
    case IntroTourStep::width: return "Drag Width and watch Kivo grow or shrink.";
    case IntroTourStep::features: return "Click Features or press Ctrl+3, then switch on what you want to try.";
  }
  return "";
}

// Steps count from 0 and the text from 1, so width, which is 2, gives "3 of 4".
std::string counter(IntroTourStep step) {
  return std::to_string(static_cast<int>(step) + 1) + " of " + std::to_string(Intro::stepCount);
}

}  // namespace IntroTourSteps

// The values follow the field order title, body, counter, back, forward, showsExit. Here the three
// optional labels stay empty, leaving title and body.
TourSticker TourSticker::invitation() {
  return {std::string(Intro::invitationTitle), std::string(Intro::invitationBody), std::nullopt, std::nullopt,
          std::nullopt, false};
}

// The back slot holds "Keep Going" and the forward slot "Exit Tour", so code acting on these
// buttons must not treat them as moves between steps.
TourSticker TourSticker::exitQuestion() {
  return {std::string(Intro::exitQuestionTitle), std::string(Intro::exitQuestionBody), std::nullopt,
          std::string(Intro::keepGoingTitle), std::string(Intro::exitTitle), false};
}

TourSticker TourSticker::whoops(std::string_view shortcut) {
  return {std::string(Intro::whoopsTitle), Intro::whoopsBody(shortcut), std::nullopt, std::nullopt,
          std::string(Intro::gotItTitle), false};
}

std::optional<TourSticker> TourSticker::forStep(IntroTourState::Stage stage, std::string_view shortcut,
                                                bool isPanelShown) {
  // Must come first: a finished stage has no step, and the dereference below needs one.
  if (stage.isFinished()) return std::nullopt;
  IntroTourStep step = *stage.step;
  // The first step happens in the panel, so with the panel hidden its instructions give way to the
  // shortcut that reopens it. The counter still reads "1 of 4".
  if (step == IntroTourStep::openSettings && !isPanelShown) {
    return TourSticker{std::string(Intro::whoopsTitle), Intro::whoopsBody(shortcut), IntroTourSteps::counter(step),
                       std::nullopt, std::string(Intro::skipTitle), true};
  }
  return TourSticker{std::string(IntroTourSteps::title(step)),
                     std::string(IntroTourSteps::body(step)),
                     IntroTourSteps::counter(step),
                     IntroTourSteps::hasBack(step) ? std::optional<std::string>(Intro::backTitle) : std::nullopt,
                     std::string(IntroTourSteps::isLast(step) ? Intro::doneTitle : Intro::skipTitle),
                     true};
}

std::optional<TourSticker> TourSticker::forState(const IntroTourState& state, std::string_view shortcut,
                                                 bool isPanelShown) {
  // Tested before the stage, so the question replaces the step's sticker while the stage
  // underneath stays as it was.
  if (state.isAskingToExit) return exitQuestion();
  return forStep(state.stage, shortcut, isPanelShown);
}

namespace Intro {

bool isIntroDue(const platform::UserDefaults& defaults) { return defaults.boolean(seenKey) != true; }
bool isTourDue(const platform::UserDefaults& defaults) { return defaults.boolean(tourSeenKey) != true; }
void markSeen(platform::UserDefaults& defaults) { defaults.set(seenKey, true); }
void markTourSeen(platform::UserDefaults& defaults) { defaults.set(tourSeenKey, true); }

// "  PLAY Intro" matches, but two spaces between the words do not, since trimming touches just the
// ends. The literal is the lower-case form of playIntroTitle, and the two must change together.
bool isPlayIntro(std::string_view query) {
  return platform::TextServices::lowercased(ModelValues::trimmedOfSpacesAndTabs(query)) == "play intro";
}

std::string whoopsBody(std::string_view shortcut) { return "Press " + std::string(shortcut) + " to open Kivo again."; }

}  // namespace Intro
}  // namespace kivo
