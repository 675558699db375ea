/*
 * Trims the caption first, then makes and styles the text field from the result.
 */
#include "QorApp/QorSettingsLabels.h"

namespace qor {

std::string settingsLabelText(std::string_view text) {
  // The empty check has to precede back(); "Size::" becomes "Size:".
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  return std::string(text);
}

std::shared_ptr<platform::TextField> makeSettingsLabel(std::string_view text) {
  auto label = platform::TextField::label(settingsLabelText(text));
  label->setFont(platform::Font::system(13));
  label->setAlignment(platform::TextAlignment::right);
  return label;
}

}  // namespace qor
