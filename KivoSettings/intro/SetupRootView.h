#pragma once

#include <optional>

#include "QorApp/QorSettingsTopGrain.h"
#include "platform/ui/View.h"

namespace kivo {

// The setup window's content view: the settings chrome's surface colour under a film grain,
// the same grain the settings window shows for the same panel grain value.
class SetupRootView final : public platform::View {
 public:
  explicit SetupRootView(platform::Rect frame = {});

  std::optional<qor::QorSettingsTopGrain> grain;

  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }
  void viewDidChangeBackingProperties() override { setNeedsDisplay(); }
};

}  // namespace kivo
