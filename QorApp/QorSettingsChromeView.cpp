/*
 * Renders the grain surface ahead of time and paints with it. Changes of appearance, window,
 * backing or grain rebuild the surface, while draw only reuses it.
 */
#include "QorApp/QorSettingsChromeView.h"

#include "design/QorWindowColors.h"
#include "design/QorSidebarGrain.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace qor {

void QorSettingsChromeView::setTopGrain(std::optional<QorSettingsTopGrain> grain) {
  if (grain == topGrain_) return;
  topGrain_ = grain;
  refreshSurface();
}

void QorSettingsChromeView::refreshSurface() {
  bool dark = effectiveAppearance()->isDark();
  // The window's scale wins, then the main screen's; 2 remains when neither is known.
  double scale = 2;
  if (window()) {
    scale = window()->backingScaleFactor();
  } else if (platform::displayOptions().hasMainScreen) {
    scale = platform::displayOptions().mainScreenScale;
  }
  double strength;
  int passes;
  // A grain that was set overrides the built-in strength and passes, but still has separate dark
  // and light values.
  if (topGrain_) {
    const auto& layer = dark ? topGrain_->chromeDark : topGrain_->chromeLight;
    strength = layer.alpha;
    passes = static_cast<int>(layer.passes);
  } else if (dark) {
    strength = QorSidebarGrain::chromeDarkStrength;
    passes = QorSidebarGrain::chromeDarkPasses;
  } else {
    strength = QorSidebarGrain::lightStrength;
    passes = QorSidebarGrain::lightPasses;
  }
  performWithEffectiveAppearance([&] {
    surface_ = QorSidebarGrain::image(QorWindowColors::chromeSurface().resolved(), dark, strength, passes, scale);
  });
  setNeedsDisplay();
}

platform::Path QorSettingsChromeView::edgePath() const {
  double h = QorSettingsWave::styleHeight(edgeStyle);
  // With y up, a wave height of 10 and bounds starting at 0 put the centre at 7.5 + 5 = 12.5.
  double centre = bounds().minY() + QorSettingsWave::baselineInset + h / 2;
  return QorSettingsWave::edgePath(*this, false, centre, h);
}

void QorSettingsChromeView::draw(platform::GraphicsContext& c, const platform::Rect&) {
  platform::Rect b = bounds();
  platform::Path edge = edgePath();
  platform::Path outline = edge;
  outline.lineTo({b.minX(), b.maxY()});
  outline.lineTo({b.maxX(), b.maxY()});
  outline.close();
  c.save();
  // The negative offset drops the shadow downwards. Restoring afterwards keeps it off the edge
  // line.
  c.setShadow(platform::Shadow{{0, -QorSettingsWave::shadowOffset}, QorSettingsWave::shadowBlur,
                               QorSettingsWave::shadowColor().resolved()});
  c.setFillColor(surface_);
  c.fill(outline);
  c.restore();
  if (!pageDrawsWaveEdge) {
    c.setStrokeColor(QorSettingsWave::lineColor().resolved());
    c.setLineWidth(QorSettingsWave::lineWidth);
    c.stroke(edge);
  }
}

}  // namespace qor
