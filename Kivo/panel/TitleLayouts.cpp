#include "Kivo/panel/TitleLayouts.h"

#include <map>
#include <memory>
#include <string>

#include "shared/PanelColors.h"

namespace kivo {

namespace {
struct Measured {
  platform::AttributedString text;
  std::shared_ptr<const platform::TextLayout> layout;
};
Measured& lastMeasured() {
  static Measured measured;
  return measured;
}
platform::Size measureKeepingLayout(const platform::AttributedString& text) {
  auto layout = std::make_shared<const platform::TextLayout>(text);
  lastMeasured() = Measured{text, layout};
  return layout->size();
}
}  // namespace

std::shared_ptr<const platform::TextLayout> lastMeasuredTitle(const platform::AttributedString& text) {
  const Measured& measured = lastMeasured();
  if (!measured.layout || !(measured.text == text)) return nullptr;
  return measured.layout;
}

ResultTitleLayout& titleLayoutFor(const platform::Appearance& appearance) {
  static std::map<std::string, std::unique_ptr<ResultTitleLayout>, std::less<>> layouts;
  auto found = layouts.find(appearance.name());
  if (found != layouts.end()) return *found->second;
  auto style = TitleStyle::standard(PanelColors::textPrimary().resolved(appearance),
                                    PanelColors::accent().resolved(appearance),
                                    PanelColors::textSecondary().resolved(appearance));
  auto made = std::make_unique<ResultTitleLayout>(style, &measureKeepingLayout);
  auto& layout = *made;
  layouts.emplace(appearance.name(), std::move(made));
  return layout;
}

}  // namespace kivo
