/*
 * Withholds the two modules that Edition::mask also leaves out; a newly added module is shown by
 * default.
 */
#include "core/settings/ModuleAvailability.h"

namespace kivo {

ModuleAvailability availability(KivoModule module) {
  switch (module) {
    case KivoModule::focusTimer:
    case KivoModule::instantSend:
      return ModuleAvailability::withheld;
    default:
      return ModuleAvailability::shown;
  }
}

}  // namespace kivo
