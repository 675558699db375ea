#pragma once

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>

// The functions of ICU's internationalization library used here: calendars and zones, date
// formats, collation.
#define KIVO_ICU_I18N_FUNCTIONS(X)                                                                 \
  X(ucal_open) X(ucal_close) X(ucal_setGregorianChange) X(ucal_setAttribute) X(ucal_setMillis)     \
  X(ucal_getMillis) X(ucal_get) X(ucal_set) X(ucal_clear) X(ucal_add) X(ucal_getHostTimeZone)      \
  X(ucal_getCanonicalTimeZoneID) X(udat_open) X(udat_close) X(udat_format) X(ucol_open)            \
  X(ucol_close) X(ucol_setStrength) X(ucol_setAttribute) X(ucol_strcollUTF8) X(ucol_getSortKey)

namespace platform {

// ICU's calendars, zones, date formats and collation (libicui18n), opened when first asked
// for. A process that links that library reads its 800 kB of relocations at every start and
// keeps them resident (1 MB), while a launcher at rest needs none of it; the rest of ICU
// (characters, normalization, segmentation) is linked as usual. The functions are ICU's own C
// interface under the names of the headers built against (ICU renames each with its version).
struct IcuI18n {
#define KIVO_ICU_I18N_FIELD(name) decltype(&::name) name = nullptr;
  KIVO_ICU_I18N_FUNCTIONS(KIVO_ICU_I18N_FIELD)
#undef KIVO_ICU_I18N_FIELD

  // The library's functions; none when it cannot be opened, and callers then answer as they do
  // when ICU fails.
  static const IcuI18n* get();
};

}  // namespace platform
