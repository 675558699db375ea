#pragma once

#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace kivo {

// A layer that moves smoothly when the card's layout changes, with the view it is drawn in: the
// view's own layer, or a layer inside that view's layer. Views keep their layers apart from one
// another, so the view is what tells where the layer sits in the card and whether it is shown.
struct GlideLayer {
  platform::Layer* layer = nullptr;
  const platform::View* view = nullptr;
};
using GlideLayers = std::vector<GlideLayer>;

// The view's own layer, when it has one.
inline void addOwnLayer(GlideLayers& layers, const platform::View& view) {
  if (auto* own = view.layer()) layers.push_back({own, &view});
}

}  // namespace kivo
