#pragma once

// The Pango side of fonts and text layout; not for this library's users.

#include <pango/pangocairo.h>

#include <fontconfig/fontconfig.h>

#include <map>
#include <set>
#include <span>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Font.h"

namespace platform::detail {

// The process-wide Pango context over the private font set. Main thread only, as Pango is.
PangoContext* textContext();
// A new description for `font`; the caller frees it.
PangoFontDescription* describe(const Font& font);
int pangoWeight(FontWeight weight);
// One file of the private font set: its family and style as fontconfig names them, and where
// Debian puts it (else the system's fontconfig is asked for a file of that family and style,
// or of exactly that PostScript name when one is given). An optional face is one the programs
// ask for by its PostScript name and do without: its absence is not logged.
struct FontFace {
  const char* family;
  const char* style;  // null for a family's only face
  const char* debianPath;
  const char* postScriptName = nullptr;
  bool optional = false;
};
struct PrivateFontSet {
  FcConfig* config = nullptr;  // owned by the caller; null when no file was found at all
  std::set<std::string> missing;
  // The family of each face found by PostScript name, as its file names it.
  std::map<std::string, std::string> postScriptFamilies;
};
// A fontconfig set of exactly these files; each family none of whose files is found is logged.
PrivateFontSet buildPrivateFontSet(std::span<const FontFace> faces);
// The families of the private set whose files were not found (each logged once).
const std::set<std::string>& missingFontFamilies();
// The family of the private set's face with this PostScript name, when the set holds one.
std::optional<std::string> familyForPostScriptName(std::string_view name);

}  // namespace platform::detail
