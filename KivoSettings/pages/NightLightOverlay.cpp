/*
 * Shows the night light settings, a status line and the day's curve, and turns edits into
 * proposals. A value comes in through apply(), which stores it in settings_ and refreshes the
 * controls from it. An edit copies settings_, changes one part and passes the copy to onChange
 * through propose(); settings_ itself changes when a value comes back through apply(). Opening the
 * page also picks the current part of the day and starts a timer, which redraws the status and
 * curve until the page is no longer visible. Time, zone and calendar come from replaceable
 * functions that must be in place before apply() runs.
 */
#include "KivoSettings/pages/NightLightOverlay.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/models/WhitePoint.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/TextServices.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
using Phase = NightLightSettings::Phase;
using Mode = NightLightSettings::Mode;

// The order is shared with the segments of the phase control: indexOf() and phaseChosen() convert
// between the two by position, and apply() sets the segment labels in the same order.
constexpr Phase allPhases[] = {Phase::day, Phase::sunset, Phase::bedtime};
// The schedule menu is built in this order, and apply() selects its items by index: 0 for
// location, 1 for times.
constexpr Mode allModes[] = {Mode::location, Mode::times};

constexpr const char* locationNoteText = "Sunset is worked out from your time zone.";
constexpr const char* eveningNoteText = "Night Light starts warming the screen.";
constexpr const char* wakeNoteLocation =
    "Bedtime is 9 hours earlier. Day returns at this time or at sunrise, whichever is later.";
constexpr const char* wakeNoteTimes = "Bedtime is 9 hours earlier. Day returns at this time.";
constexpr const char* temperatureNoteText = "How warm the screen is in each part of the day.";
// Every colour tool of the desktop is seen (f.lux, Redshift, gammastep, the desktop's own night
// light): the note names them, since two tools setting the gamma ramps would fight.
constexpr const char* fluxText =
    "Another colour tool (f.lux, Redshift, gammastep or the desktop's night light) is on, so Night Light waits until "
    "it stops.";

// Gives nothing when the file cannot be opened or reading it breaks off. An empty file is not a
// failure and gives an empty string.
std::optional<std::string> readText(std::string_view path) {
  std::ifstream file{std::string(path), std::ios::binary};
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

const char* modeTitle(Mode mode) { return mode == Mode::location ? "Sunset at my location" : "Set times"; }

int indexOf(Phase phase) {
  for (int i = 0; i < 3; ++i) {
    if (allPhases[i] == phase) return i;
  }
  return 0;
}

std::string kelvinText(double kelvin) { return fmt::format("{:.0f} K", kelvin); }

double textWidth(const std::string& text, const platform::Font& font) {
  return platform::TextLayout::measure(platform::AttributedString(text, {font})).width;
}

}  // namespace

NightLightOverlay::NightLightOverlay(platform::ViewRef header, std::string zoneTab, double sectionWidth)
    : FeaturePage("kivo.nightLightOverlay", "kivo.nightLightOverlay.done", std::move(header), sectionWidth),
      schedulePopUp_(std::make_shared<platform::PopUpButton>()),
      locationPopUp_(std::make_shared<platform::PopUpButton>()),
      eveningPicker_(std::make_shared<platform::DatePicker>()),
      wakePicker_(std::make_shared<platform::DatePicker>()),
      phaseControl_(std::make_shared<platform::SegmentedControl>()),
      temperatureSlider_(std::make_shared<TemperatureSlider>()),
      scheduleNote_(platform::TextField::label("")),
      locationNote_(platform::TextField::label(locationNoteText)),
      eveningNote_(platform::TextField::label(eveningNoteText)),
      wakeNote_(platform::TextField::label(wakeNoteLocation)),
      temperatureNote_(platform::TextField::label(temperatureNoteText)),
      temperatureLabel_(platform::TextField::label("")),
      glow_(std::make_shared<GlowView>()),
      statusLabel_(std::make_shared<WrappingLabel>()),
      curveView_(std::make_shared<NightLightCurveView>()),
      fluxLabel_(std::make_shared<WrappingLabel>(fluxText)),
      fluxBadge_(std::make_shared<platform::ImageView>()),
      fluxRow_(std::make_shared<platform::StackView>()),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")),
      dayBox_(std::make_shared<ListBoxView>()),
      slot_(std::make_shared<platform::View>()),
      box_(std::make_shared<ListBoxView>()),
      zoneTab_(std::move(zoneTab)) {
  // Reads the member and not the parameter, which has been moved from by now. It has to come
  // before build(), where the regions help to set the width of the pop-ups.
  regions_ = makeRegions(zoneTab_);
  // One sample of the day per point of the curve's width, plus one.
  curveSamples_ = static_cast<int>(sectionWidth - ListBoxView::rowInset) + 1;
  // These functions have to be set before the apply() below, which already looks up the zone and
  // draws the day.
  systemZone = [] { return platform::Calendar().timeZone(); };
  now = [] { return platform::mainQueue().clock().now(); };
  calendar = [] { return platform::Calendar(); };
  haptic = [] {
    platform::defaultHapticPerformer().perform(platform::HapticFeedbackPerformer::Pattern::alignment,
                                               platform::HapticFeedbackPerformer::PerformanceTime::now);
  };
  loadLinks = [] { return readText(ZoneTable::tzdataPath); };
  build();
  // The page starts without a known value, so its controls are disabled until a reply brings one.
  // The type is spelled out to choose the overload that takes settings.
  apply(std::optional<NightLightSettings>{}, false);
}

