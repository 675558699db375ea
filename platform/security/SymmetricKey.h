#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/security/SecretBytes.h"

namespace platform {

// A symmetric key of any non-zero size (AES takes 16, 24 or 32 bytes). Its bytes live only in wiping storage, are
// wiped when the key is destroyed, and are never printed: there is no text form on purpose.
class SymmetricKey final {
 public:
  // A fresh key from the system's secure random source; none when that source fails.
  static std::optional<SymmetricKey> random(std::size_t byteCount = 32);
  // A key over the given bytes; none when there are none.
  static std::optional<SymmetricKey> fromBytes(std::span<const std::uint8_t> bytes);

  std::size_t byteCount() const { return bytes_.size(); }
  std::size_t bitCount() const { return bytes_.size() * 8; }
  // The raw bytes, for the crypto calls and for saving the key in the Keychain.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Constant-time comparison.
  friend bool operator==(const SymmetricKey& a, const SymmetricKey& b);

 private:
  explicit SymmetricKey(SecretBytes bytes) : bytes_(std::move(bytes)) {}
  SecretBytes bytes_;
};

}  // namespace platform
