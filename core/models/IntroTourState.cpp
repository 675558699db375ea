/*
 * Runs the guided tour: handle moves the stage on user events, observe reacts to counters reported
 * from outside, and anchor says where the sticker belongs. Events that don't fit the current step
 * are ignored, so callers can send them without checking the stage first. A move made by handle
 * withdraws a pending exit question. The rest converts the tour's enums and records to and from
 * their stored forms.
 */
#include "core/models/IntroTourState.h"

#include "core/models/ModelValues.h"

namespace kivo {

std::optional<IntroTourStep> IntroTourSteps::fromRawValue(std::int64_t value) {
  // Checked before the cast so that no value outside the enumerators gets in. The upper bound must
  // rise if a step is added.
  if (value < 0 || value > 3) return std::nullopt;
  return static_cast<IntroTourStep>(value);
}

std::string_view rawValue(TourTab tab) { return tab == TourTab::features ? "Features" : "Appearance"; }

std::optional<TourTab> tourTabFromRawValue(std::string_view name) {
  if (name == "Appearance") return TourTab::appearance;
  if (name == "Features") return TourTab::features;
  return std::nullopt;
}

std::string_view rawValue(TourInvitation invitation) {
  switch (invitation) {
    case TourInvitation::stands: return "stands";
    case TourInvitation::gone: return "gone";
    case TourInvitation::tour: return "tour";
    case TourInvitation::away: return "away";
  }
  return "stands";
}

std::optional<TourInvitation> tourInvitationFromRawValue(std::string_view name) {
  // Looks names up through rawValue, so each spelling stands in one place. An enumerator left out
  // of this list could be written but not read back.
  for (TourInvitation invitation : {TourInvitation::stands, TourInvitation::gone, TourInvitation::tour, TourInvitation::away}) {
    if (rawValue(invitation) == name) return invitation;
  }
  return std::nullopt;
}

platform::PlistDictionary TourProgress::propertyList() const {
  // The flag is stored as an integer because the reader asks each of the three members for one.
  return {{"settingsRequests", settingsRequests}, {"restarts", restarts}, {"isPanelShown", isPanelShown ? 1 : 0}};
}

std::optional<TourProgress> TourProgress::initFromPropertyList(const std::optional<platform::PlistValue>& value) {
  if (!value || !value->dictionary()) return std::nullopt;
  auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    const platform::PlistValue* member = value->find(key);
    if (!member || !member->integer()) return std::nullopt;
    return *member->integer();
  };
  auto requests = integer("settingsRequests");
  auto restarts = integer("restarts");
  auto shown = integer("isPanelShown");
  // One missing or non-integer member rejects the whole record, so no counter silently falls back
  // to 0.
  if (!requests || !restarts || !shown) return std::nullopt;
  return TourProgress{*requests, *restarts, *shown != 0};
}

platform::PlistDictionary TourTargets::propertyList() const {
  platform::PlistDictionary form;
  // An absent rectangle leaves its key out altogether, which the reader turns back into an empty
  // optional.
  if (searchField) form["searchField"] = searchField->propertyList();
  if (tourRow) form["tourRow"] = tourRow->propertyList();
  if (panel) form["panel"] = panel->propertyList();
  return form;
}

std::optional<TourTargets> TourTargets::initFromPropertyList(const std::optional<platform::PlistValue>& value) {
  if (!value || !value->dictionary()) return std::nullopt;
  // More lenient than TourProgress: a missing or malformed rectangle is left empty while the
  // others are kept.
  return TourTargets{IntroRect::initFromPropertyList(value->find("searchField")),
                     IntroRect::initFromPropertyList(value->find("tourRow")),
                     IntroRect::initFromPropertyList(value->find("panel"))};
}

void IntroTourState::setStage(Stage next) {
  // Compared before the assignment; setting the stage already in force leaves the exit question
  // open.
  if (next != stage) isAskingToExit = false;
  stage = next;
}