NightLightOverlay::~NightLightOverlay() {
  *alive_ = false;
  // Takes the timer off the queue, so that it does not go on firing for a page that is gone.
  stopClock();
}

std::shared_ptr<NightLightOverlay> NightLightOverlay::make(const FeaturePageContext& context) {
  // The zone table is read once per page; if that fails, the page is made with empty text in its
  // place.
  auto page = std::make_shared<NightLightOverlay>(context.header, readText(ZoneTable::zoneTabPath).value_or(""),
                                                  context.sectionWidth);
  // Each proposal carries the complete settings, not just the changed part. The context is
  // captured by copy, so the handler does not depend on the caller's object.
  page->onChange = [context](const NightLightSettings& settings) {
    SettingsRequest request;
    request.nightLight = settings;
    context.showStatus(context.send(SettingsBridge::Message::setNightLight, request));
  };
  return page;
}

// --- Building ---

void NightLightOverlay::build() {
  // The handlers hold `this` as a plain pointer, so they also carry a weak pointer to alive_. It
  // expires with the page, and a control or menu that outlives the page then does nothing.
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [this, alive](void (NightLightOverlay::*action)()) {
    return [this, alive, action](platform::Control&) {
      if (!alive.expired()) (this->*action)();
    };
  };
  setActionHandler("scheduleChosen:", [this, alive](platform::Responder* sender) {
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender); item && !alive.expired()) scheduleChosen(*item);
  });
  setActionHandler("locationChosen:", [this, alive](platform::Responder* sender) {
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender); item && !alive.expired()) locationChosen(*item);
  });

  identify(*box_, "kivo.nightLightOverlay.box");
  box_->setTranslatesAutoresizingMaskIntoConstraints(false);

  identify(*schedulePopUp_, "kivo.nightLightOverlay.schedule");
  auto scheduleMenu = std::make_shared<platform::Menu>();
  for (Mode mode : allModes) {
    auto item = std::make_shared<platform::MenuItem>(modeTitle(mode), "scheduleChosen:", "");
    item->setTarget(this);
    // Stored as a std::string because scheduleChosen() casts to exactly that type; another string
    // type would make the cast fail and the choice be ignored.
    item->setRepresentedObject(std::string(rawValue(mode)));
    scheduleMenu->addItem(item);
  }
  schedulePopUp_->setMenu(scheduleMenu);

  identify(*locationPopUp_, "kivo.nightLightOverlay.location");

  identify(*eveningPicker_, "kivo.nightLightOverlay.evening");
  identify(*wakePicker_, "kivo.nightLightOverlay.wake");
  for (auto* picker : {eveningPicker_.get(), wakePicker_.get()}) picker->setFont(platform::Font::system(13));
  eveningPicker_->onAction = guarded(&NightLightOverlay::eveningChanged);
  wakePicker_->onAction = guarded(&NightLightOverlay::wakeChanged);

  identify(*phaseControl_, "kivo.nightLightOverlay.phase");
  phaseControl_->setSegmentCount(3);
  phaseControl_->setTrackingMode(platform::SegmentedControl::Tracking::selectOne);
  phaseControl_->setSegmentDistribution(platform::SegmentedControl::Distribution::fillProportionally);
  phaseControl_->setSelectedSegment(0);
  phaseControl_->onAction = guarded(&NightLightOverlay::phaseChosen);

  identify(*temperatureSlider_, "kivo.nightLightOverlay.temperature");
  temperatureSlider_->setMinValue(NightLightSettings::minimumKelvin);
  temperatureSlider_->setMaxValue(NightLightSettings::maximumKelvin);
  // 49 marks make 48 steps, so between 1700 and 6500 K each step is 100 K.
  temperatureSlider_->setNumberOfTickMarks(49);
  temperatureSlider_->setTickMarkPosition(platform::Slider::TickMarkPosition::below);
  temperatureSlider_->setAllowsTickMarkValuesOnly(true);
  temperatureSlider_->setDoubleValue(NightLightSettings::maximumKelvin);
  // The action also runs during a drag, which is why temperatureChanged() ignores moves that do
  // not change the value.
  temperatureSlider_->setContinuous(true);
  temperatureSlider_->onAction = guarded(&NightLightOverlay::temperatureChanged);

  scheduleNote_->setHidden(true);

  // Needed before the rows are made: the two pop-ups and the temperature control share this width,
  // which keeps their edges in line.
  popUpWidth_ = measurePopUpWidth();
  const double width = sectionWidth();
  auto scheduleRow = makeSettingRow("Schedule", scheduleNote_, makeInsetContainer(schedulePopUp_, popUpWidth_, 0), width);
  locationRow_ = makeSettingRow("Location", locationNote_, makeInsetContainer(locationPopUp_, popUpWidth_, 0), width);
  // Our picker draws no shadow outside its frame: nothing to make up for at the trailing edge.
  eveningRow_ = makeSettingRow("Evening", eveningNote_, makeInsetContainer(eveningPicker_, std::nullopt, 0), width);
  auto temperatureRow = makeSettingRow("Temperature", temperatureNote_, makeTemperatureControl(popUpWidth_), width);
  auto wakeRow = makeSettingRow("Wake time", wakeNote_, makeInsetContainer(wakePicker_, std::nullopt, 0), width);

  // The slot shows the location row or the evening row; the visible row's bottom constraint
  // gives it that row's height.
  slot_->setTranslatesAutoresizingMaskIntoConstraints(false);
  for (const auto& row : {locationRow_, eveningRow_}) {
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    slot_->addSubview(row);
    LayoutConstraint::activate({platform::leadingAnchor(*row).equalTo(platform::leadingAnchor(*slot_)),
                                platform::trailingAnchor(*row).equalTo(platform::trailingAnchor(*slot_)),
                                platform::topAnchor(*row).equalTo(platform::topAnchor(*slot_))});
  }
  // Made here but not yet active. apply() switches on the one for the visible row; with both
  // active, the slot would have to match two row heights at once.
  locationBottom_ = platform::bottomAnchor(*locationRow_).equalTo(platform::bottomAnchor(*slot_));
  eveningBottom_ = platform::bottomAnchor(*eveningRow_).equalTo(platform::bottomAnchor(*slot_));
  box_->setRows({scheduleRow, slot_, temperatureRow, wakeRow});

  identify(*dayBox_, "kivo.nightLightOverlay.dayBox");
  dayBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  dayBox_->setRows({makeDayRow(width - ListBoxView::rowInset)});

  fluxLabel_->setFont(platform::Font::system(11));
  fluxLabel_->setTextColor(platform::DynamicColor::secondaryLabel());
  fluxLabel_->setMaximumNumberOfLines(2);
  identify(*fluxLabel_, "kivo.nightLightOverlay.flux");
  identify(*fluxBadge_, "kivo.nightLightOverlay.fluxBadge");
  fluxBadge_->setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  fluxBadge_->setContentTintColor(platform::DynamicColor::systemRed());
  fluxBadge_->setAccessibilityLabel("f.lux is running");
  fluxRow_->setOrientation(platform::StackView::Orientation::horizontal);
  fluxRow_->setAlignment(platform::StackView::Alignment::centerY);
  fluxRow_->setSpacing(6);
  fluxRow_->addArrangedSubview(fluxBadge_);
  fluxRow_->addArrangedSubview(fluxLabel_);
  fluxRow_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // What the badge and the spacing of 6 leave over. The badge's symbol is set further up, since
  // its size is measured here.
  fluxLabel_->setPreferredMaxLayoutWidth(width - fluxBadge_->fittingSize().width - 6);

  for (const platform::ViewRef& view : {platform::ViewRef(fluxRow_), platform::ViewRef(dayBox_), platform::ViewRef(box_)}) {
    content().addView(view);
    LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(width)});
  }

  identify(*restoreButton_, "kivo.nightLightOverlay.restore");
  restoreButton_->onAction = guarded(&NightLightOverlay::restoreTapped);
  setFooter(restoreButton_);
}

