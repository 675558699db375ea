#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/settings/Setup.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

// Whether Kivo may read the user's Desktop, Documents and Downloads, for the first-run setup's
// folder page: probed once off the main thread, when wanted, and then kept for the run.
class SetupFolderProbe final {
 public:
  SetupFolderProbe(std::filesystem::path home, Setup::Folders::Lister canList = {}, platform::RunLoop* loop = nullptr);
  ~SetupFolderProbe();
  SetupFolderProbe(const SetupFolderProbe&) = delete;
  SetupFolderProbe& operator=(const SetupFolderProbe&) = delete;

  // Set once first-run setup has finished.
  void setWanted() { wanted_ = true; }
  // The folders as known; starts the probe when it is wanted, unknown, not running and the file
  // index is not being built (the probe would compete with the build for the disk).
  std::optional<Setup::Folders> status(bool indexIsBuilding);
  bool isProbing() const { return *probing_; }

 private:
  std::filesystem::path home_;
  Setup::Folders::Lister canList_;
  platform::RunLoop* loop_;
  bool wanted_ = false;
  std::shared_ptr<std::optional<Setup::Folders>> folders_ = std::make_shared<std::optional<Setup::Folders>>();
  std::shared_ptr<bool> probing_ = std::make_shared<bool>(false);
};

}  // namespace kivo
