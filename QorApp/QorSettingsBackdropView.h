#pragma once

#include "platform/ui/View.h"

namespace qor {

// Fills the whole content area of a settings window with the backdrop colour behind the pages
// (white in light, grey 44 in dark), through its layer.
class QorSettingsBackdropView final : public platform::View {
 public:
  explicit QorSettingsBackdropView(platform::Rect frame = {});

  void refreshBackground();
  void viewDidChangeEffectiveAppearance() override;
  void viewDidMoveToWindow() override;
};

}  // namespace qor
