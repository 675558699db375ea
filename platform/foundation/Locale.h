#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Languages.h"

namespace platform {

// Facts of the user's locale as the C library keeps them for the locale categories.
namespace Locale {

// The name of the monetary locale: LC_ALL, else LC_MONETARY, else LANG, the first that is set
// and not empty; none when that gives none.
std::optional<std::string> monetaryLocaleName(const Languages::Environment& environment = Languages::processEnvironment());

// The ISO 4217 code of the user's currency ("DKK" for da_DK.UTF-8): the monetary locale's
// international currency symbol. None for "C" and "POSIX", for a locale without a currency, and
// for one that is not installed on this system.
std::optional<std::string> currencyCode(const Languages::Environment& environment = Languages::processEnvironment());

}  // namespace Locale
}  // namespace platform
