#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "KivoSettings/pages/GlowView.h"
#include "KivoSettings/pages/NightLightCurveView.h"
#include "KivoSettings/pages/TemperatureSlider.h"
#include "core/models/NightLightSchedule.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ZoneTable.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The night light page: whether the evening starts at sunset where the user is or at a set
// time, the place, the evening and wake times, and how warm the screen is in each part of the
// day. Above them a status line names the next change and the temperature now, over a curve of
// the day, with a warning while f.lux runs. It works the day out with the same schedule code
// Kivo uses, so what it shows is what the screen does. It keeps no settings: each edit goes to
// `onChange` as a whole new value, and only Kivo's answer, through apply, changes what it shows.
class NightLightOverlay final : public FeaturePage {
 public:
  using Phase = NightLightSettings::Phase;
  using Mode = NightLightSettings::Mode;
  using Date = platform::PlistDate;
  struct Region {
    std::string name;
    std::vector<ZoneTable::Zone> zones;
  };

  static constexpr double clockInterval = 60;

  NightLightOverlay(platform::ViewRef header, std::string zoneTab, double sectionWidth);
  ~NightLightOverlay() override;
  // Made through the window's context with the system's zone.tab; edits go out as setNightLight.
  static std::shared_ptr<NightLightOverlay> make(const FeaturePageContext& context);

  std::function<void(const NightLightSettings&)> onChange;
  // The system's time zone, the clock, the calendar and the haptic performer, reached only
  // through these.
  std::function<std::string()> systemZone;
  std::function<Date()> now;
  std::function<platform::Calendar()> calendar;
  std::function<void()> haptic;
  // The compiled zone table with the links between zone names; read only for a name zone.tab lacks.
  std::function<std::optional<std::string>()> loadLinks;

  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  void apply(const std::optional<NightLightSettings>& value, bool fluxIsRunning);
  // The zone of an identifier, looked up once; misses are kept too.
  std::optional<ZoneTable::Zone> zone(const std::string& identifier);
  NightLightSchedule makeSchedule(const std::optional<ZoneTable::Zone>& automaticZone);
  void selectPhase(Phase phase);
  void startClock();
  bool isClockRunning() const { return clock_.has_value(); }

  // What a person does on the page.
  void restoreTapped();
  void scheduleChosen(const platform::MenuItem& item);
  void locationChosen(const platform::MenuItem& item);
  void eveningChanged();
  void wakeChanged();
  void phaseChosen();
  void temperatureChanged();
  // Fills a region's submenu the first time it opens.
  void menuNeedsUpdate(platform::Menu& menu);

  static std::string durationText(double seconds);
  static std::vector<NightLightCurveView::Label> curveLabels(const NightLightSchedule::Day& day, Mode mode,
                                                             const std::string& timeZone = {});
  std::string statusText(const NightLightSchedule& schedule, Date t, const NightLightSchedule::Day& day) const;
  static std::vector<Region> makeRegions(std::string_view zoneTab);
  std::string automaticTitle(const std::optional<ZoneTable::Zone>& automaticZone) const;

  const NightLightSettings& settings() const { return settings_; }
  Phase selectedPhase() const { return selectedPhase_; }
  const std::vector<Region>& regions() const { return regions_; }
  int curveSamples() const { return curveSamples_; }
  double popUpWidth() const { return popUpWidth_; }
  platform::PopUpButton& schedulePopUp() { return *schedulePopUp_; }
  platform::PopUpButton& locationPopUp() { return *locationPopUp_; }
  platform::DatePicker& eveningPicker() { return *eveningPicker_; }
  platform::DatePicker& wakePicker() { return *wakePicker_; }
  platform::SegmentedControl& phaseControl() { return *phaseControl_; }
  TemperatureSlider& temperatureSlider() { return *temperatureSlider_; }
  platform::TextField& temperatureLabel() { return *temperatureLabel_; }
  platform::TextField& locationNote() { return *locationNote_; }
  platform::TextField& wakeNote() { return *wakeNote_; }
  GlowView& glow() { return *glow_; }
  WrappingLabel& statusLabel() { return *statusLabel_; }
  NightLightCurveView& curveView() { return *curveView_; }
  platform::StackView& fluxRow() { return *fluxRow_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  platform::View& locationRow() { return *locationRow_; }
  platform::View& eveningRow() { return *eveningRow_; }
  platform::View& box() { return *box_; }

 private:
  void build();
  platform::ViewRef makeTemperatureControl(double width);
  platform::ViewRef makeDayRow(double width);
  double measurePopUpWidth() const;
  void updateLocationMenu(const std::string& automatic);
  void refreshTemperature();
  void refreshDay(const NightLightSchedule& schedule);
  void tick();
  void stopClock();
  void propose(const NightLightSettings& next);
  std::shared_ptr<platform::MenuItem> locationItem(const std::string& title, std::optional<std::string> zone);

  std::shared_ptr<platform::PopUpButton> schedulePopUp_;
  std::shared_ptr<platform::PopUpButton> locationPopUp_;
  std::shared_ptr<platform::DatePicker> eveningPicker_;
  std::shared_ptr<platform::DatePicker> wakePicker_;
  std::shared_ptr<platform::SegmentedControl> phaseControl_;
  std::shared_ptr<TemperatureSlider> temperatureSlider_;
  Phase selectedPhase_ = Phase::day;
  std::shared_ptr<platform::TextField> scheduleNote_;
  std::shared_ptr<platform::TextField> locationNote_;
  std::shared_ptr<platform::TextField> eveningNote_;
  std::shared_ptr<platform::TextField> wakeNote_;
  std::shared_ptr<platform::TextField> temperatureNote_;
  std::shared_ptr<platform::TextField> temperatureLabel_;
  std::shared_ptr<GlowView> glow_;
  std::shared_ptr<WrappingLabel> statusLabel_;
  std::shared_ptr<NightLightCurveView> curveView_;
  std::shared_ptr<WrappingLabel> fluxLabel_;
  std::shared_ptr<platform::ImageView> fluxBadge_;
  std::shared_ptr<platform::StackView> fluxRow_;
  std::shared_ptr<platform::Button> restoreButton_;
  std::shared_ptr<ListBoxView> dayBox_;
  int curveSamples_ = 2;
  std::optional<platform::RunLoop::TimerId> clock_;
  platform::RunLoop* clockLoop_ = nullptr;
  platform::ViewRef locationRow_;
  platform::ViewRef eveningRow_;
  std::shared_ptr<platform::View> slot_;
  platform::ConstraintRef locationBottom_;
  platform::ConstraintRef eveningBottom_;
  std::shared_ptr<ListBoxView> box_;
  NightLightSettings settings_;
  std::string zoneTab_;
  std::vector<Region> regions_;
  struct BuiltMenu {
    std::string automatic;
    std::optional<std::string> zone;
    friend bool operator==(const BuiltMenu&, const BuiltMenu&) = default;
  };
  std::optional<BuiltMenu> builtLocationMenu_;
  std::map<std::string, std::optional<ZoneTable::Zone>, std::less<>> knownZones_;
  double popUpWidth_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
