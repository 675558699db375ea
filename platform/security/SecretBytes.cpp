#include "platform/security/SecretBytes.h"

#include <string.h>

namespace platform {

void wipeMemory(void* data, std::size_t size) {
  if (data != nullptr && size > 0) {
    // Not removed as a dead store the way a plain memset before a free may be.
    ::explicit_bzero(data, size);
  }
}

}  // namespace platform
