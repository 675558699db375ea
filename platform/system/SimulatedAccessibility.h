#pragma once

#include "platform/system/AppAccessibility.h"
#include "platform/system/SimulatedDesktop.h"

namespace platform {

// Other apps' accessibility over a simulated desktop: app elements with their windows (live
// from the desktop's windows), menu bars and the elements tests build; trust refused, apps that
// never answer and unreadable attributes as the desktop is told.
class SimulatedAccessibility final : public AppAccessibility {
 public:
  explicit SimulatedAccessibility(SimulatedDesktop& desktop) : desktop_(desktop) {}

  bool isProcessTrusted(bool prompt) override;
  AppElement systemWide() override;
  AppElement application(pid_t pid) override;
  [[nodiscard]]
  std::expected<AXValue, AXError> copyAttributeValue(const AppElement& element, std::string_view attribute) override;
  [[nodiscard]]
  std::expected<std::vector<AXValue>, AXError> copyAttributeValues(const AppElement& element,
                                                                   const std::vector<std::string>& attributes,
                                                                   bool stopOnError) override;
  [[nodiscard]]
  std::expected<AXValue, AXError> copyParameterizedAttributeValue(const AppElement& element, std::string_view attribute,
                                                                  const AXValue& parameter) override;
  AXError setAttributeValue(const AppElement& element, std::string_view attribute, const AXValue& value) override;
  AXError performAction(const AppElement& element, std::string_view action) override;
  AXError setMessagingTimeout(const AppElement& element, float seconds) override;
  [[nodiscard]]
  std::expected<AppElement, AXError> elementAtPosition(const AppElement& application, float x, float y) override;
  [[nodiscard]] std::expected<pid_t, AXError> processIdentifier(const AppElement& element) override;
  [[nodiscard]] std::expected<std::uint32_t, AXError> windowID(const AppElement& element) override;

 private:
  // Trust and responsiveness, checked before every request about an app's element.
  std::optional<AXError> refusal(const AppElement& element);
  std::expected<AXValue, AXError> read(const AppElement& element, std::string_view attribute);
  SimulatedDesktop& desktop_;
};

}  // namespace platform
