/*
 * Keeps one shared answer about folder access: a wanted call that finds none runs the probe on a
 * global queue, which posts its result back to the loop, where the answer is stored and the
 * running flag is lowered.
 */
#include "Kivo/launcher/SetupFolderProbe.h"

#include "platform/foundation/Dispatch.h"

namespace kivo {

SetupFolderProbe::SetupFolderProbe(std::filesystem::path home, Setup::Folders::Lister canList, platform::RunLoop* loop)
    : home_(std::move(home)), canList_(std::move(canList)), loop_(loop) {}

SetupFolderProbe::~SetupFolderProbe() = default;

std::optional<Setup::Folders> SetupFolderProbe::status(bool indexIsBuilding) {
  // An empty return means not known yet; raising the flag before the dispatch keeps repeated calls
  // from starting a second probe.
  if (*folders_ || !wanted_ || *probing_ || indexIsBuilding) return *folders_;
  *probing_ = true;
  // The answer lands on the main queue; once the probe's owner is gone it is dropped there.
  std::weak_ptr<std::optional<Setup::Folders>> folders = folders_;
  std::weak_ptr<bool> probing = probing_;
  platform::RunLoop* loop = loop_ ? loop_ : &platform::mainQueue();
  platform::Dispatch::global([home = home_, canList = canList_, folders, probing, loop] {
    auto found = Setup::Folders::probe(home, canList);
    loop->post([found, folders, probing] {
      if (auto held = folders.lock()) *held = found;
      if (auto held = probing.lock()) *held = false;
    });
  });
  return std::nullopt;
}

}  // namespace kivo
