#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/View.h"

namespace kivo {

// The setup window's small, quick motions: strokes drawing in, the sticker and the note sliding
// in, pages leaving and arriving, the sticker's jiggle. Each does nothing to a view without a
// layer (page-out then removes the view at once).
namespace SetupAnimations {

inline constexpr double duration = 0.24;
inline constexpr double jiggleDegrees = 3;

platform::TimingFunction pageOutCurve();
platform::TimingFunction settleCurve();
platform::TimingFunction drawCurve();

void animateStickerIn(platform::View& view);
void animatePageOut(platform::View& view);
void animatePageIn(platform::View& view);
void animateJiggle(platform::View& view);

// A stroke layer draws itself in: "strokeEnd" from 0 to 1 from `begin` (media time) over
// `duration`, invisible until then.
void drawStroke(platform::Layer& layer, double begin, double duration);

// The colour as a layer needs it: resolved in the view's effective appearance.
platform::Color resolve(const platform::View& view, const platform::DynamicColor& color);

}  // namespace SetupAnimations

// The system's green and red of granted and missing access.
const platform::DynamicColor& systemGreen();

// The setup window's accent, a named dynamic colour: the settings blue in the light, the
// system blue in the dark.
const platform::DynamicColor& setupBlue();

}  // namespace kivo
