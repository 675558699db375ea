#include "core/clipboard/ClipboardCipher.h"

#include "platform/security/Crypto.h"

namespace kivo {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<platform::SymmetricKey> derive(const platform::SymmetricKey& master, std::string_view info) {
  auto key = platform::Crypto::hkdfSha256(master, bytesOf(ClipboardCipher::salt), bytesOf(info), 32);
  if (!key) {
    return std::nullopt;
  }
  return std::move(*key);
}

}  // namespace

ClipboardCipher::ClipboardCipher(const platform::SymmetricKey& masterKey)
    : sealing_(derive(masterKey, sealingInfo)), naming_(derive(masterKey, namingInfo)) {}

std::expected<ClipboardCipher::Bytes, ClipboardStoreFailure> ClipboardCipher::seal(
    std::span<const std::uint8_t> plain) const {
  if (!sealing_) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  // Sealed straight into the stored form: a large clip is not held again as separate parts.
  auto sealed = platform::Crypto::AesGcm::sealCombined(plain, *sealing_);
  if (!sealed) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  return std::move(*sealed);
}

std::expected<ClipboardCipher::Bytes, ClipboardStoreFailure> ClipboardCipher::open(
    std::span<const std::uint8_t> sealed) const {
  if (!sealing_) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  auto plain = platform::Crypto::AesGcm::open(sealed, *sealing_);
  if (!plain) {
    return std::unexpected(ClipboardStoreFailure::opening(static_cast<std::int32_t>(plain.error())));
  }
  return std::move(*plain);
}

std::expected<ClipboardCipher::Digest, ClipboardStoreFailure> ClipboardCipher::digest(
    ClipKind kind, std::span<const std::uint8_t> identity) const {
  if (!naming_) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  // The identity is read where it lies, not copied behind the kind's byte.
  const std::uint8_t kindByte = static_cast<std::uint8_t>(rawValue(kind));
  const std::span<const std::uint8_t> message[] = {std::span(&kindByte, 1), identity};
  auto code = platform::Crypto::hmacSha256(message, *naming_);
  if (!code) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  return *code;
}

}  // namespace kivo