platform::ViewRef NightLightOverlay::makeTemperatureControl(double width) {
  // A stack rather than a chain of sibling constraints: our layout solves each view against its
  // superview only, and a stack sizes itself from what it holds.
  auto container = std::make_shared<platform::StackView>();
  container->setOrientation(platform::StackView::Orientation::vertical);
  container->setAlignment(platform::StackView::Alignment::width);
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The glow first, so that it lies behind everything else; it is no arranged view: the slider
  // places it.
  container->addSubview(glow_);
  container->addArrangedSubview(phaseControl_);
  container->addArrangedSubview(temperatureSlider_);
  container->addArrangedSubview(temperatureLabel_);
  container->setCustomSpacing(8, phaseControl_.get());
  container->setCustomSpacing(2, temperatureSlider_.get());
  // The slider places the glow, so it has to know the view; refreshTemperature() later asks it to
  // do so.
  temperatureSlider_->setGlow(glow_.get());
  identify(*temperatureLabel_, "kivo.nightLightOverlay.temperatureLabel");
  temperatureLabel_->setFont(platform::Font::system(11));
  temperatureLabel_->setTextColor(platform::DynamicColor::secondaryLabel());
  temperatureLabel_->setAlignment(platform::TextAlignment::right);
  LayoutConstraint::activate({platform::widthAnchor(*container).equalToConstant(width)});
  return container;
}

