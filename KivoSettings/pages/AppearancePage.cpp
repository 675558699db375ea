/*
 * Turns slider and switch changes into panel layouts, sends them to Kivo and shows the layout it
 * holds. While a slider is tracked, sliderChanged sends a preview for each new stop; a finished
 * drag, a switch or the restore button goes through commit, which saves, refreshes the controls
 * and sends. savedLayout_ is the layout last applied or committed, and previewedLayout_ is set
 * only from a drag's first preview until the next commit or apply. A separate table turns a grain
 * level into layer strengths for the settings chrome.
 */
#include "KivoSettings/pages/AppearancePage.h"

#include <array>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SlidingPage.h"
#include "QorApp/QorSettingsGroup.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"

namespace kivo {

AppearancePage::AppearancePage()
    : widthSlider_(std::make_shared<StopSlider>()),
      heightSlider_(std::make_shared<StopSlider>()),
      rowHeightSlider_(std::make_shared<StopSlider>()),
      grainSlider_(std::make_shared<StopSlider>()),
      resultCardSwitch_(std::make_shared<SquareSwitch>()),
      animationsSwitch_(std::make_shared<SquareSwitch>()),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")),
      hint_(platform::TextField::label("Drag to preview")) {
  haptic = [] {
    platform::defaultHapticPerformer().perform(platform::HapticFeedbackPerformer::Pattern::alignment,
                                               platform::HapticFeedbackPerformer::PerformanceTime::now);
  };
  configureSlider(*widthSlider_, "kivo.appearance.width", PanelWidth::allowedValues());
  configureSlider(*heightSlider_, "kivo.appearance.height", PaneHeight::allowedValues());
  configureSlider(*rowHeightSlider_, "kivo.appearance.rowHeight", RowHeight::allowedValues());
  configureSlider(*grainSlider_, "kivo.appearance.grain", PanelGrain::allowedValues());
  // The actions hold a weak reference, so they do not prolong alive_: it expires with the page's
  // member, even if a control and its action last longer.
  std::weak_ptr<bool> alive = alive_;
  // One action serves both switches, since it reads all the controls and need not know which one
  // was flipped.
  auto toggled = [this, alive](platform::Control&) {
    if (alive.expired()) return;
    commit(layoutFromControls());
  };
  identify(*resultCardSwitch_, "kivo.appearance.resultCard");
  resultCardSwitch_->onAction = toggled;
  identify(*animationsSwitch_, "kivo.appearance.animations");
  animationsSwitch_->onAction = toggled;
  identify(*restoreButton_, "kivo.appearance.restore");
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (alive.expired()) return;
    commit(PanelLayout{});
  };
  hint_->setFont(platform::Font::system(11));
  hint_->setTextColor(platform::DynamicColor::secondaryLabel());
  // No answer has come yet, so this disables the sliders and switches, and the restore button too,
  // as savedLayout_ is still the default.
  show(PanelLayout{});
}

AppearancePage::~AppearancePage() {
  // The controls live on in the tab's view tree; their actions must not reach a page that is gone.
  *alive_ = false;
  for (auto* slider : {widthSlider_.get(), heightSlider_.get(), rowHeightSlider_.get(), grainSlider_.get()}) {
    slider->onAction = nullptr;
    slider->onTrackingEnded = nullptr;
  }
  resultCardSwitch_->onAction = nullptr;
  animationsSwitch_->onAction = nullptr;
  restoreButton_->onAction = nullptr;
}

