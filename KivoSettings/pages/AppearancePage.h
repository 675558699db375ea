#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/pages/StopSlider.h"
#include "QorApp/QorSettingsContentView.h"
#include "QorApp/QorSettingsTopGrain.h"
#include "core/search/PanelLayout.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The Appearance tab: the launcher panel's width, card height, row height and grain on sliders
// that stop only at the allowed steps, and switches for the result card and animations. A drag
// previews each new stop in Kivo's panel; its end saves. The tab never applies the replies to its
// own sends: what it committed is what it shows.
class AppearancePage final {
 public:
  AppearancePage();
  ~AppearancePage();
  AppearancePage(const AppearancePage&) = delete;
  AppearancePage& operator=(const AppearancePage&) = delete;

  // Adds the tab's groups to its content view, `width` being the width of the groups.
  void build(qor::QorSettingsContentView& content, double width);
  // The panel layout of Kivo's state reply at the window's first fill; none disables the tab.
  void apply(std::optional<PanelLayout> layout);
  void show(const PanelLayout& layout);
  PanelLayout layoutFromControls() const;
  void commit(const PanelLayout& layout);

  // Installed by the settings window.
  std::function<void(SettingsBridge::Message, const SettingsRequest&)> send;
  std::function<void(PanelGrain)> showGrain;
  // A light tick at every stop reached.
  std::function<void()> haptic;

  StopSlider& widthSlider() { return *widthSlider_; }
  StopSlider& heightSlider() { return *heightSlider_; }
  StopSlider& rowHeightSlider() { return *rowHeightSlider_; }
  StopSlider& grainSlider() { return *grainSlider_; }
  SquareSwitch& resultCardSwitch() { return *resultCardSwitch_; }
  SquareSwitch& animationsSwitch() { return *animationsSwitch_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  platform::TextField& hint() { return *hint_; }
  const PanelLayout& savedLayout() const { return savedLayout_; }
  const std::optional<PanelLayout>& previewedLayout() const { return previewedLayout_; }
  bool hasAnswer() const { return hasAnswer_; }

 private:
  void configureSlider(StopSlider& slider, const char* identifier, const std::vector<int>& steps);
  void sliderChanged(StopSlider& slider);

  std::shared_ptr<StopSlider> widthSlider_, heightSlider_, rowHeightSlider_, grainSlider_;
  std::shared_ptr<SquareSwitch> resultCardSwitch_, animationsSwitch_;
  std::shared_ptr<platform::Button> restoreButton_;
  std::shared_ptr<platform::TextField> hint_;
  PanelLayout savedLayout_;
  std::optional<PanelLayout> previewedLayout_;
  bool hasAnswer_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The settings chrome's grain for a grain level of the tab: none at 100 (the chrome's own).
std::optional<qor::QorSettingsTopGrain> topGrainForLevel(PanelGrain level);

}  // namespace kivo
