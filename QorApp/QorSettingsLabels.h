#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/TextField.h"

namespace qor {

// A row label as settings pages show it: one final colon dropped (the grid already sets the
// label apart), the system font at 13 points, right-aligned.
std::string settingsLabelText(std::string_view text);
std::shared_ptr<platform::TextField> makeSettingsLabel(std::string_view text);

}  // namespace qor