void IntroTourState::handle(Event event) {
  using Kind = Event::Kind;
  auto moveTo = [&](Stage next) {
    stage = next;
    isAskingToExit = false;
  };
  // Once the tour is finished this is empty, and an empty optional equals no step, so the
  // comparisons below fail and the stage stays finished.
  auto step = stage.step;
  switch (event.kind) {
    case Kind::settingsShown:
      if (step == IntroTourStep::openSettings) moveTo(Stage::at(IntroTourStep::appearance));
      break;
    case Kind::tabSelected:
      // Choosing the Features tab never advances the tour, not even in the features step.
      if (event.tab == TourTab::appearance && step == IntroTourStep::appearance) moveTo(Stage::at(IntroTourStep::width));
      break;
    case Kind::widthChanged:
      if (step == IntroTourStep::width) moveTo(Stage::at(IntroTourStep::features));
      break;
    case Kind::settingsClosed:
      // Closing the settings ends the tour from appearance, width or features. In the first step
      // the event has no effect.
      if (stage.isInSettingsWindow()) moveTo(Stage::finished());
      break;
    case Kind::skip:
      // From appearance (1) this goes to width (2). The last step is excluded because adding 1
      // would leave the enum; gotIt ends the tour there.
      if (step && *step != IntroTourStep::features) {
        moveTo(Stage::at(static_cast<IntroTourStep>(static_cast<int>(*step) + 1)));
      }
      break;
    case Kind::back:
      if (step && *step != IntroTourStep::openSettings) {
        moveTo(Stage::at(static_cast<IntroTourStep>(static_cast<int>(*step) - 1)));
      }
      break;
    case Kind::gotIt:
      if (step == IntroTourStep::features) moveTo(Stage::finished());
      break;
    case Kind::askToExit:
      if (!stage.isFinished()) isAskingToExit = true;
      break;
    case Kind::keepGoing:
      isAskingToExit = false;
      break;
    case Kind::exit:
      // Needs an earlier askToExit that is still pending, so a lone exit event changes nothing.
      if (!stage.isFinished() && isAskingToExit) moveTo(Stage::finished());
      break;
  }
}

// Reports at most one effect per call by comparing the new counters with the last ones seen.
int IntroTourState::observe(const TourProgress& progress) {
  int effects = none;
  // A restart wins over a settings request. Going from 2 requests and 0 restarts to 3 and 1
  // returns restarted alone, and the request is not reported later because last takes both
  // counters.
  if (progress.restarts > last.restarts) {
    stage = Stage::at(IntroTourStep::openSettings);
    isAskingToExit = false;
    effects = restarted;
  } else if (progress.settingsRequests > last.settingsRequests) {
    effects = settingsRequested;
  }
  // Stored even when nothing rose. If restarts fall from 5 to 0 there is no effect, but a later 1
  // counts as a restart.
  last = progress;
  return effects;
}

std::optional<TourAnchor> IntroTourState::anchor(bool isPanelShown, bool isSettingsWindowShown) const {
  if (stage.isFinished()) return std::nullopt;
  // A hidden panel still yields an anchor, PanelPlace, so an unfinished tour has somewhere to put
  // its sticker.
  TourAnchor panelAnchor = isPanelShown ? TourAnchor{TourAnchor::Panel{}} : TourAnchor{TourAnchor::PanelPlace{}};
  // Without a settings window there is no tab or slider to point at, so later steps fall back to
  // the panel too.
  if (!isSettingsWindowShown) return panelAnchor;
  switch (*stage.step) {
    case IntroTourStep::openSettings: return panelAnchor;
    case IntroTourStep::appearance: return TourAnchor{TourAnchor::Window{{TourWindowTarget::Tab{TourTab::appearance}}}};
    case IntroTourStep::width: return TourAnchor{TourAnchor::Window{{TourWindowTarget::WidthSlider{}}}};
    case IntroTourStep::features: return TourAnchor{TourAnchor::Window{{TourWindowTarget::Tab{TourTab::features}}}};
  }
  return panelAnchor;
}

}  // namespace kivo
