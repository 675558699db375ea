/*
 * Fills a table of libcrypto function pointers by looking each one up by name in the shared
 * library at run time, so that callers reach OpenSSL through the table.
 */
#include "platform/security/detail/LibCrypto.h"

#include "platform/foundation/SharedLibrary.h"

namespace platform::detail {

// The major version is part of the library's name because EVP_KDF_fetch, EVP_MAC_fetch and the
// _ex2 calls came with OpenSSL 3; an older libcrypto could not fill the table.
const LibCrypto* LibCrypto::shared() {
  return SharedLibrary::functions<LibCrypto>("libcrypto.so.3", [](const SharedLibrary& library, LibCrypto& c) {
    // The arguments come in pairs, a pointer and then the symbol to put in it. The header fixes
    // the pointer's type but nothing checks the text: "EVP_aes_128_gcm" beside c.EVP_aes_256_gcm
    // would compile, since both have the same type, and would pick the wrong cipher. A member
    // added to the struct needs its pair here too, or it stays null.
    return library.bind(c.RAND_bytes, "RAND_bytes",
                        c.EVP_Digest, "EVP_Digest",
                        c.EVP_sha256, "EVP_sha256",
                        c.EVP_KDF_fetch, "EVP_KDF_fetch",
                        c.EVP_KDF_free, "EVP_KDF_free",
                        c.EVP_KDF_CTX_new, "EVP_KDF_CTX_new",
                        c.EVP_KDF_CTX_free, "EVP_KDF_CTX_free",
                        c.EVP_KDF_derive, "EVP_KDF_derive",
                        c.EVP_MAC_fetch, "EVP_MAC_fetch",
                        c.EVP_MAC_free, "EVP_MAC_free",
                        c.EVP_MAC_CTX_new, "EVP_MAC_CTX_new",
                        c.EVP_MAC_CTX_free, "EVP_MAC_CTX_free",
                        c.EVP_MAC_init, "EVP_MAC_init",
                        c.EVP_MAC_update, "EVP_MAC_update",
                        c.EVP_MAC_final, "EVP_MAC_final",
                        c.OSSL_PARAM_construct_utf8_string, "OSSL_PARAM_construct_utf8_string",
                        c.OSSL_PARAM_construct_octet_string, "OSSL_PARAM_construct_octet_string",
                        c.OSSL_PARAM_construct_end, "OSSL_PARAM_construct_end",
                        c.EVP_aes_128_gcm, "EVP_aes_128_gcm",
                        c.EVP_aes_192_gcm, "EVP_aes_192_gcm",
                        c.EVP_aes_256_gcm, "EVP_aes_256_gcm",
                        c.EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new",
                        c.EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free",
                        c.EVP_CIPHER_CTX_ctrl, "EVP_CIPHER_CTX_ctrl",
                        c.EVP_EncryptInit_ex2, "EVP_EncryptInit_ex2",
                        c.EVP_EncryptUpdate, "EVP_EncryptUpdate",
                        c.EVP_EncryptFinal_ex, "EVP_EncryptFinal_ex",
                        c.EVP_DecryptInit_ex2, "EVP_DecryptInit_ex2",
                        c.EVP_DecryptUpdate, "EVP_DecryptUpdate",
                        c.EVP_DecryptFinal_ex, "EVP_DecryptFinal_ex");
  });
}

}  // namespace platform::detail
