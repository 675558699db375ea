/*
 * Ties together the module list, the edition, the availability and the settings pages. The loops
 * go through the complete lists, so a new module or page must get a raw value that parses back to
 * it, and the pinned counts must be raised with it.
 */
#include "core/settings/Edition.h"
#include "core/settings/KivoModule.h"
#include "core/settings/ModuleAvailability.h"
#include "core/settings/SettingsDestination.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;

TEST(KivoModule, EditionAndAvailabilityAgree) {
  std::vector<std::string_view> names;
  for (KivoModule module : allKivoModules) {
    names.push_back(rawValue(module));
    // Edition and availability are separate lookups that must name the same two modules as
    // withheld.
    bool withheld = module == KivoModule::focusTimer || module == KivoModule::instantSend;
    EXPECT_EQ(Edition::includes(module), !withheld) << rawValue(module);
    EXPECT_EQ(availability(module), withheld ? ModuleAvailability::withheld : ModuleAvailability::shown);
    EXPECT_EQ(kivoModuleFromRawValue(rawValue(module)), module);
  }
  EXPECT_EQ(names.size(), 19u);
  // Positions are pinned as well as names, so reordering the modules fails here.
  EXPECT_EQ(names.front(), "windowManagement");
  EXPECT_EQ(names[5], "focusTimer");
  EXPECT_EQ(names.back(), "screenshots");
  // A withheld module still parses; being left out of the edition does not make its name unknown.
  EXPECT_EQ(kivoModuleFromRawValue("focusTimer"), KivoModule::focusTimer);
  // No trimming, case folding or prefix matching takes place: "emoji " with its space is refused.
  for (const char* bad : {"focus", "FocusTimer", "", "emoji "}) {
    EXPECT_FALSE(kivoModuleFromRawValue(bad)) << bad;
  }
}

TEST(SettingsDestination, RawValuesAndModules) {
  EXPECT_EQ(allSettingsDestinations.size(), 21u);
  for (SettingsDestination destination : allSettingsDestinations) {
    EXPECT_EQ(settingsDestinationFromRawValue(rawValue(destination)), destination);
  }
  EXPECT_FALSE(settingsDestinationFromRawValue("General"));
  EXPECT_FALSE(settingsDestinationFromRawValue(""));
  EXPECT_FALSE(settingsDestinationFromRawValue("systemSettings"));  // a module without a page
  // These pages belong to no module, so the lookup must return an empty result for them.
  for (auto none : {SettingsDestination::general, SettingsDestination::features, SettingsDestination::statistics,
                    SettingsDestination::appearance}) {
    EXPECT_FALSE(module(none));
  }
  EXPECT_EQ(module(SettingsDestination::emoji), KivoModule::emoji);
  EXPECT_EQ(rawValue(SettingsDestination::clipboardHistory), "clipboardHistory");
  EXPECT_EQ(rawValue(SettingsDestination::appearance), "appearance");
}

}  // namespace
