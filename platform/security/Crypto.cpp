/*
 * Wraps OpenSSL primitives behind typed results: random bytes, HKDF and HMAC over SHA-256, and
 * AES-GCM sealing and opening. The functions that need OpenSSL get it from LibCrypto::shared(),
 * and a null result there becomes an ordinary failure instead of a call through a missing library.
 * Sealing draws a new nonce through fillRandom, encrypts, then reads the tag; opening takes the
 * same nonce, ciphertext, tag layout apart and reports success only after the tag has been
 * checked. OpenSSL handles are held in Owned, so early returns release them.
 */
#include "platform/security/Crypto.h"

#include <limits>
#include <memory>

#include <openssl/core_names.h>

#include "platform/security/detail/LibCrypto.h"

namespace platform::Crypto {
namespace {

using detail::LibCrypto;

// Only what the library made is freed, so the library is there.
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { LibCrypto::shared()->EVP_KDF_free(kdf); }
  void operator()(EVP_KDF_CTX* context) const { LibCrypto::shared()->EVP_KDF_CTX_free(context); }
  void operator()(EVP_MAC* mac) const { LibCrypto::shared()->EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* context) const { LibCrypto::shared()->EVP_MAC_CTX_free(context); }
  void operator()(EVP_CIPHER_CTX* context) const { LibCrypto::shared()->EVP_CIPHER_CTX_free(context); }
};

// The overload of operator() that matches T picks the right free function. unique_ptr skips the
// deleter for a null handle, so a failed fetch or new needs no cleanup. A new OpenSSL handle type
// needs its own overload above before it can be used here.
template <typename T>
using Owned = std::unique_ptr<T, KdfFree>;

// OSSL_PARAM takes non-const pointers even for inputs it only reads.
void* mutableBytes(std::span<const std::uint8_t> bytes) {
  // An empty span may carry a null pointer, so a real address stands in for it. It is paired with
  // a length of 0, so the byte is not read as data. Pass the result only to calls that treat it as
  // input, because the const_cast removes the protection on the caller's bytes.
  static std::uint8_t empty = 0;
  return bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
}

// Sizes are in bytes, for AES-128, AES-192 and AES-256. This list and the switch in gcmCipher must
// stay in step: callers test the size here and then use the cipher without a null check.
bool gcmKeySize(std::size_t keyBytes) { return keyBytes == 16 || keyBytes == 24 || keyBytes == 32; }

const EVP_CIPHER* gcmCipher(const LibCrypto& ssl, std::size_t keyBytes) {
  switch (keyBytes) {
    case 16: return ssl.EVP_aes_128_gcm();
    case 24: return ssl.EVP_aes_192_gcm();
    case 32: return ssl.EVP_aes_256_gcm();
    default: return nullptr;
  }
}

// OpenSSL's RAND_bytes and cipher update calls take int lengths. With a 32-bit int, 2147483647
// passes and 2147483648 is refused, where a bare cast would turn it negative.
bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

}  // namespace

bool fillRandom(std::span<std::uint8_t> buffer) {
  // An empty request succeeds before the library is looked up, so it works even when LibCrypto is
  // unavailable.
  if (buffer.empty()) {
    return true;
  }
  const LibCrypto* ssl = LibCrypto::shared();
  return ssl != nullptr && fitsInt(buffer.size()) && ssl->RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) == 1;
}