void AppearancePage::configureSlider(StopSlider& slider, const char* identifier, const std::vector<int>& steps) {
  identify(slider, identifier);
  // The slider receives only the two ends and the number of steps, never the values between, so
  // the list must be ascending and evenly spaced for its marks to match. An empty list gives a 0
  // to 0 slider without marks.
  slider.setMinValue(steps.empty() ? 0 : steps.front());
  slider.setMaxValue(steps.empty() ? 0 : steps.back());
  slider.setNumberOfTickMarks(static_cast<int>(steps.size()));
  slider.setAllowsTickMarkValuesOnly(true);
  slider.setTickMarkPosition(platform::Slider::TickMarkPosition::below);
  // Previews depend on actions arriving during the drag, not just at its end.
  slider.setContinuous(true);
  std::weak_ptr<bool> alive = alive_;
  slider.onAction = [this, alive](platform::Control& sender) {
    if (alive.expired()) return;
    sliderChanged(static_cast<StopSlider&>(sender));
  };
  // During a drag sliderChanged only previews, so the end of tracking is what saves the stop
  // reached.
  slider.onTrackingEnded = [this, alive] {
    if (alive.expired()) return;
    commit(layoutFromControls());
  };
}

void AppearancePage::build(qor::QorSettingsContentView& content, double width) {
  auto sliders = content.addGroup();
  sliders->addSpacedRow("Launcher width", widthSlider_, false);
  sliders->addSpacedRow("Card height", heightSlider_, false);
  sliders->addSpacedRow("Row height", rowHeightSlider_, false);
  sliders->addSpacedRow("Grain", grainSlider_, false);
  auto hintStack = std::make_shared<platform::StackView>();
  hintStack->setOrientation(platform::StackView::Orientation::vertical);
  hintStack->setAlignment(platform::StackView::Alignment::centerX);
  hintStack->setSpacing(4);
  hintStack->addArrangedSubview(hint_);
  sliders->addRow("", hintStack);

  auto switches = content.addGroup();
  switches->addSpacedRow("Result card", makeTrailingStack(resultCardSwitch_), false);
  switches->addSpacedRow("Animations", makeTrailingStack(animationsSwitch_), false);

  auto footer = std::make_shared<platform::View>();
  footer->setTranslatesAutoresizingMaskIntoConstraints(false);
  restoreButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  footer->addSubview(restoreButton_);
  // The button has no trailing constraint, so it keeps its own width at the leading edge, while
  // its top and bottom give the footer its height.
  platform::LayoutConstraint::activate(
      {platform::widthAnchor(*footer).equalToConstant(width),
       platform::leadingAnchor(*restoreButton_).equalTo(platform::leadingAnchor(*footer)),
       platform::topAnchor(*restoreButton_).equalTo(platform::topAnchor(*footer)),
       platform::bottomAnchor(*restoreButton_).equalTo(platform::bottomAnchor(*footer))});
  content.addView(footer);
}

void AppearancePage::apply(std::optional<PanelLayout> layout) {
  hasAnswer_ = layout.has_value();
  // Without an answer the default layout stands in, which also keeps the restore button disabled
  // in show.
  savedLayout_ = layout.value_or(PanelLayout{});
  previewedLayout_.reset();
  show(savedLayout_);
}

void AppearancePage::show(const PanelLayout& layout) {
  widthSlider_->setDoubleValue(layout.width.extra);
  heightSlider_->setDoubleValue(layout.paneHeight.points);
  rowHeightSlider_->setDoubleValue(layout.rowHeight.points);
  grainSlider_->setDoubleValue(layout.grain.percent);
  resultCardSwitch_->apply(layout.showsResultCard);
  animationsSwitch_->apply(layout.animates);
  for (platform::Control* control : std::array<platform::Control*, 6>{
           widthSlider_.get(), heightSlider_.get(), rowHeightSlider_.get(), grainSlider_.get(),
           resultCardSwitch_.get(), animationsSwitch_.get()}) {
    control->setEnabled(hasAnswer_);
  }
  // This compares the saved layout, not the one passed in, so callers must set savedLayout_ before
  // calling show.
  restoreButton_->setEnabled(savedLayout_ != PanelLayout{});
  // Level 100 is the one for which topGrainForLevel returns none, so a tab without an answer
  // leaves the chrome's own grain.
  if (showGrain) showGrain(hasAnswer_ ? layout.grain : PanelGrain(100));
}