platform::ViewRef NightLightOverlay::makeDayRow(double width) {
  auto container = std::make_shared<platform::StackView>();
  container->setOrientation(platform::StackView::Orientation::vertical);
  container->setAlignment(platform::StackView::Alignment::width);
  container->setSpacing(5);
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  identify(*statusLabel_, "kivo.nightLightOverlay.status");
  statusLabel_->setFont(platform::Font::system(13));
  statusLabel_->setTextColor(platform::DynamicColor::label());
  statusLabel_->setMaximumNumberOfLines(2);
  statusLabel_->setPreferredMaxLayoutWidth(width);
  identify(*curveView_, "kivo.nightLightOverlay.curve");
  container->addArrangedSubview(statusLabel_);
  container->addArrangedSubview(curveView_);
  LayoutConstraint::activate({platform::widthAnchor(*container).equalToConstant(width)});
  return container;
}

std::vector<NightLightOverlay::Region> NightLightOverlay::makeRegions(std::string_view zoneTab) {
  // Grouping through the map brings together zones of one region that lie apart in the table.
  std::map<std::string, std::vector<ZoneTable::Zone>> groups;  // ordered by key, plain string order
  for (auto& zone : ZoneTable::parseZoneTab(zoneTab)) {
    // The key is taken before the zone is moved into its group on the next line.
    std::string key = ZoneTable::region(zone.identifier);
    groups[key].push_back(std::move(zone));
  }
  std::vector<Region> regions;
  for (auto& [key, zones] : groups) {
    // Sorted by the label people see, not by the identifier. Being stable, the sort leaves zones
    // with equal labels in the order of the table.
    std::stable_sort(zones.begin(), zones.end(), [](const ZoneTable::Zone& a, const ZoneTable::Zone& b) {
      return platform::TextServices::localizedStandardCompare(ZoneTable::label(a.identifier), ZoneTable::label(b.identifier)) < 0;
    });
    regions.push_back({ZoneTable::regionName(key), std::move(zones)});
  }
  return regions;
}