// A count of 0 gives an empty vector, not nullopt; nullopt means that fillRandom failed.
std::optional<Bytes> randomBytes(std::size_t count) {
  Bytes bytes(count);
  if (!fillRandom(bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::expected<SymmetricKey, Failure> hkdfSha256(const SymmetricKey& inputKey,
                                                std::span<const std::uint8_t> salt,
                                                std::span<const std::uint8_t> info,
                                                std::size_t outputByteCount) {
  // HKDF can expand to at most 255 blocks of the hash output, 32 bytes each for SHA-256, so 8160
  // bytes is accepted and 8161 is refused.
  if (outputByteCount == 0 || outputByteCount > 255 * 32) {
    return std::unexpected(Failure::incorrectKeySize);
  }
  const LibCrypto* ssl = LibCrypto::shared();
  if (ssl == nullptr) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_KDF> kdf(ssl->EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_KDF_CTX> context(ssl->EVP_KDF_CTX_new(kdf.get()));
  if (!context) {
    return std::unexpected(Failure::underlyingFailure);
  }
  // A writable array, because the parameter constructor takes a non-const char pointer. The size
  // of 0 passed with it tells OpenSSL to measure the string itself. The parameters only point at
  // this array and at the caller's spans, so these must outlive the derive call.
  char digest[] = "SHA256";
  OSSL_PARAM parameters[] = {
      ssl->OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      ssl->OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, mutableBytes(inputKey.bytes()), inputKey.byteCount()),
      ssl->OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, mutableBytes(salt), salt.size()),
      ssl->OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, mutableBytes(info), info.size()),
      ssl->OSSL_PARAM_construct_end(),
  };
  SecretBytes output(outputByteCount);
  if (ssl->EVP_KDF_derive(context.get(), output.data(), output.size(), parameters) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  auto key = SymmetricKey::fromBytes(output);
  if (!key) {
    return std::unexpected(Failure::underlyingFailure);
  }
  // *key is not a plain local variable, so return would not move from it implicitly; the explicit
  // move avoids asking for a copy of the key.
  return std::move(*key);
}

// Authenticates the parts as one continuous message, without joining them in memory. Boundaries
// are not part of the input: {1,2},{3} gives the same code as {1,2,3}, so a caller for whom the
// split matters must encode it in the bytes.
std::expected<std::array<std::uint8_t, 32>, Failure> hmacSha256(std::span<const std::span<const std::uint8_t>> parts,
                                                                const SymmetricKey& key) {
  const LibCrypto* ssl = LibCrypto::shared();
  if (ssl == nullptr) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_MAC> mac(ssl->EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_MAC_CTX> context(ssl->EVP_MAC_CTX_new(mac.get()));
  if (!context) {
    return std::unexpected(Failure::underlyingFailure);
  }
  char digest[] = "SHA256";
  OSSL_PARAM parameters[] = {
      ssl->OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      ssl->OSSL_PARAM_construct_end(),
  };
  std::array<std::uint8_t, 32> code{};
  std::size_t length = 0;
  if (ssl->EVP_MAC_init(context.get(), key.bytes().data(), key.byteCount(), parameters) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  for (auto part : parts) {
    if (ssl->EVP_MAC_update(context.get(), part.data(), part.size()) != 1) {
      return std::unexpected(Failure::underlyingFailure);
    }
  }
  // A final call that succeeds but yields anything other than 32 bytes is also a failure, so a
  // partly filled array is never returned.
  if (ssl->EVP_MAC_final(context.get(), code.data(), &length, code.size()) != 1 || length != code.size()) {
    return std::unexpected(Failure::underlyingFailure);
  }
  return code;
}

// Wraps the message as a single part; the array converts to the span-of-spans parameter, so this
// reaches the overload above and does not recurse.
std::expected<std::array<std::uint8_t, 32>, Failure> hmacSha256(std::span<const std::uint8_t> message,
                                                                const SymmetricKey& key) {
  const std::span<const std::uint8_t> parts[] = {message};
  return hmacSha256(parts, key);
}

namespace AesGcm {

// Joins nonce, ciphertext and tag in the order that open() expects. The nonce has no length field,
// so one of any other size would shift the split on opening; such a box, including one whose nonce
// was never filled, gives nullopt.
std::optional<Bytes> SealedBox::combined() const {
  if (nonce.size() != nonceByteCount) {
    return std::nullopt;
  }
  Bytes bytes;
  bytes.reserve(nonce.size() + ciphertext.size() + tag.size());
  bytes.insert(bytes.end(), nonce.begin(), nonce.end());
  bytes.insert(bytes.end(), ciphertext.begin(), ciphertext.end());
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  return bytes;
}

// Checks the key size before looking up the library, so a bad key is reported as incorrectKeySize
// even when the library is absent. An empty plaintext is valid and gives an empty ciphertext with
// a real tag.
std::expected<SealedBox, Failure> seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) {
  if (!gcmKeySize(key.byteCount())) {
    return std::unexpected(Failure::incorrectKeySize);
  }
  const LibCrypto* ssl = LibCrypto::shared();
  if (ssl == nullptr) {
    return std::unexpected(Failure::underlyingFailure);
  }
  const EVP_CIPHER* cipher = gcmCipher(*ssl, key.byteCount());
  if (!fitsInt(plaintext.size())) {
    return std::unexpected(Failure::incorrectParameterSize);
  }
  SealedBox box;
  // A new random nonce is drawn for each call, because repeating a nonce under the same key breaks
  // GCM. No nonce length is set on the context, so nonceByteCount must match OpenSSL's GCM default
  // of 12.
  box.nonce.resize(nonceByteCount);
  if (!fillRandom(box.nonce)) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_CIPHER_CTX> context(ssl->EVP_CIPHER_CTX_new());
  if (!context || ssl->EVP_EncryptInit_ex2(context.get(), cipher, key.bytes().data(), box.nonce.data(), nullptr) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  box.ciphertext.resize(plaintext.size());
  int written = 0;
  if (!plaintext.empty() &&
      ssl->EVP_EncryptUpdate(context.get(), box.ciphertext.data(), &written, plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  int finalWritten = 0;
  // GCM writes no bytes in the final step, but the call still gets a valid destination. The tag
  // exists only after that step, so the order of this || chain matters. The length test relies on
  // GCM ciphertext being as long as its plaintext.
  std::uint8_t scratch[16];
  if (ssl->EVP_EncryptFinal_ex(context.get(), scratch, &finalWritten) != 1 ||
      static_cast<std::size_t>(written + finalWritten) != plaintext.size() ||
      ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagByteCount), box.tag.data()) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  return box;
}

// Produces the same layout as seal() followed by combined(), but encrypts straight into the final
// buffer, avoiding a second copy of the ciphertext. Changes to the steps or layout in one path
// must be mirrored in the other.
std::expected<Bytes, Failure> sealCombined(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) {
  if (!gcmKeySize(key.byteCount())) {
    return std::unexpected(Failure::incorrectKeySize);
  }
  const LibCrypto* ssl = LibCrypto::shared();
  if (ssl == nullptr) {
    return std::unexpected(Failure::underlyingFailure);
  }
  const EVP_CIPHER* cipher = gcmCipher(*ssl, key.byteCount());
  if (!fitsInt(plaintext.size())) {
    return std::unexpected(Failure::incorrectParameterSize);
  }
  Bytes sealed(nonceByteCount + plaintext.size() + tagByteCount);
  std::span<std::uint8_t> nonce(sealed.data(), nonceByteCount);
  std::uint8_t* ciphertext = sealed.data() + nonceByteCount;
  // The three regions are adjacent: for a 100-byte plaintext the tag starts at nonceByteCount +
  // 100 and fills the last tagByteCount bytes.
  std::uint8_t* tag = ciphertext + plaintext.size();
  if (!fillRandom(nonce)) {
    return std::unexpected(Failure::underlyingFailure);
  }
  Owned<EVP_CIPHER_CTX> context(ssl->EVP_CIPHER_CTX_new());
  if (!context || ssl->EVP_EncryptInit_ex2(context.get(), cipher, key.bytes().data(), nonce.data(), nullptr) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  int written = 0;
  if (!plaintext.empty() &&
      ssl->EVP_EncryptUpdate(context.get(), ciphertext, &written, plaintext.data(), static_cast<int>(plaintext.size())) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  int finalWritten = 0;
  std::uint8_t scratch[16];
  if (ssl->EVP_EncryptFinal_ex(context.get(), scratch, &finalWritten) != 1 ||
      static_cast<std::size_t>(written + finalWritten) != plaintext.size() ||
      ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagByteCount), tag) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  return sealed;
}

std::expected<Bytes, Failure> open(std::span<const std::uint8_t> combined, const SymmetricKey& key) {
  if (!gcmKeySize(key.byteCount())) {
    return std::unexpected(Failure::incorrectKeySize);
  }
  const LibCrypto* ssl = LibCrypto::shared();
  if (ssl == nullptr) {
    return std::unexpected(Failure::underlyingFailure);
  }
  const EVP_CIPHER* cipher = gcmCipher(*ssl, key.byteCount());
  // This must come before the subtraction below, which would wrap around on a shorter input. An
  // input of exactly nonce plus tag passes and stands for an empty plaintext.
  if (combined.size() < nonceByteCount + tagByteCount) {
    return std::unexpected(Failure::incorrectParameterSize);
  }
  if (!fitsInt(combined.size())) {
    return std::unexpected(Failure::incorrectParameterSize);
  }
  auto nonce = combined.first(nonceByteCount);
  auto ciphertext = combined.subspan(nonceByteCount, combined.size() - nonceByteCount - tagByteCount);
  // Copied out of the input because the control call takes a non-const pointer, while combined is
  // read-only.
  std::array<std::uint8_t, tagByteCount> tag{};
  std::copy(combined.end() - tagByteCount, combined.end(), tag.begin());

  Owned<EVP_CIPHER_CTX> context(ssl->EVP_CIPHER_CTX_new());
  if (!context || ssl->EVP_DecryptInit_ex2(context.get(), cipher, key.bytes().data(), nonce.data(), nullptr) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  // Bytes decrypted into this buffer are unverified until the final call succeeds, so nothing may
  // use or return them earlier.
  Bytes plaintext(ciphertext.size());
  int written = 0;
  if (!ciphertext.empty() &&
      ssl->EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  // The expected tag must be set before the final call, which is where OpenSSL compares it with
  // the computed one.
  if (ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagByteCount), tag.data()) != 1) {
    return std::unexpected(Failure::underlyingFailure);
  }
  int finalWritten = 0;
  std::uint8_t scratch[16];
  // A failure here is reported as authenticationFailure, unlike the setup errors above: a wrong
  // key of valid size or a changed nonce, ciphertext or tag all end up here, and the caller cannot
  // tell which it was.
  if (ssl->EVP_DecryptFinal_ex(context.get(), scratch, &finalWritten) != 1) {
    // Never hand back a plaintext whose tag failed: wipe what was decrypted.
    wipeMemory(plaintext.data(), plaintext.size());
    return std::unexpected(Failure::authenticationFailure);
  }
  return plaintext;
}

}  // namespace AesGcm
}  // namespace platform::Crypto
