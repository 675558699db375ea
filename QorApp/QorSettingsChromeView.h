#pragma once

#include <optional>

#include "QorApp/QorSettingsTopGrain.h"
#include "QorApp/QorSettingsWave.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace qor {

// Paints the top of a settings window: a grain-textured surface above a wavy (or straight)
// lower edge, casting a soft shadow onto the pages below, with a thin line along the edge.
// The strip under the edge carries only that shadow.
class QorSettingsChromeView final : public platform::View {
 public:
  explicit QorSettingsChromeView(platform::Rect frame = {}) : View(frame) {}

  QorSettingsWave::Style edgeStyle = QorSettingsWave::Style::wave;
  // When set the page below draws the edge line, so the chrome leaves it out.
  bool pageDrawsWaveEdge = false;

  const platform::Color& surface() const { return surface_; }
  const std::optional<QorSettingsTopGrain>& topGrain() const { return topGrain_; }
  void setTopGrain(std::optional<QorSettingsTopGrain> grain);
  // Makes the grain surface anew for the current appearance, scale and grain.
  void refreshSurface();

  // The lower edge, in the view's bounds (y up): centred 7.5 points above the bottom plus half
  // the wave's height.
  platform::Path edgePath() const;

  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void viewDidChangeEffectiveAppearance() override { refreshSurface(); }
  void viewDidChangeBackingProperties() override { refreshSurface(); }
  void viewDidMoveToWindow() override { refreshSurface(); }

 private:
  platform::Color surface_ = platform::Color::clear();
  std::optional<QorSettingsTopGrain> topGrain_;
};

}  // namespace qor
