/*
 * Pins down how stay-awake presets are stored, read back and turned into result rows. Reading
 * forgives bad members and storing keeps presets that can't be used, so callers filter with
 * usablePresets before they offer them. Row building compares the presets with the one held now.
 * An in-memory defaults store stands behind the storage tests.
 */
#include "core/models/Caffeine.h"

#include <gtest/gtest.h>

namespace {

using kivo::CaffeinePreset;
using kivo::CaffeineTarget;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
namespace Caffeine = kivo::Caffeine;

TEST(Caffeine, PresetsDecodeLeniently) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_TRUE(Caffeine::presets(*defaults).empty());
  EXPECT_FALSE(Caffeine::isEnabled(*defaults));
  EXPECT_TRUE(Caffeine::showsMenuBarItem(*defaults));
  defaults->set(Caffeine::presetsKey, "presets");
  EXPECT_TRUE(Caffeine::presets(*defaults).empty());

  // An unknown target is dropped and its preset kept, while an entry without a name is dropped
  // whole, so two entries give one preset.
  defaults->set(Caffeine::presetsKey,
                PlistArray{PlistDictionary{{"name", "Film"}, {"targets", PlistArray{"PreventDiskIdle", "Nonsense"}}},
                           PlistDictionary{{"targets", PlistArray{"PreventDiskIdle"}}}});
  auto presets = Caffeine::presets(*defaults);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].targets, std::set<CaffeineTarget>{CaffeineTarget::disk});

  // Zero, negative and text durations all read as no time limit, and the preset itself survives.
  for (PlistValue seconds : {PlistValue(0), PlistValue(-5), PlistValue("60")}) {
    EXPECT_EQ(CaffeinePreset::fromDictionary(PlistValue(PlistDictionary{{"name", "x"}, {"seconds", seconds}}))->seconds,
              std::nullopt);
  }
  EXPECT_EQ(CaffeinePreset::fromDictionary(PlistValue(PlistDictionary{{"name", "x"}, {"seconds", 60}}))->seconds, 60);
}

TEST(Caffeine, PresetsWriteSortedTargetsAndKeepUnusableOnes) {
  CaffeinePreset both{"Work", {CaffeineTarget::system, CaffeineTarget::display}, 3600};
  // Targets are written in the order of their stored strings, Display before System, so equal sets
  // give equal lists.
  EXPECT_EQ(both.dictionary().at("targets"),
            PlistValue(PlistArray{"PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep"}));
  CaffeinePreset blank{"  ", {CaffeineTarget::system}, std::nullopt};
  CaffeinePreset noTargets{"Idle", {}, std::nullopt};
  EXPECT_FALSE(blank.isUsable());
  EXPECT_FALSE(noTargets.isUsable());
  EXPECT_TRUE(both.isUsable());

  auto defaults = platform::makeMemoryDefaults();
  Caffeine::setPresets(*defaults, {both, blank, noTargets});
  EXPECT_EQ(Caffeine::presets(*defaults), (std::vector<CaffeinePreset>{both, blank, noTargets}));
  EXPECT_EQ(Caffeine::usablePresets(Caffeine::presets(*defaults)), std::vector<CaffeinePreset>{both});
}

TEST(Caffeine, RowsMarkTheHeldPresetAndEndWithStop) {
  CaffeinePreset hour{"Hour", {CaffeineTarget::system}, 3600};
  // Presets are compared by value, not by name: held for 7200 seconds, "Hour" isn't the
  // 3600-second preset, so its row still says Activate while the stop row carries the held one.
  CaffeinePreset heldLonger = hour;
  heldLonger.seconds = 7200;
  auto rows = Caffeine::rows({hour}, heldLonger, "/Kivo.app");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Hour - Activate");
  EXPECT_EQ(rows[1].name, "Stop staying awake");
  EXPECT_EQ(*rows[1].opens.as<kivo::Opening::StopCaffeine>(), (kivo::Opening::StopCaffeine{heldLonger}));

  rows = Caffeine::rows({hour}, hour, "/Kivo.app");
  EXPECT_EQ(rows[0].name, "Hour - Deactivate");
  EXPECT_TRUE(rows[0].opens.as<kivo::Opening::Caffeine>()->isActive);
  EXPECT_EQ(rows[0].opens.subtitleLabel(), "Stay awake · Active");
  EXPECT_EQ(Caffeine::rows({hour}, std::nullopt, "/k").size(), 1u);
  EXPECT_TRUE(Caffeine::rows({}, std::nullopt, "/k").empty());
  // The stop row depends only on a held preset, so it appears even with an empty preset list.
  EXPECT_EQ(Caffeine::rows({}, hour, "/k").size(), 1u);
}

}  // namespace
