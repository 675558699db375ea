/*
 * Shapes result titles and shares the outcome between fitting and drawing. Each appearance's title
 * layout measures through a small process-wide list, which keeps the shaped text. The same list
 * then answers its offset queries and hands the layout to whoever draws the title.
 */
#include "Kivo/panel/TitleLayouts.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/PanelColors.h"

namespace kivo {

namespace {
struct Measured {
  platform::AttributedString text;
  std::shared_ptr<const platform::TextLayout> layout;
};
// The last few texts measured, newest first. The card fits the selected row's name as the row
// fits its title, highlighted alike, in the same frame: the one shaping serves both, and each
// draws the layout its fit measured.
constexpr std::size_t keptMeasurements = 4;
std::vector<Measured>& recentlyMeasured() {
  static std::vector<Measured> measured;
  return measured;
}
const Measured* findMeasured(const platform::AttributedString& text) {
  // The pointer returned points into the vector, so it must not be held across a later
  // measurement, whose insert or pop would invalidate it.
  for (const Measured& m : recentlyMeasured()) {
    if (m.text == text) return &m;
  }
  return nullptr;
}
platform::Size measureKeepingLayout(const platform::AttributedString& text) {
  if (const Measured* known = findMeasured(text)) return known->layout->size();
  auto& recent = recentlyMeasured();
  auto layout = std::make_shared<const platform::TextLayout>(text);
  // A hit does not move its entry forward, so the one dropped is the oldest shaped: a fifth
  // distinct text pushes out the first.
  if (recent.size() == keptMeasurements) recent.pop_back();
  recent.insert(recent.begin(), Measured{text, layout});
  return layout->size();
}
}  // namespace

std::shared_ptr<const platform::TextLayout> lastMeasuredTitle(const platform::AttributedString& text) {
  const Measured* measured = findMeasured(text);
  return measured ? measured->layout : nullptr;
}

ResultTitleLayout& titleLayoutFor(const platform::Appearance& appearance) {
  static std::map<std::string, std::unique_ptr<ResultTitleLayout>, std::less<>> layouts;
  auto found = layouts.find(appearance.name());
  if (found != layouts.end()) return *found->second;
  auto style = TitleStyle::standard(PanelColors::textPrimary().resolved(appearance),
                                    PanelColors::accent().resolved(appearance),
                                    PanelColors::textSecondary().resolved(appearance));
  auto made = std::make_unique<ResultTitleLayout>(
      style, &measureKeepingLayout,
      [](const platform::AttributedString& text, const std::vector<std::size_t>& offsets) -> std::optional<std::vector<double>> {
        const Measured* measured = findMeasured(text);
        // Offsets can be answered only while the text is still among the kept measurements;
        // otherwise the caller gets no value.
        if (!measured) return std::nullopt;
        return measured->layout->advancesAt(offsets);
      });
  // Taken before the move empties `made`; the object stays on the heap, so the reference outlives
  // later insertions.
  auto& layout = *made;
  layouts.emplace(appearance.name(), std::move(made));
  return layout;
}

}  // namespace kivo
