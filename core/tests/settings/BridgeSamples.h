/*
 * Assigns a sample to each settings group of a body passed by reference, overwriting what was
 * there. As a template it accepts any type with members of these names and assignable types, so
 * requests and replies can be filled alike without a common base. The values are fixed, so two
 * bodies filled separately get the same samples and can be compared after coding.
 */
#pragma once

// Settings values that requests and replies both carry, filled with non-default values so that
// a field the codec drops or garbles shows in a round trip.

#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/clipboard/Snippets.h"
#include "core/files/FileSearchSettings.h"
#include "core/files/FolderBrowsing.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ScreenshotsSettings.h"
#include "core/search/AppPreferences.h"
#include "core/search/PanelLayout.h"
#include "core/settings/FeaturesSegment.h"
#include "core/settings/IdleListOrder.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/WebSearch.h"

namespace kivo {

// A shared group that gets a new field needs a distinctive value here too, otherwise a codec that
// forgets the field still passes.
template <typename Body>
void fillSharedSettings(Body& body) {
  // Between them the two rules cover a finite number and unlimited, a filled and an empty list,
  // and a last argument that is given and one left to its default.
  body.fileSearchRules = FileSearchRules{{FileIndexRule("/Users/ana/Projects", 3, FileTypeCollection::code, {"build", "node_modules"}),
                                          FileIndexRule("/Users/ana", FileIndexRule::unlimited, FileTypeCollection::documents, {}, "Library")}};
  body.folderBrowsing = FolderBrowsingSettings{{FolderBrowsingOption::rename, FolderBrowsingOption::typedPaths}};
  body.featuresSegment = FeaturesSegment::utility;
  // Built as a local first, so members not named here keep what the default constructor gave them.
  PanelLayout layout;
  layout.width = PanelWidth(120);
  layout.grain = PanelGrain(0);
  layout.animates = false;
  body.panelLayout = layout;
  body.idleListOrder = IdleListOrder::latestUsed;
  WebSearchSettings web;
  web.engine = SearchEngine::kagi;
  web.customTemplate = "https://example.org/?q=%s";
  web.alias = "g";
  web.browser = "org.mozilla.firefox";
  body.webSearch = web;
  // Each group gets a different lifetime, so a codec that swapped two entries would change the
  // result.
  body.clipboardHistory = ClipboardHistorySettings(
      {{ClipGroup::text, ClipLifetime::week}, {ClipGroup::images, ClipLifetime::day}, {ClipGroup::files, ClipLifetime::threeMonths}},
      {"com.agilebits.onepassword7", "dk.bank"}, "cc");
  body.calculator = CalculatorSettings(CalculatorSettings::LargeNumbers::scientific, CalculatorSettings::Separator::comma, 4,
                                       CalculatorSettings::Percent::ofLeftSide, false);
  body.appPreferences = AppPreferences({{"/Applications/Safari.app", AppPreference{false, ""}},
                                        {"/Applications/Visual Studio Code.app", AppPreference{true, "vs"}}});
  // One preset has a number and the other has nullopt, so both states of the optional must
  // survive.
  body.caffeine = CaffeineSettings{{CaffeinePreset{"Film", {CaffeineTarget::display, CaffeineTarget::system}, 7200},
                                    CaffeinePreset{"Backup", {CaffeineTarget::disk}, std::nullopt}}};
  // The numbers within the first preset all differ, which exposes swapped fields; the second
  // leaves two optionals unset between set values.
  body.focusTimer = FocusSettings{{FocusPreset{"Deep work", 3000, 600, 1800, 4}, FocusPreset{"Sprint", 900, std::nullopt, std::nullopt, 2}}};
  body.nightLight = NightLightSettings(NightLightSettings::Mode::times, "Europe/Copenhagen", 1200, 360, 6200, 3300, 2000);
  body.screenshots = ScreenshotsSettings{ScreenshotsSettings::Destination::history};
  // The line break and the ø check that text is carried as more than single-line ASCII.
  body.snippets = SnippetSettings{{Snippet{"Hilsen", ";hej", "Mange hilsner\nAna"}, Snippet{"Adresse", "", "Nørregade 1"}}};
}

}  // namespace kivo