// Finds one width that fits the titles of both pop-ups, so that a new choice does not resize them.
// Comparing text widths is enough to find the widest title, and a real pop-up is then sized for
// that one alone.
double NightLightOverlay::measurePopUpWidth() const {
  std::vector<std::string> candidates{modeTitle(Mode::location), modeTitle(Mode::times)};
  for (const auto& region : regions_) candidates.push_back(region.name);
  candidates.push_back("Automatic");
  for (const auto& region : regions_) {
    for (const auto& zone : region.zones) {
      candidates.push_back(ZoneTable::label(zone.identifier));
      candidates.push_back("Automatic (" + ZoneTable::cityName(zone.identifier) + ")");
    }
  }
  platform::PopUpButton measuring;
  std::size_t widest = 0;
  // Below any real width, so the first candidate is taken even if it measures zero.
  double widestWidth = -1;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    double w = textWidth(candidates[i], measuring.font());
    if (w > widestWidth) {
      widestWidth = w;
      widest = i;
    }
  }
  measuring.addItemWithTitle(candidates[widest]);
  return std::ceil(measuring.fittingSize().width);
}

// --- Showing Kivo's value ---

void NightLightOverlay::apply(const std::optional<SettingsReply>& reply, bool opening) {
  // A missing reply is handled like a reply without settings, and a missing flag means that no
  // other tool is running.
  apply(reply ? reply->nightLight : std::nullopt, reply && reply->fluxIsRunning.value_or(false));
  if (!opening) return;
  // Each opening starts on the part of the day in effect now, with a fresh clock.
  auto schedule = makeSchedule(zone(systemZone()));
  // Comes after the settings were applied, since the schedule and the shown temperature are both
  // worked out from settings_.
  selectPhase(schedule.phase(now()));
  startClock();
}

// Brings the whole page in line with a value. Without one, the last settings stay on show but the
// controls are disabled, so nobody edits a value that is not known to be current.
void NightLightOverlay::apply(const std::optional<NightLightSettings>& value, bool fluxIsRunning) {
  if (value) settings_ = *value;
  const bool known = value.has_value();
  schedulePopUp_->setEnabled(known);
  locationPopUp_->setEnabled(known);
  eveningPicker_->setEnabled(known);
  // The cast selects Control's own setEnabled, which covers the control as a whole.
  static_cast<platform::Control&>(*phaseControl_).setEnabled(known);
  temperatureSlider_->setEnabled(known);
  wakePicker_->setEnabled(known);

  schedulePopUp_->selectItemAtIndex(settings_.mode == Mode::times ? 1 : 0);
  const bool byLocation = settings_.mode == Mode::location;
  // The hidden flags and the bottom constraints have to change together, or the slot would take
  // its height from the row that is not shown.
  locationRow_->setHidden(!byLocation);
  eveningRow_->setHidden(byLocation);
  locationBottom_->setActive(byLocation);
  eveningBottom_->setActive(!byLocation);
  slot_->invalidateIntrinsicContentSize();
  wakeNote_->setStringValue(byLocation ? wakeNoteLocation : wakeNoteTimes);

  auto automaticZone = zone(systemZone());
  updateLocationMenu(automaticTitle(automaticZone));

  // The pickers show the minutes on today's date in the system's own calendar.
  platform::Calendar current;
  Date today = platform::systemClock().now();
  // The settings hold minutes after midnight and the pickers want a date: 1230 becomes 20:30
  // today.
  eveningPicker_->setDateValue(NightLightSchedule::dateAtMinute(settings_.evening, today, current));
  wakePicker_->setDateValue(NightLightSchedule::dateAtMinute(settings_.wake, today, current));

  phaseControl_->setLabel("Daytime", 0);
  phaseControl_->setLabel(byLocation ? "Sunset" : "Evening", 1);
  phaseControl_->setLabel("Bedtime", 2);

  refreshTemperature();
  fluxRow_->setHidden(!fluxIsRunning);
  // Offered when the value is known and differs from the defaults, since restoring would otherwise
  // change nothing.
  restoreButton_->setEnabled(known && settings_ != NightLightSettings{});
  refreshDay(makeSchedule(automaticZone));
  setNeedsLayout();
}

