#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KivoSettings/controls/FeaturePage.h"
#include "core/sources/CalculatorSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The calculator's page: one pop-up per option, each explained by a worked example that the
// calculator itself computes under the chosen settings, and "Restore Defaults" in the footer.
class CalculatorOverlay final : public FeaturePage {
 public:
  enum class Choice { largeNumbers, separator, decimals, percent, currency };

  CalculatorOverlay(platform::ViewRef header, double sectionWidth);
  ~CalculatorOverlay() override;

  // Installed by the settings window: the whole new settings after each change.
  std::function<void(const CalculatorSettings&)> onChange;

  // The reply's calculator settings; none shows the defaults with the pop-ups disabled.
  void apply(std::optional<CalculatorSettings> settings);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  void restoreTapped();

  const CalculatorSettings& settings() const { return settings_; }
  platform::PopUpButton& popUp(Choice choice) { return *popUps_.at(choice); }
  platform::TextField& explanation(Choice choice) { return *explanations_.at(choice); }
  platform::Button& restoreButton() { return *restoreButton_; }

  static std::string explanationText(Choice choice, const CalculatorSettings& settings);
  static std::string rawValue(Choice choice);

 private:
  void build();
  void refreshExplanations();
  void changed(Choice choice);

  std::map<Choice, std::shared_ptr<platform::PopUpButton>> popUps_;
  std::map<Choice, std::shared_ptr<platform::TextField>> explanations_;
  CalculatorSettings settings_;
  std::shared_ptr<platform::Button> restoreButton_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
