#pragma once

#include "core/sources/MenuAccessibility.h"
#include "platform/system/AppAccessibility.h"

namespace kivo {

// The menu reader's view of other apps, served by the system platform's accessibility (AT-SPI
// on a desktop, the simulation in tests). Elements keep the platform's handle; values the reader
// has no use for (points, sizes, frames) read as no value, and a URL as its text.
//
// The reader passes over the first menu of a bar, where the platform keeps its own system
// menu. A desktop app's bar has no such menu (its first one is the app's File menu), so for
// those bars the adapter shows an empty untitled menu first, and the app's menus keep their
// places after it, for reading and pressing alike.
class MenuAccessibilityAdapter final : public MenuAccessibility {
 public:
  explicit MenuAccessibilityAdapter(platform::AppAccessibility& accessibility, bool barsLackSystemMenu = false)
      : accessibility_(accessibility), barsLackSystemMenu_(barsLackSystemMenu) {}

  Element application(std::int32_t pid) override;
  void setMessagingTimeout(const Element& element, float seconds) override;
  std::pair<std::int32_t, Value> copyAttribute(const Element& element, std::string_view name) override;
  std::pair<std::int32_t, std::vector<Value>> copyAttributes(const Element& element,
                                                             std::span<const std::string_view> names) override;
  std::int32_t performAction(const Element& element, std::string_view action) override;

  // The platform's element behind one of ours (an empty handle for none or a foreign one).
  static platform::AppElement platformElement(const Element& element);
  static Element wrap(platform::AppElement element);
  static Value convert(const platform::AXValue& value);

 private:
  platform::AppAccessibility& accessibility_;
  bool barsLackSystemMenu_ = false;
};

}  // namespace kivo