// Looks a zone up once and remembers the answer. A failed lookup is remembered too, so an unknown
// identifier does not cost another search at each tick of the clock.
std::optional<ZoneTable::Zone> NightLightOverlay::zone(const std::string& identifier) {
  if (auto found = knownZones_.find(identifier); found != knownZones_.end()) return found->second;
  auto answer = ZoneTable::zone(identifier, zoneTab_, loadLinks);
  knownZones_.emplace(identifier, answer);
  return answer;
}

std::string NightLightOverlay::automaticTitle(const std::optional<ZoneTable::Zone>& automaticZone) const {
  return automaticZone ? "Automatic (" + ZoneTable::cityName(automaticZone->identifier) + ")" : "Automatic";
}

std::shared_ptr<platform::MenuItem> NightLightOverlay::locationItem(const std::string& title,
                                                                    std::optional<std::string> zone) {
  auto item = std::make_shared<platform::MenuItem>(title, "locationChosen:", "");
  item->setTarget(this);
  // The Automatic item carries no object, and locationChosen() reads that absence as no chosen
  // zone.
  if (zone) item->setRepresentedObject(*zone);
  return item;
}

void NightLightOverlay::updateLocationMenu(const std::string& automatic) {
  BuiltMenu wanted{automatic, settings_.zone};
  // The menu depends on the automatic title and the chosen zone, so it is rebuilt when one of them
  // differs. A rebuild also brings empty submenus, so the check mark set when a submenu is filled
  // does not go stale.
  if (builtLocationMenu_ != wanted) {
    builtLocationMenu_ = wanted;
    auto menu = std::make_shared<platform::Menu>();
    menu->addItem(locationItem(automatic, std::nullopt));
    if (settings_.zone) {
      menu->addItem(platform::MenuItem::separator());
      menu->addItem(locationItem(ZoneTable::label(*settings_.zone), settings_.zone));
    }
    menu->addItem(platform::MenuItem::separator());
    std::weak_ptr<bool> alive = alive_;
    for (const auto& region : regions_) {
      auto item = std::make_shared<platform::MenuItem>(region.name, "", "");
      auto submenu = std::make_shared<platform::Menu>(region.name);
      // Filled when first opened: a whole region's cities are many items nobody may look at.
      submenu->onNeedsUpdate = [this, alive](platform::Menu& opened) {
        if (!alive.expired()) menuNeedsUpdate(opened);
      };
      item->setSubmenu(submenu);
      menu->addItem(item);
    }
    locationPopUp_->setMenu(menu);
  }
  // Automatic is item 0. With a chosen zone, a separator is item 1 and the zone item 2; the
  // separator counts, so a change to the order above has to be repeated here and in
  // locationChosen().
  locationPopUp_->selectItemAtIndex(settings_.zone ? 2 : 0);
}

void NightLightOverlay::menuNeedsUpdate(platform::Menu& menu) {
  // A filled submenu is left alone, so its cities are added once.
  if (menu.numberOfItems() > 0) return;
  // The region is found by the submenu's title, which therefore has to stay the region's name, and
  // two regions must not share one.
  auto region = std::find_if(regions_.begin(), regions_.end(), [&](const Region& r) { return r.name == menu.title(); });
  if (region == regions_.end()) return;
  for (const auto& zone : region->zones) {
    auto item = locationItem(ZoneTable::label(zone.identifier), zone.identifier);
    if (settings_.zone == zone.identifier) item->setState(platform::MenuItem::State::on);
    menu.addItem(item);
  }
}

void NightLightOverlay::refreshTemperature() {
  const double kelvin = settings_.phaseKelvin(selectedPhase_);
  // A slider being dragged already stands where its own edit put it: leave it there.
  if (NightLightSettings::snappedKelvin(temperatureSlider_->doubleValue()) != kelvin) {
    temperatureSlider_->setDoubleValue(kelvin);
  }
  temperatureLabel_->setStringValue(kelvinText(kelvin) + (kelvin == NightLightSettings::maximumKelvin ? " (Daylight)" : ""));
  // Daylight does not tint the screen, so the glow has no colour there. Below it, the glow shows
  // the white point of the temperature.
  if (kelvin < NightLightSettings::maximumKelvin) {
    WhitePoint gains(kelvin);
    glow_->setColor(platform::Color::sRGB(gains.red, gains.green, gains.blue, 1));
  } else {
    glow_->setColor(std::nullopt);
  }
  // The slider needs its final frame before it can place the glow, so layout is finished first.
  temperatureSlider_->layoutSubtreeIfNeeded();
  temperatureSlider_->positionGlow();
}

