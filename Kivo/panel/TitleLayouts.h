#pragma once

#include <memory>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "shared/ResultTitleLayout.h"

namespace kivo {

// The title layout of the result views for an appearance: one per appearance, each with the
// panel palette's colours for it, kept for the life of the process. Main thread only.
ResultTitleLayout& titleLayoutFor(const platform::Appearance& appearance);

// The layout a recent title measurement made of `text`, if one did: a row or the card that draws
// the title it just fitted draws that layout instead of shaping the same text again. Its box is
// the text's own width, which a fitted title never exceeds.
std::shared_ptr<const platform::TextLayout> lastMeasuredTitle(const platform::AttributedString& text);

}  // namespace kivo
