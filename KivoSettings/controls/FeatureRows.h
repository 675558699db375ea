#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings/FeaturesSegment.h"
#include "core/settings/KivoModule.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"

namespace kivo {

// One row of the Features tab: the feature's switch, its "Settings" button (most features)
// and how the row talks to Kivo.
struct FeatureRow {
  KivoModule module;
  FeaturesSegment segment;
  std::string title;
  std::string switchIdentifier;
  std::string buttonIdentifier;  // empty: the row has no page
  std::string buttonToolTip;
  SettingsBridge::Message setMessage;
  SettingsBridge::Message statusMessage;
  // The reply's field that says the feature is on.
  std::function<std::optional<bool>(const SettingsReply&)> value;
  // What must be granted before the switch may be turned on.
  std::set<SettingsReply::Permission> needs;
};

// The rows in their order on the tab: the seven search rows, then the twelve utility rows.
const std::vector<FeatureRow>& featureRows();
const FeatureRow* featureRow(KivoModule module);
// Whether the Features tab offers the module: it is part of this build, and what it works
// with can exist here (Apple Shortcuts only while the Shortcuts tool is installed), so that
// no switch stands there that could change nothing.
bool offered(KivoModule module);

}  // namespace kivo