void NightLightOverlay::selectPhase(Phase phase) {
  selectedPhase_ = phase;
  phaseControl_->setSelectedSegment(indexOf(phase));
  refreshTemperature();
}

// The chosen zone goes before the system's. If the chosen one is unknown, the schedule gets no
// place and does not fall back on the automatic zone; in location mode the status line then asks
// for a city.
NightLightSchedule NightLightOverlay::makeSchedule(const std::optional<ZoneTable::Zone>& automaticZone) {
  std::optional<ZoneTable::Place> place;
  if (settings_.zone) {
    if (auto chosen = zone(*settings_.zone)) place = chosen->place;
  } else if (automaticZone) {
    place = automaticZone->place;
  }
  return NightLightSchedule{settings_, calendar(), place};
}

void NightLightOverlay::refreshDay(const NightLightSchedule& schedule) {
  // The time is read once, so that the marker, the curve and the countdown all speak of the same
  // moment.
  const Date t = now();
  auto day = schedule.day(t, curveSamples_);
  curveView_->setDay(day);
  curveView_->setNow(t);
  curveView_->setLabels(curveLabels(day, settings_.mode, schedule.calendar.timeZone()));
  statusLabel_->setText(statusText(schedule, t, day));
}

std::vector<NightLightCurveView::Label> NightLightOverlay::curveLabels(const NightLightSchedule::Day& day, Mode mode,
                                                                       const std::string& timeZone) {
  auto time = [&](Date date) { return platform::Dates::shortTime(date, {}, timeZone); };
  std::vector<NightLightCurveView::Label> labels{{"Wake " + time(day.start), day.start}};
  // Left out on days without a sunset. The labels are added in the order of the day, which the
  // curve view keeps when it spreads them.
  if (day.sunset) labels.push_back({(mode == Mode::location ? "Sunset " : "Evening ") + time(*day.sunset), *day.sunset});
  labels.push_back({"Bedtime " + time(day.bedtime), day.bedtime});
  return labels;
}

std::string NightLightOverlay::statusText(const NightLightSchedule& schedule, Date t,
                                          const NightLightSchedule::Day& day) const {
  const bool byLocation = settings_.mode == Mode::location;
  std::string note;
  if (byLocation) {
    if (!schedule.place) {
      note = "Choose a city to start at sunset.";
    } else if (!day.hasDusk) {
      note = "The sun does not set here today, so only bedtime counts.";
    }
  }
  // The change ahead is named after the part of the day it leads to. The middle one is called
  // Sunset or Evening, depending on the mode, as on the phase control.
  auto [phase, date] = schedule.nextTransition(t);
  std::string phrase = phase == Phase::day ? "Day returns" : phase == Phase::bedtime ? "Bedtime" : byLocation ? "Sunset" : "Evening";
  std::string line = phrase + " in " + durationText(date.secondsSinceReferenceDate - t.secondsSinceReferenceDate) +
                     ". Now " + kelvinText(schedule.kelvin(t)) + ".";
  // The note takes a line of its own above the countdown, and the status label has room for two.
  return note.empty() ? line : note + "\n" + line;
}

std::string NightLightOverlay::durationText(double seconds) {
  // Rounded up, so 61 seconds read as 2 minutes, and the countdown does not fall below 1 minute.
  auto m = static_cast<long long>(std::ceil(seconds / 60));
  if (m < 1) m = 1;
  auto minutes = [](long long n) { return fmt::format("{} minute{}", n, n == 1 ? "" : "s"); };
  if (m < 60) return minutes(m);
  if (m == 60) return "1 hour";
  if (m < 120) return "1 hour " + minutes(m - 60);
  // From two hours on, whole hours are enough: 149 minutes read as 2 hours, and 150, which is 2.5,
  // as 3 hours.
  auto h = static_cast<long long>(std::round(static_cast<double>(m) / 60));
  return fmt::format("{} hours", h);
}

