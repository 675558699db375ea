#pragma once

#include <filesystem>
#include <memory>

#include "Kivo/services/ClipboardArchive.h"
#include "Kivo/services/KivoServices.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/Keychain.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedDisplays.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SystemSounds.h"
#include "platform/ui/StatusBar.h"

namespace kivo::testing {

// The system areas Kivo's feature services act through, simulated, with the clipboard history
// kept in a folder of the test's own under a file Keychain. The workspace and pasteboard are the
// test's, since other parts of a test use them too.
struct SimulatedServiceAreas {
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  platform::SimulatedDisplays displays{desktop};
  platform::SimulatedEventTapCenter taps;
  platform::SimulatedSyntheticInput input{&taps};
  platform::SimulatedPermissions permissions;
  platform::SimulatedPowerAssertions assertions;
  platform::SimulatedSystemSounds sounds;
  std::unique_ptr<platform::Keychain> keychain;

  // A test run's areas over these, the test's defaults, workspace, pasteboard, loop and clock,
  // with `folder` as home and the history's place.
  KivoServices::Areas areas(platform::UserDefaults& defaults, platform::Workspace& workspace,
                            platform::Pasteboard& pasteboard, platform::RunLoop& loop, platform::ManualClock& clock,
                            const std::filesystem::path& folder) {
    keychain = platform::makeFileKeychain(folder / "keychain");
    KivoServices::Areas made;
    made.defaults = &defaults;
    made.workspace = &workspace;
    made.pasteboard = &pasteboard;
    made.input = &input;
    made.permissions = &permissions;
    made.accessibility = &accessibility;
    made.taps = &taps;
    made.displays = &displays;
    made.assertions = &assertions;
    made.sounds = &sounds;
    made.statusBar = &platform::StatusBar::system();
    made.mainQueue = &loop;
    made.clock = &clock;
    made.makeArchive = [this, folder, &clock] {
      return std::make_unique<ClipboardArchive>(folder / "history", *keychain, platform::defaultFileManager(), clock);
    };
    made.home = folder.string();
    made.isTestRun = true;
    made.ownProcess = 1;
    return made;
  }
};

}  // namespace kivo::testing
