#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "core/files/FolderBrowsing.h"

namespace kivo {

// The folder browsing page: a switch for each optional part of folder browsing, the folder line
// and typing aids in one box and the action panel's file actions in another.
class FolderBrowsingOverlay final : public FeaturePage {
 public:
  FolderBrowsingOverlay(platform::ViewRef header, double sectionWidth);
  ~FolderBrowsingOverlay() override;

  // Installed by the settings window: the whole settings after each toggle.
  std::function<void(const FolderBrowsingSettings&)> onChange;

  // None disables and turns off every switch and keeps the last known settings.
  void apply(std::optional<FolderBrowsingSettings> settings);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;

  SquareSwitch& toggle(FolderBrowsingOption option) { return *switches_.at(option); }
  const FolderBrowsingSettings& settings() const { return settings_; }

 private:
  void addBox(const std::vector<FolderBrowsingOption>& options);
  void toggled(FolderBrowsingOption option);

  std::map<FolderBrowsingOption, std::shared_ptr<SquareSwitch>> switches_;
  FolderBrowsingSettings settings_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