// --- The clock ---

void NightLightOverlay::startClock() {
  // Opening the page again replaces the running timer instead of adding a second one.
  stopClock();
  std::weak_ptr<bool> alive = alive_;
  clockLoop_ = &platform::mainQueue();
  clock_ = clockLoop_->every(std::chrono::seconds(static_cast<int>(clockInterval)), [this, alive] {
    if (!alive.expired()) tick();
  });
}

void NightLightOverlay::stopClock() {
  // The timer's handle means something only to the queue that gave it out. If the main queue is a
  // different one by now, the handle is dropped without cancelling.
  if (clock_ && clockLoop_ == &platform::mainQueue()) clockLoop_->cancel(*clock_);
  clock_.reset();
  clockLoop_ = nullptr;
}

void NightLightOverlay::tick() {
  platform::Window* shownIn = window();
  // A page nobody can see stops its own timer; apply() starts a new one at the next opening.
  if (!shownIn || !shownIn->isVisible() || isHiddenOrHasHiddenAncestor()) {
    stopClock();
    return;
  }
  // Only the status line and the curve move on; the controls stay as the person left them.
  refreshDay(makeSchedule(zone(systemZone())));
}

// --- Edits ---

void NightLightOverlay::propose(const NightLightSettings& next) {
  // Settings equal to the current ones are not sent. settings_ is left as it is, so the page goes
  // on showing the confirmed value until apply() brings the new one.
  if (next != settings_ && onChange) onChange(next);
}

void NightLightOverlay::restoreTapped() { propose(NightLightSettings{}); }

void NightLightOverlay::scheduleChosen(const platform::MenuItem& item) {
  // The pointer form of the cast gives null for an item with no string, where the reference form
  // would throw.
  const auto* raw = std::any_cast<std::string>(&item.representedObject());
  if (!raw) return;
  NightLightSettings next = settings_;
  if (*raw == rawValue(Mode::location)) {
    next.mode = Mode::location;
  } else if (*raw == rawValue(Mode::times)) {
    next.mode = Mode::times;
  } else {
    // A string that matches neither mode is ignored, and the settings stay as they are.
    return;
  }
  propose(next);
}

void NightLightOverlay::locationChosen(const platform::MenuItem& item) {
  const auto* raw = std::any_cast<std::string>(&item.representedObject());
  NightLightSettings next = settings_;
  next.zone = raw ? std::optional<std::string>(*raw) : std::nullopt;
  propose(next);
  // The pick may have come from a submenu, so the pop-up is set back to the item that stands for
  // settings_. If the proposal was not taken up, it shows the old zone again.
  locationPopUp_->selectItemAtIndex(settings_.zone ? 2 : 0);
}

void NightLightOverlay::eveningChanged() {
  NightLightSettings next = settings_;
  // Minutes after midnight: 20:30 becomes 20 × 60 + 30 = 1230.
  next.evening = eveningPicker_->hour() * 60 + eveningPicker_->minute();
  propose(next);
}

void NightLightOverlay::wakeChanged() {
  NightLightSettings next = settings_;
  next.wake = wakePicker_->hour() * 60 + wakePicker_->minute();
  propose(next);
}

void NightLightOverlay::temperatureChanged() {
  const double kelvin = NightLightSettings::snappedKelvin(temperatureSlider_->doubleValue());
  // While dragging, several slider positions can snap to the same temperature. Stopping here gives
  // one haptic tick and one proposal per change.
  if (kelvin == settings_.phaseKelvin(selectedPhase_)) return;
  if (haptic) haptic();
  NightLightSettings next = settings_;
  // Only the selected part of the day is changed; the copy carries the other temperatures along.
  next.setPhaseKelvin(selectedPhase_, kelvin);
  propose(next);
}

void NightLightOverlay::phaseChosen() {
  int segment = phaseControl_->selectedSegment();
  // Guards the array lookup against an index outside the three segments, such as -1 for no
  // selection.
  if (segment < 0 || segment >= 3) return;
  // Choosing a part of the day changes what the slider edits, not the settings, so nothing is
  // proposed.
  selectPhase(allPhases[segment]);
}

}  // namespace kivo
