#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipboardStoreFailure.h"
#include "platform/security/SymmetricKey.h"

namespace kivo {

// The two keys of the clip store, both derived from the master key: one seals and opens the
// records, the other keys the digests that find a clip again and name image files. The
// master key itself is not kept.
class ClipboardCipher final {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Digest = std::array<std::uint8_t, 32>;

  // Constants of the stored format, not secrets: changing any of them makes every stored clip
  // unreadable.
  static constexpr std::string_view salt = "dk.brenvald.kivo.clipsalt.v1";
  static constexpr std::string_view sealingInfo = "seal";
  static constexpr std::string_view namingInfo = "name";

  explicit ClipboardCipher(const platform::SymmetricKey& masterKey);

  // AES-256-GCM with a fresh nonce: nonce, ciphertext and tag, 28 bytes more than the input.
  [[nodiscard]] std::expected<Bytes, ClipboardStoreFailure> seal(std::span<const std::uint8_t> plain) const;
  // The plaintext, only when the tag verifies; `opening` otherwise.
  [[nodiscard]] std::expected<Bytes, ClipboardStoreFailure> open(std::span<const std::uint8_t> sealed) const;
  // HMAC-SHA256 under the naming key of the kind's number followed by the identity.
  [[nodiscard]]
  std::expected<Digest, ClipboardStoreFailure> digest(ClipKind kind, std::span<const std::uint8_t> identity) const;

 private:
  std::optional<platform::SymmetricKey> sealing_;
  std::optional<platform::SymmetricKey> naming_;
};

}  // namespace kivo
