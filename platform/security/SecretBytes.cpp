#include "platform/security/SecretBytes.h"

#include <openssl/crypto.h>

namespace platform {

void wipeMemory(void* data, std::size_t size) {
  if (data != nullptr && size > 0) {
    OPENSSL_cleanse(data, size);
  }
}

}  // namespace platform
