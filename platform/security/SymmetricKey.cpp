#include "platform/security/SymmetricKey.h"

#include <openssl/crypto.h>

#include "platform/security/Crypto.h"

namespace platform {

std::optional<SymmetricKey> SymmetricKey::random(std::size_t byteCount) {
  if (byteCount == 0) {
    return std::nullopt;
  }
  SecretBytes bytes(byteCount);
  if (!Crypto::fillRandom(bytes)) {
    return std::nullopt;
  }
  return SymmetricKey(std::move(bytes));
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  return SymmetricKey(secretBytes(bytes));
}

bool operator==(const SymmetricKey& a, const SymmetricKey& b) {
  return a.bytes_.size() == b.bytes_.size() &&
         CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) == 0;
}

}  // namespace platform
