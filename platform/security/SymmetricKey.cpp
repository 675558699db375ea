#include "platform/security/SymmetricKey.h"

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
  if (a.bytes_.size() != b.bytes_.size()) {
    return false;
  }
  // Every byte is compared whatever the first difference, so that the time taken tells nothing
  // about where two keys differ; the volatile reads keep the compiler from ending the loop early.
  const volatile std::uint8_t* left = a.bytes_.data();
  const volatile std::uint8_t* right = b.bytes_.data();
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.bytes_.size(); ++i) {
    difference |= static_cast<std::uint8_t>(left[i] ^ right[i]);
  }
  return difference == 0;
}

}  // namespace platform
