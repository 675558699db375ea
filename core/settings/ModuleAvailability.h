#pragma once

#include "core/settings/KivoModule.h"

namespace kivo {

// How a module appears in this build. No module is silent in this build.
enum class ModuleAvailability { shown, silent, withheld };

ModuleAvailability availability(KivoModule module);

}  // namespace kivo
