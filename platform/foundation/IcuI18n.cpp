#include "platform/foundation/IcuI18n.h"

#include <unicode/uvernum.h>

#include "platform/foundation/SharedLibrary.h"

#define KIVO_ICU_NAME_TEXT(name) #name
// Expanded first: "ucal_open" is ICU's macro for "ucal_open_72".
#define KIVO_ICU_NAME(name) KIVO_ICU_NAME_TEXT(name)

namespace platform {

const IcuI18n* IcuI18n::get() {
  // The library of the version built against.
  return SharedLibrary::functions<IcuI18n>("libicui18n.so." U_ICU_VERSION_SHORT, [](const SharedLibrary& library,
                                                                                     IcuI18n& table) {
    bool complete = true;
#define KIVO_ICU_I18N_BIND(name) complete = library.bind(table.name, KIVO_ICU_NAME(name)) && complete;
    KIVO_ICU_I18N_FUNCTIONS(KIVO_ICU_I18N_BIND)
#undef KIVO_ICU_I18N_BIND
    return complete;
  });
}

}  // namespace platform