// Reads all six controls, so a change to one carries the present values of the others with it.
PanelLayout AppearancePage::layoutFromControls() const {
  PanelLayout layout;
  layout.width = PanelWidth(widthSlider_->intValue());
  layout.paneHeight = PaneHeight(heightSlider_->intValue());
  layout.rowHeight = RowHeight(rowHeightSlider_->intValue());
  layout.grain = PanelGrain(grainSlider_->intValue());
  layout.showsResultCard = resultCardSwitch_->isOn();
  layout.animates = animationsSwitch_->isOn();
  return layout;
}

void AppearancePage::commit(const PanelLayout& layout) {
  // A pending preview must be sent even if it ends where it began: dragging from 100 to 110 and
  // back to 100 equals the saved layout, yet Kivo was last sent a preview. Without one, an equal
  // layout is dropped, so a second commit after the same drag sends nothing.
  if (layout == savedLayout_ && !previewedLayout_) return;
  savedLayout_ = layout;
  previewedLayout_.reset();
  show(layout);
  SettingsRequest request;
  request.panelLayout = layout;
  if (send) send(SettingsBridge::Message::setPanelLayout, request);
}

void AppearancePage::sliderChanged(StopSlider& slider) {
  PanelLayout layout = layoutFromControls();
  if (showGrain) showGrain(layout.grain);
  // The last preview, if there is one, is the stop to compare with; otherwise the saved layout is.
  const PanelLayout& current = previewedLayout_ ? *previewedLayout_ : savedLayout_;
  if (slider.isTracking()) {
    // Several actions can arrive within one stop; only the first passes, so each stop gives one
    // tick and one preview.
    if (layout == current) return;
    if (haptic) haptic();
    previewedLayout_ = layout;
    SettingsRequest request;
    request.panelLayout = layout;
    if (send) send(SettingsBridge::Message::previewPanelLayout, request);
    return;
  }
  // The comparison comes before commit, which clears the preview and overwrites the saved layout
  // that current refers to.
  if (layout != current && haptic) haptic();
  commit(layout);
}

std::optional<qor::QorSettingsTopGrain> topGrainForLevel(PanelGrain level) {
  struct Alphas {
    int level, chromeLight, chromeDark, pillLight, pillDark;
  };
  // Strengths in 255ths, tuned by eye against the chrome's own grain at 100.
  static constexpr std::array<Alphas, 15> table{{
      {0, 0, 0, 0, 0},          {10, 22, 5, 35, 4},       {20, 38, 8, 52, 5},       {30, 58, 14, 72, 10},
      {40, 79, 18, 93, 14},     {50, 98, 24, 109, 18},    {60, 117, 29, 129, 21},   {70, 138, 33, 148, 25},
      {80, 157, 39, 163, 29},   {90, 177, 44, 179, 33},   {110, 214, 53, 212, 40},  {120, 233, 58, 226, 43},
      {130, 250, 63, 238, 47},  {140, 167, 67, 250, 50},  {150, 177, 73, 186, 54},
  }};
  for (const auto& row : table) {
    // Only exact levels match; nothing is interpolated between rows.
    if (row.level != level.percent) continue;
    auto layer = [](int alpha, std::int64_t passes) { return qor::QorSettingsTopGrain::Layer{alpha / 255.0, passes}; };
    qor::QorSettingsTopGrain grain;
    // Light alphas near the ceiling of 255 give way to another pass at a lower alpha: chromeLight
    // goes from 250 in 2 passes at level 130 to 167 in 3 at 140, and pillLight from 250 in 3 at
    // 140 to 186 in 4 at 150. As a fraction, 167 becomes about 0.655.
    grain.chromeLight = layer(row.chromeLight, row.level >= 140 ? 3 : 2);
    grain.chromeDark = layer(row.chromeDark, 1);
    grain.pillLight = layer(row.pillLight, row.level == 150 ? 4 : 3);
    grain.pillDark = layer(row.pillDark, 2);
    return grain;
  }
  // Reached by 100, which has no row, and by any other level outside the table. Level 0 does have
  // a row, so it returns a grain with zero alphas instead of none.
  return std::nullopt;
}

}  // namespace kivo
