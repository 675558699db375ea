#pragma once

#include "core/clipboard/SelectionReader.h"
#include "platform/system/AppAccessibility.h"

namespace kivo {

// The selection reader's view of other apps, served by the system platform's accessibility. A
// value the reader only hands back to the app (a text-marker range) travels unchanged.
class SelectionAccessibilityAdapter final : public SelectionAccessibility {
 public:
  explicit SelectionAccessibilityAdapter(platform::AppAccessibility& accessibility) : accessibility_(accessibility) {}

  Element application(pid_t pid) override;
  [[nodiscard]] std::expected<Value, std::int32_t> attribute(const Element& element, std::string_view name) override;
  [[nodiscard]] std::expected<Value, std::int32_t> parameterizedAttribute(const Element& element, std::string_view name,
                                                                          const Value& parameter) override;
  void setMessagingTimeout(const Element& element, float seconds) override;

 private:
  Element wrap(const platform::AppElement& element);
  Value convert(const platform::AXValue& value);

  platform::AppAccessibility& accessibility_;
};

}  // namespace kivo
