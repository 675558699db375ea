#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "platform/system/AccessibilityBus.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/AtspiMenus.h"
#include "platform/system/X11Desktop.h"

namespace platform {

// Other apps' accessibility on an X11 desktop. Windows need no accessibility service here: an
// app's windows are the window manager's clients of its process, read and changed through EWMH
// and ICCCM (position, size, title, minimized, raise, the frontmost app). Menus come from AT-SPI
// where the session's accessibility bus answers; the trust check answers whether that bus runs
// and is on, and a prompt turns it on (AccessibilityBus).
// Processes of other users are not read or acted on.
class X11AppAccessibility final : public AppAccessibility {
 public:
  explicit X11AppAccessibility(X11Connection& connection);
  ~X11AppAccessibility() override;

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

  struct Node;

 private:
  std::expected<AXValue, AXError> read(const Node& node, std::string_view attribute);
  std::vector<xcb_window_t> windowsOf(pid_t pid) const;
  float timeoutFor(const AppElement& element) const;
  bool isOurs(pid_t pid) const;

  std::shared_ptr<X11Desktop> desktop_;
  AtspiMenus menus_;
  AccessibilityBus bus_;
  mutable std::mutex mutex_;
  std::map<std::string, float> timeouts_;
  float defaultTimeout_ = 0.25f;
};

}  // namespace platform
