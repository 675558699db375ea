/*
 * Defines the tour's steps, the records exchanged about its progress and targets, and the state
 * machine that ties them together. IntroTourState holds the current stage, the pending exit
 * question and the last progress seen; events and progress reports change it, and anchor reads it
 * without changing it. Anchors are variants, so each kind of place carries just the data it needs.
 */
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "core/models/IntroOutline.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// The values must stay consecutive from 0: handle moves by adding or subtracting 1, and the
// sticker counter prints value + 1.
enum class IntroTourStep { openSettings = 0, appearance = 1, width = 2, features = 3 };
enum class TourTab { appearance, features };
enum class TourInvitation { stands, gone, tour, away };

namespace IntroTourSteps {
inline constexpr IntroTourStep all[] = {IntroTourStep::openSettings, IntroTourStep::appearance, IntroTourStep::width,
                                        IntroTourStep::features};
std::optional<IntroTourStep> fromRawValue(std::int64_t value);
}  // namespace IntroTourSteps

std::string_view rawValue(TourTab tab);  // "Appearance", "Features"
// Matches the exact spelling, capitals included; "features" gives an empty result.
std::optional<TourTab> tourTabFromRawValue(std::string_view name);
std::string_view rawValue(TourInvitation invitation);
std::optional<TourInvitation> tourInvitationFromRawValue(std::string_view name);

// Both numbers are running counts rather than flags. observe acts when one rises, so repeating the
// same record has no effect.
struct TourProgress {
  std::int64_t settingsRequests = 0;
  std::int64_t restarts = 0;
  bool isPanelShown = false;

  platform::PlistDictionary propertyList() const;
  static std::optional<TourProgress> initFromPropertyList(const std::optional<platform::PlistValue>& value);
  friend bool operator==(const TourProgress&, const TourProgress&) = default;
};

// Each rectangle is present or absent on its own, and all three may be missing in a valid record.
struct TourTargets {
  std::optional<IntroRect> searchField;
  std::optional<IntroRect> tourRow;
  std::optional<IntroRect> panel;

  platform::PlistDictionary propertyList() const;
  static std::optional<TourTargets> initFromPropertyList(const std::optional<platform::PlistValue>& value);
  friend bool operator==(const TourTargets&, const TourTargets&) = default;
};

struct TourWindowTarget {
  struct Tab {
    TourTab tab;
    friend bool operator==(const Tab&, const Tab&) = default;
  };
  // Carries no data, so two values are equal; being that alternative says everything.
  struct WidthSlider {
    friend bool operator==(const WidthSlider&, const WidthSlider&) = default;
  };
  std::variant<Tab, WidthSlider> value;
  friend bool operator==(const TourWindowTarget&, const TourWindowTarget&) = default;
};

struct TourAnchor {
  struct Window {
    TourWindowTarget target;
    friend bool operator==(const Window&, const Window&) = default;
  };
  // anchor does not return this alternative; its results are Window, Panel and PanelPlace.
  struct InvitationRow {
    friend bool operator==(const InvitationRow&, const InvitationRow&) = default;
  };
  struct Panel {
    friend bool operator==(const Panel&, const Panel&) = default;
  };
  struct PanelPlace {
    friend bool operator==(const PanelPlace&, const PanelPlace&) = default;
  };
  std::variant<Window, InvitationRow, Panel, PanelPlace> value;
  friend bool operator==(const TourAnchor&, const TourAnchor&) = default;
};

// The guided tour's state machine.
struct IntroTourState {
  // A step, or none once finished.
  struct Stage {
    // Empty means finished, so test isFinished before dereferencing it.
    std::optional<IntroTourStep> step;
    static Stage finished() { return {}; }
    static Stage at(IntroTourStep step) { return {step}; }
    bool isFinished() const { return !step; }
    // False both for the first step and for a finished tour.
    bool isInSettingsWindow() const { return step && *step != IntroTourStep::openSettings; }
    friend bool operator==(const Stage&, const Stage&) = default;
  };

  struct Event {
    enum class Kind { tabSelected, settingsShown, widthChanged, settingsClosed, skip, back, gotIt, askToExit, keepGoing, exit };
    // Has no default, so an event must be given its kind when it is built.
    Kind kind;
    TourTab tab = TourTab::appearance;  // for tabSelected
    static Event selected(TourTab tab) { return {Kind::tabSelected, tab}; }
  };

  // observe returns one of these values, not a combination of them.
  enum Effects : int { none = 0, settingsRequested = 1, restarted = 2 };

  Stage stage = Stage::at(IntroTourStep::openSettings);
  bool isAskingToExit = false;
  // Starts with zero counters, so a first report with restarts above 0 counts as a restart unless
  // last was set beforehand.
  TourProgress last;

  void setStage(Stage next);  // a new stage withdraws the exit question
  void handle(Event event);
  int observe(const TourProgress& progress);
  std::optional<TourAnchor> anchor(bool isPanelShown, bool isSettingsWindowShown) const;

  // Includes last, so two states at the same step differ if they have seen different counters.
  friend bool operator==(const IntroTourState&, const IntroTourState&) = default;
};

}  // namespace kivo
