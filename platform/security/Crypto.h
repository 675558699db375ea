#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "platform/security/SymmetricKey.h"

namespace platform {

// The symmetric cryptography the programs use, over OpenSSL 3: HKDF-SHA256, AES-256-GCM,
// HMAC-SHA256 and the secure random source.
namespace Crypto {

using Bytes = std::vector<std::uint8_t>;

enum class Failure {
  incorrectKeySize,        // the key is not of a size the algorithm takes
  incorrectParameterSize,  // sealed input too short to hold a nonce and a tag
  authenticationFailure,   // the tag does not verify: the data was changed or the key is wrong
  underlyingFailure,       // the crypto library itself failed
};

// Fills the buffer from the system's secure random source; false when it cannot.
bool fillRandom(std::span<std::uint8_t> buffer);
std::optional<Bytes> randomBytes(std::size_t count);

// HKDF (RFC 5869) with SHA-256: extract with the salt, expand with the info to `outputByteCount`
// bytes (1 to 8160), which become the derived key.
[[nodiscard]]
std::expected<SymmetricKey, Failure> hkdfSha256(const SymmetricKey& inputKey,
                                                std::span<const std::uint8_t> salt,
                                                std::span<const std::uint8_t> info,
                                                std::size_t outputByteCount);

// HMAC (RFC 2104) with SHA-256: the full 32-byte code.
[[nodiscard]]
std::expected<std::array<std::uint8_t, 32>, Failure> hmacSha256(std::span<const std::uint8_t> message,
                                                                const SymmetricKey& key);
// The same code over the parts one after another, fed to the MAC where they lie.
[[nodiscard]]
std::expected<std::array<std::uint8_t, 32>, Failure> hmacSha256(std::span<const std::span<const std::uint8_t>> parts,
                                                                const SymmetricKey& key);

namespace AesGcm {

inline constexpr std::size_t nonceByteCount = 12;
inline constexpr std::size_t tagByteCount = 16;

// One sealed message: nonce, ciphertext and the 128-bit tag.
struct SealedBox {
  Bytes nonce;
  Bytes ciphertext;
  std::array<std::uint8_t, tagByteCount> tag{};

  // Nonce, ciphertext and tag in one buffer; only a box with a 12-byte nonce has this form.
  std::optional<Bytes> combined() const;
};

// AES-256-GCM with a fresh random 96-bit nonce, no additional data, a 128-bit tag.
[[nodiscard]] std::expected<SealedBox, Failure> seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key);
// The same sealing written straight into the combined form (nonce, ciphertext, tag), one
// buffer of the input's size and 28 bytes, so a large message is not held twice over.
[[nodiscard]] std::expected<Bytes, Failure> sealCombined(std::span<const std::uint8_t> plaintext,
                                                         const SymmetricKey& key);

// Opens the combined form: the first 12 bytes are the nonce, the last 16 the tag. The
// plaintext is given only when the tag verifies.
[[nodiscard]] std::expected<Bytes, Failure> open(std::span<const std::uint8_t> combined, const SymmetricKey& key);

}  // namespace AesGcm
}  // namespace Crypto
}  // namespace platform
