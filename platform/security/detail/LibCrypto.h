#pragma once

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace platform::detail {

// The functions of OpenSSL's libcrypto that the Keychain and the cipher call, looked up when
// the first of them is needed: at 1.4 MB resident the library is among the largest we use, and
// a start and a first show encrypt nothing. Each member is named and typed as the function it
// stands for.
struct LibCrypto {
  decltype(&::RAND_bytes) RAND_bytes = nullptr;
  decltype(&::EVP_Digest) EVP_Digest = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::EVP_KDF_fetch) EVP_KDF_fetch = nullptr;
  decltype(&::EVP_KDF_free) EVP_KDF_free = nullptr;
  decltype(&::EVP_KDF_CTX_new) EVP_KDF_CTX_new = nullptr;
  decltype(&::EVP_KDF_CTX_free) EVP_KDF_CTX_free = nullptr;
  decltype(&::EVP_KDF_derive) EVP_KDF_derive = nullptr;
  decltype(&::EVP_MAC_fetch) EVP_MAC_fetch = nullptr;
  decltype(&::EVP_MAC_free) EVP_MAC_free = nullptr;
  decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new = nullptr;
  decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free = nullptr;
  decltype(&::EVP_MAC_init) EVP_MAC_init = nullptr;
  decltype(&::EVP_MAC_update) EVP_MAC_update = nullptr;
  decltype(&::EVP_MAC_final) EVP_MAC_final = nullptr;
  decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string = nullptr;
  decltype(&::OSSL_PARAM_construct_octet_string) OSSL_PARAM_construct_octet_string = nullptr;
  decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end = nullptr;
  decltype(&::EVP_aes_128_gcm) EVP_aes_128_gcm = nullptr;
  decltype(&::EVP_aes_192_gcm) EVP_aes_192_gcm = nullptr;
  decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
  decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
  decltype(&::EVP_EncryptInit_ex2) EVP_EncryptInit_ex2 = nullptr;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
  decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
  decltype(&::EVP_DecryptInit_ex2) EVP_DecryptInit_ex2 = nullptr;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
  decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;

  // The library ready to call, or none (logged) when it cannot be opened or lacks one of these:
  // every caller then answers its own failure.
  static const LibCrypto* shared();
};

}  // namespace platform::detail
