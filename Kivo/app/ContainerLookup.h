#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/app/ChildProcess.h"
#include "core/files/ContainerNames.h"

namespace kivo {

// The display names of the synced document containers' folders, looked up by a child copy of
// Kivo. Linux keeps no such containers: the folder is missing, so the answer is the empty map
// and no child starts. The parent's calls block for the child's run: run them off the main thread.
namespace ContainerLookup {

inline constexpr std::chrono::seconds childTimeout{5};
inline constexpr std::string_view childFlag = "--kivo-container-names";

// How the child is run for a list of names; Kivo's own executable with the flag by default.
using ChildRunner = std::function<std::optional<ChildProcess::Ending>(const std::vector<std::string>& names)>;
ChildRunner selfRunner();

// The names the child printed, after a clean exit; logged either way.
std::optional<std::map<std::string, std::string>> viaChild(const std::vector<std::string>& names,
                                                           const ChildRunner& run = selfRunner());

// The container map for the folders present now under `home`, asking the child only for names
// `known` does not cover.
ContainerNames lookUp(const std::string& home, const ContainerNames& known, const ChildRunner& run = selfRunner());

}  // namespace ContainerLookup
}  // namespace kivo
