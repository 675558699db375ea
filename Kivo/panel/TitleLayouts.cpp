#include "Kivo/panel/TitleLayouts.h"

#include <map>
#include <memory>
#include <string>

#include "shared/PanelColors.h"

namespace kivo {

ResultTitleLayout& titleLayoutFor(const platform::Appearance& appearance) {
  static std::map<std::string, std::unique_ptr<ResultTitleLayout>, std::less<>> layouts;
  auto found = layouts.find(appearance.name());
  if (found != layouts.end()) return *found->second;
  auto style = TitleStyle::standard(PanelColors::textPrimary().resolved(appearance),
                                    PanelColors::accent().resolved(appearance),
                                    PanelColors::textSecondary().resolved(appearance));
  auto made = std::make_unique<ResultTitleLayout>(style);
  auto& layout = *made;
  layouts.emplace(appearance.name(), std::move(made));
  return layout;
}

}  // namespace kivo
